// Path deletion: removes every node an expression selects below the root
// element from the document in memory. Saving is the caller's business.
#include <treeval/xmlloader.h>

#include <libxml/tree.h>
#include <libxml/xpathInternals.h>

#include <unordered_set>
#include <vector>

#include "xmlloaderimpl.h"
#include "xmltext.h"

namespace {

bool hasSelectedAncestor(const xmlNode* node, const std::unordered_set<const xmlNode*>& selected) {
    for (const xmlNode* up = node->parent; up; up = up->parent)
        if (selected.count(up)) return true;
    return false;
}

// A load refuses a document without a root element, so the root element
// stays, like the document node itself; what is selected below it goes.
bool removable(const xmlNode* node) {
    if (!isTreeNode(node)) return false;
    return !(node->type == XML_ELEMENT_NODE && node->parent &&
             node->parent->type == XML_DOCUMENT_NODE);
}

// A namespace entry of a result is a copy whose next pointer leads to its
// element, and freeing the result reads that element: the copies go first,
// while every element is still there.
void freeNamespaceEntries(xmlNodeSet* set) {
    for (int i = 0; i < set->nodeNr; ++i) {
        xmlNode* node = set->nodeTab[i];
        if (!node || node->type != XML_NAMESPACE_DECL) continue;
        xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNs*>(node));
        set->nodeTab[i] = nullptr;
    }
}

// Removes the selected tree nodes and clears their entries, so that freeing
// the result later touches none of them. A node whose ancestor is selected
// too goes with that ancestor. Returns how many nodes were unlinked.
int removeSelected(xmlNodeSet* set) {
    freeNamespaceEntries(set);
    std::unordered_set<const xmlNode*> selected;
    for (int i = 0; i < set->nodeNr; ++i)
        if (removable(set->nodeTab[i])) selected.insert(set->nodeTab[i]);
    std::vector<xmlNode*> roots;
    for (int i = 0; i < set->nodeNr; ++i) {
        xmlNode* node = set->nodeTab[i];
        if (!removable(node)) continue;
        if (!hasSelectedAncestor(node, selected)) roots.push_back(node);
        set->nodeTab[i] = nullptr;
    }
    for (xmlNode* node : roots) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
    return static_cast<int>(roots.size());
}

}  // namespace

bool XMLLoaderImpl::deletePath(const XString& expression) {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("deletePath");
    trace(LOG_T, "Erasing: ", expression);
    Evaluation evaluation;
    if (!evaluate(expression, evaluation)) return false;
    int selected = evaluation.count();
    int removed = selected > 0 ? removeSelected(evaluation.object->nodesetval) : 0;
    return selected == 1 && removed == 1;
}

bool XMLLoader::deletePath(const std::string& path) {
    return impl->deletePath(XString(path));
}
