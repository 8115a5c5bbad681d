// Node creation: adds the node a path names. A path ending in an equality
// condition gets a new element under the first node its parent path
// selects, carrying the attribute, child element or text that makes the
// condition true; every other path is handed to the set engine with one
// blank value.
#include <libxml/tree.h>

#include "namespaces.h"
#include "pathgrammar.h"
#include "treeedits.h"
#include "xmlloaderimpl.h"
#include "xmltext.h"

namespace {

const std::vector<XString> ONE_BLANK(1);
const std::vector<bool> ONE_TRUE(1, true);

using Trace = Logger::Functor<Logger::Id>;

// Whether a condition says what to make: an element name, and a key that
// names a child element, an attribute, or the element's own text. Any other
// condition (local-name(), a step *) only filters what exists.
bool isRecipe(const XString& element, const XString& key) {
    if (!isXmlName(element)) return false;
    if (isTextKey(key)) return true;
    if (isAttributeStep(key)) return isAttributeName(key.substr(1, XString::npos));
    return isXmlName(key);
}

// Adds the element named by a final condition under parentNode, with what
// makes the condition true: the key attribute, the key child element, or
// the value as its text. False when anything cannot be added, with a
// reason where the namespaces in scope refuse a name, else with the lines
// naming what failed.
bool addKeyedElement(XMLLoaderImpl& store, const Trace& trace, xmlNode* parentNode,
                     const XString& element, const XString& key, const XString& value) {
    std::string refusal = elementNamespaceRefusal(parentNode, element);
    if (!refusal.empty()) return store.refuse(trace, refusal);
    TreeEdits& edits = store.treeEdits();
    xmlNode* created = nullptr;
    if (canHoldNewElements(parentNode, 1))
        created = edits.addElement(parentNode, element, isTextKey(key) ? value : XString());
    if (created && isTextKey(key)) return true;
    bool made = false;
    if (created && isAttributeStep(key)) {
        made = edits.addAttribute(created, key.substr(1, XString::npos), value) != nullptr;
    } else if (created) {
        refusal = elementNamespaceRefusal(created, key);
        if (!refusal.empty()) return store.refuse(trace, refusal);
        made = canHoldNewElements(created, 1) && edits.addElement(created, key, value);
    }
    if (made) return true;
    if (!created) trace(LOG_ERR, "Failed to create child node:", element);
    trace(LOG_ERR, "Failed to create child node:", key, "=", value);
    return false;
}

}  // namespace

bool XMLLoaderImpl::createNode(const XString& path) {
    auto trace = logger.getFunctor<Logger::Id>("createNode");
    trace(LOG_T, "Creating node: ", path);

    XString name, key, value;
    if (!splitCondition(path, name, key, value)) {
        if (!setOrCreateVector(path, ONE_BLANK, ONE_TRUE)) return false;
        return countNodes(path) == 1;
    }

    trace(LOG_T, "--node is conditional");
    XString parent, element;
    if (!splitPath(name, parent, element)) {
        trace(LOG_ERR, "--failed to split the valid path: ", name);
        return false;
    }
    if (parent == XString("")) {
        trace(LOG_ERR, "Attempt to create a new root node!");
        return false;
    }
    // The element and the key become node names, and the value text: what
    // the tree cannot hold and read back must not reach it. A condition
    // that only filters cannot be made, but where the path selects nodes
    // already there is nothing to make.
    if (!isRecipe(element, key)) {
        if (countNodes(path) > 0) return true;
        trace(LOG_ERR, "Not an XML name in condition path: ", path);
        failure = "nothing matches the condition, and it names nothing to create";
        return false;
    }
    if (!isXmlText(value)) {
        trace(LOG_ERR, "Condition value cannot be stored in XML: ", path);
        return false;
    }
    // Each count comes right before the parent's nodes are read.
    Evaluation evaluation;
    if (countForReuse(parent, evaluation) == 0) {
        trace(LOG_T, "--creating parent of conditional node");
        if (!setOrCreateVector(parent, ONE_BLANK, ONE_TRUE) ||
            countForReuse(parent, evaluation) != 1) {
            trace(LOG_ERR, "--failed to create parent: ", parent);
            return false;
        }
    }
    xmlNode* parentNode = nullptr;
    if ((evaluation.object || evaluate(parent, evaluation)) && evaluation.count() > 0)
        parentNode = evaluation.node(0);
    if (!parentNode) {
        trace(LOG_ERR, "Failed to locate parent node: ", parent);
        return false;
    }
    return addKeyedElement(*this, trace, parentNode, element, key, value);
}
