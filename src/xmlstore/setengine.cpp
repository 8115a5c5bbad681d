// The set engine: stores a list of values at a path so that the path then
// selects one node per value. Found nodes take the values in document
// order, missing nodes and ancestors are created (through node creation,
// which calls back here), and surplus nodes are removed. For a final
// attribute step the parent elements are first brought to one per value.
#include <treeval/xmlloader.h>

#include <libxml/tree.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "namespaces.h"
#include "pathgrammar.h"
#include "treeedits.h"
#include "xmlloaderimpl.h"
#include "xmltext.h"

namespace {

// Counts one level of the engine's recursion for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// The selected values in order: the next one is the first value at or after
// the cursor whose flag is true.
class ValueCursor {
public:
    ValueCursor(const std::vector<XString>& values, const std::vector<bool>& flags)
        : values_(values), flags_(flags), size_(std::min(values.size(), flags.size())) {}

    unsigned int selectedCount() const {
        return static_cast<unsigned int>(std::count(flags_.begin(), flags_.begin() + size_, true));
    }
    // Whether every selected value is text the tree can hold.
    bool allStorable() const {
        for (std::size_t i = 0; i < size_; ++i)
            if (flags_[i] && !isXmlText(values_[i])) return false;
        return true;
    }
    const XString& next() {
        while (!flags_[position_])
            ++position_;
        return values_[position_++];
    }

private:
    const std::vector<XString>& values_;
    const std::vector<bool>& flags_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Setting or removing a node takes what lies below it out of the tree; a
// node-set that also holds such a descendant would then edit nodes that are
// no longer part of the document.
bool holdsNestedNodes(const Evaluation& found) {
    if (found.count() < 2) return false;
    std::unordered_set<const xmlNode*> nodes;
    for (int i = 0; i < found.count(); ++i)
        nodes.insert(found.node(i));
    for (int i = 0; i < found.count(); ++i) {
        const xmlNode* node = found.node(i);
        if (!isTreeNode(node)) continue;
        for (const xmlNode* up = node->parent; up; up = up->parent)
            if (nodes.count(up)) return true;
    }
    return false;
}

// The root element holds the whole document: a file without one does not
// parse again.
bool isRootElement(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE && node->parent &&
           node->parent->type == XML_DOCUMENT_NODE;
}

// Whether the attribute is the one an attribute step names: the same local
// name in the namespace the step's prefix stands for, whatever prefix the
// file writes it with.
bool isNamedBy(const xmlNode* attribute, const XString& step) {
    StepName name;
    if (!resolveStepName(attribute->doc, step.substr(1, XString::npos), name)) return false;
    const char* uri = attribute->ns ? reinterpret_cast<const char*>(attribute->ns->href) : "";
    return xmlStrEqual(attribute->name, BAD_CAST name.local.c_str()) && name.uri == uri;
}

const XString NONE;

using Trace = Logger::Functor<Logger::Id>;
// What a step gives: no value lets the call go on to the next step, a value
// ends the call with that result.
using StepResult = std::optional<bool>;
const StepResult NEXT_STEP = std::nullopt;

// One call of the engine: its arguments, what the steps learn on the way
// and the steps themselves, in the order run() takes them. `sound` says
// whether every step so far went well; a step that finds it false lets the
// call run on to the failure message that step names.
class SetCall {
public:
    SetCall(XMLLoaderImpl& store, const Trace& trace, int depth, const XString& path,
            const std::vector<XString>& values, const std::vector<bool>& flags, bool setFound,
            KnownNodes* knownParents)
        : store(store),
          edits(store.treeEdits()),
          trace(trace),
          depth(depth),
          path(path),
          values(values),
          flags(flags),
          setFound(setFound),
          cursor(values, flags),
          count(cursor.selectedCount()) {
        if (knownParents) handedParents = std::move(*knownParents);
    }

    bool run();

private:
    StepResult checkValues();
    StepResult split();
    StepResult checkCondition(const XString& key, const XString& value);
    StepResult adjustAttributeParents();
    StepResult evaluatePath();
    StepResult createMissing();
    void evaluateParents();
    StepResult setFoundNodes();
    StepResult setElement(xmlNode* node);
    StepResult replaceAttribute(unsigned int position, xmlNode* node);
    bool balance();
    bool addNodes(unsigned int have);
    bool removeNodes();

    bool createChain(const std::vector<XString>& steps);
    xmlNode* createRootElement(const XString& name, unsigned int valueCount);
    xmlNode* addElements(xmlNode* parentNode, const XString& name, const XString& parentPath,
                         unsigned int number, bool takesValues);

    XMLLoaderImpl& store;
    TreeEdits& edits;
    const Trace& trace;
    // How deep the engine has recursed, this call included.
    const int depth;
    const XString& path;
    const std::vector<XString>& values;
    const std::vector<bool>& flags;
    const bool setFound;
    ValueCursor cursor;
    // The number of selected values.
    const unsigned int count;

    XString parent, last;
    bool attributeStep = false;
    bool hasParent = false;
    bool sound = true;
    // The path's nodes and their number (0 once the call is not sound).
    Evaluation found;
    unsigned int foundCount = 0;
    // The parent path's nodes, once evaluated, and as the caller handed them.
    Evaluation parents;
    KnownNodes handedParents;
};

bool SetCall::run() {
    using Step = StepResult (SetCall::*)();
    static constexpr Step STEPS[] = {
        &SetCall::checkValues,  &SetCall::split,         &SetCall::adjustAttributeParents,
        &SetCall::evaluatePath, &SetCall::createMissing, &SetCall::setFoundNodes,
    };
    for (Step step : STEPS)
        if (const StepResult result = (this->*step)()) return *result;
    return balance();
}

StepResult SetCall::checkValues() {
    if (depth > MAX_TREE_DEPTH) {
        trace(LOG_ERR, "Path too deep to create: ", path);
        return false;
    }
    if (!cursor.allStorable()) {
        trace(LOG_ERR, "Value cannot be stored in XML at: ", path);
        return false;
    }
    return NEXT_STEP;
}

// For a path ending in a condition, the parent path is the path without that
// condition, and node creation adds the element the condition names.
StepResult SetCall::split() {
    sound = XMLLoaderImpl::splitPath(path, parent, last);
    attributeStep = isAttributeStep(last);
    if (attributeStep && !isAttributeName(last.substr(1, XString::npos))) {
        trace(LOG_ERR, "Not an XML name: ", last);
        return false;
    }
    XString key, value;
    if (XMLLoaderImpl::splitCondition(path, parent, key, value)) {
        if (const StepResult refused = checkCondition(key, value)) return refused;
        sound = store.createNode(path) && sound;
    }
    hasParent = parent.length() > 0;
    return NEXT_STEP;
}

// After a set, a get of the same path must print the value. Content that
// replaces the key child of the element a condition names takes that child
// away; a text key holds only when the value is the condition's.
StepResult SetCall::checkCondition(const XString& key, const XString& value) {
    if (!setFound || count == 0) return NEXT_STEP;
    if (isTextKey(key)) {
        for (std::size_t i = 0; i < std::min(values.size(), flags.size()); ++i)
            if (flags[i] && values[i].stringValue("") != value.stringValue(""))
                return store.refuse(trace, "the value must be the one the condition names (" +
                                               value.stringValue("") +
                                               "), or the path would no longer select it");
        return NEXT_STEP;
    }
    if (isAttributeStep(key) || !isXmlName(key)) return NEXT_STEP;
    return store.refuse(trace,
                        "the value would replace the key child; set a child of the item "
                        "instead, e.g. " +
                            last.stringValue("") + "/value");
}

// An attribute step takes one parent element per value.
StepResult SetCall::adjustAttributeParents() {
    if (!sound || !attributeStep || store.countNodes(parent) == count) return NEXT_STEP;
    trace(LOG_T, "Creating or removing parent nodes for ", path);
    sound = store.storeValues(parent, std::vector<XString>(count), std::vector<bool>(count, true),
                              false);
    if (store.countNodes(parent) != count) {
        trace(LOG_ERR, "Attempt to adjust parent nodes for ", path, " failed");
        return false;
    }
    return NEXT_STEP;
}

StepResult SetCall::evaluatePath() {
    sound = store.evaluate(path, found) && sound;
    foundCount = sound ? found.count() : 0;
    return NEXT_STEP;
}

// Nothing found: the parent's nodes, when it has some, are the ones to add
// to; else the parent is made to exist first, or for a one-step path the
// root element is created.
StepResult SetCall::createMissing() {
    if (!sound || foundCount > 0 || attributeStep) return NEXT_STEP;
    if (hasParent) evaluateParents();
    if (parents.count() > 0) return NEXT_STEP;
    found = Evaluation();
    if (!hasParent) return createRootElement(last, count) != nullptr;
    const std::vector<XString> steps = childSteps(path);
    if (!steps.empty()) return createChain(steps);
    // An element made from a condition on its text would no longer match
    // it once it holds more.
    if (endsInTextCondition(parent))
        return store.refuse(trace, "a condition on an element's text can only end a path");
    if (!store.createNode(parent)) return false;
    // A condition that the created element does not satisfy would send the
    // retry round for ever.
    // The retry evaluates the parent path again first thing, on the same
    // tree: the count's evaluation is handed to it where it may be reused.
    KnownNodes created;
    created.atChange = edits.changeCount();
    if (store.countForReuse(parent, created.evaluation) == 0) {
        trace(LOG_ERR, "Created parent is not selected by: ", parent);
        return false;
    }
    return store.storeValues(path, values, flags, setFound, &created);
}

// The parent path's nodes: those the caller handed on when the tree has not
// changed since it evaluated them, else a new evaluation.
void SetCall::evaluateParents() {
    if (handedParents.evaluation.object && handedParents.atChange == edits.changeCount()) {
        parents = std::move(handedParents.evaluation);
        return;
    }
    store.evaluate(parent, parents);
}

// Found nodes take the values in document order.
StepResult SetCall::setFoundNodes() {
    if (foundCount > 0 && !attributeStep && holdsNestedNodes(found)) {
        trace(LOG_ERR, "Nested nodes selected by: ", path);
        return false;
    }
    const unsigned int setCount = attributeStep ? foundCount : std::min(foundCount, count);
    for (unsigned int i = 0; i < setCount; ++i) {
        xmlNode* node = found.node(i);
        if (!node) {
            trace(LOG_ERR, "NULL nodes retrieved from: ", parent);
            sound = false;
            return NEXT_STEP;
        }
        if (const StepResult result = attributeStep ? replaceAttribute(i, node) : setElement(node))
            return result;
    }
    return NEXT_STEP;
}

StepResult SetCall::setElement(xmlNode* node) {
    const XString& value = cursor.next();
    if (setFound && !edits.setText(node, value)) {
        trace(LOG_ERR, "Cannot store a value in the node selected by: ", path);
        return false;
    }
    return NEXT_STEP;
}

StepResult SetCall::replaceAttribute(unsigned int position, xmlNode* node) {
    if (node->type != XML_ATTRIBUTE_NODE) {
        trace(LOG_ERR, "Not an attribute, selected by: ", path);
        return false;
    }
    // One value for an attribute that exists: it keeps its place among its
    // element's attributes.
    if (count == 1 && isNamedBy(node, last)) {
        if (edits.setText(node, cursor.next())) return true;
        trace(LOG_ERR, "Cannot store a value in the node selected by: ", path);
        return false;
    }
    // Any other selected attribute is replaced, not updated: it goes now and
    // its successor is added when the call balances. Its entry is cleared,
    // as the result no longer covers it.
    edits.remove(node);
    found.object->nodesetval->nodeTab[position] = nullptr;
    return NEXT_STEP;
}

// Brings the number of nodes to the number of values. The parent path is
// evaluated in the path's context; with nothing found it was evaluated
// already and nothing has changed since.
bool SetCall::balance() {
    const unsigned int have = attributeStep ? 0 : foundCount;
    if (have == count) return sound;
    if (!parents.object) {
        parents.context = std::move(found.context);
        if (sound && hasParent) store.evaluate(parent, parents);
    }
    if (!sound || !hasParent || !parents.object || !parents.object->nodesetval ||
        !parents.object->nodesetval->nodeTab) {
        trace(LOG_ERR, "Could not retrieve parent node: ", parent);
        return false;
    }
    return have < count ? addNodes(have) : removeNodes();
}

// Adds the nodes for the values from position `have` on: attributes one per
// parent element in document order, elements all under the first parent.
bool SetCall::addNodes(unsigned int have) {
    if (!attributeStep) {
        xmlNode* first = parents.count() > 0 ? parents.node(0) : nullptr;
        return addElements(first, last, parent, count - have, true) != nullptr;
    }
    trace(LOG_T, "Adding '", last, "' nodes to: ", parent);
    const XString name = last.substr(1, XString::npos);
    for (unsigned int k = have; k < count; ++k) {
        const XString& value = cursor.next();
        xmlNode* element = static_cast<int>(k) < parents.count() ? parents.node(k) : nullptr;
        if (!element || element->type != XML_ELEMENT_NODE ||
            !edits.addAttribute(element, name, value)) {
            trace(LOG_ERR, "Failed to add nodes to: ", parent);
            return false;
        }
    }
    return true;
}

// Removes the found nodes beyond the number of values. Each entry is cleared
// as its node goes, and the count is cut once at the end, so the work is
// linear in the number of nodes removed.
bool SetCall::removeNodes() {
    trace(LOG_T, "Removing nodes from: ", parent);
    xmlNodeSet* set = found.object->nodesetval;
    for (int i = static_cast<int>(count); i < set->nodeNr; ++i) {
        xmlNode* node = set->nodeTab[i];
        if (!node || !isTreeNode(node)) {
            set->nodeNr = i;
            trace(LOG_ERR, "NULL nodes retrieved from: ", parent);
            return false;
        }
        if (isRootElement(node)) {
            set->nodeNr = i;
            trace(LOG_ERR, "Cannot remove the root element: ", parent);
            return false;
        }
        edits.remove(node);
        set->nodeTab[i] = nullptr;
    }
    set->nodeNr = static_cast<int>(count);
    return true;
}

// Creates what a path of child steps from the root needs when its parent
// path selects nothing, as the retry through node creation would: the
// missing elements one below the other under the first node of the deepest
// prefix that selects any (the new root element when none does), and the
// values' elements under the last. Finding that prefix from the root down
// costs one evaluation per existing level; the library walks the tree down
// to a plain path's depth for every evaluation, so asking each missing
// level in turn would cost that walk several times per level.
bool SetCall::createChain(const std::vector<XString>& steps) {
    const std::size_t lastLevel = steps.size() - 1;
    Evaluation base;
    std::size_t existing = 0;
    for (std::size_t level = 1; level < lastLevel; ++level) {
        Evaluation prefix;
        if (!store.evaluate(stepsPath(steps, level), prefix) || prefix.count() == 0) break;
        base = std::move(prefix);
        existing = level;
    }
    xmlNode* at = existing > 0 ? base.node(0) : createRootElement(steps[0], 0);
    if (!at) return false;
    for (std::size_t level = std::max<std::size_t>(existing, 1); level <= lastLevel; ++level) {
        const bool isLast = level == lastLevel;
        if (isLast && count == 0) return true;
        at = addElements(at, steps[level], stepsPath(steps, level), isLast ? count : 1, isLast);
        if (!at) return false;
    }
    return true;
}

// The root element, holding the one value when valueCount is 1. A document
// keeps the root element it has: replacing it would take everything below
// it out of the file.
xmlNode* SetCall::createRootElement(const XString& name, unsigned int valueCount) {
    trace(LOG_T, "Creating new root node: ", name);
    xmlDoc* doc = store.document();
    if (xmlDocGetRootElement(doc)) {
        trace(LOG_ERR, "Document has another root element than: ", name);
        return nullptr;
    }
    if (valueCount > 1) {
        trace(LOG_ERR, "Attempt to create >1 root nodes");
        return nullptr;
    }
    if (!isXmlName(name)) {
        trace(LOG_ERR, "Not an XML name: ", name);
        return nullptr;
    }
    xmlNode* root = edits.addElement(reinterpret_cast<xmlNode*>(doc), name,
                                     valueCount == 1 ? cursor.next() : NONE);
    if (!root) trace(LOG_ERR, "Failed to add nodes to: ");
    return root;
}

// Appends `number` (at least one) elements as the last children of
// parentNode, each holding the next value or, without takesValues, nothing.
// The last element added, or null on failure.
xmlNode* SetCall::addElements(xmlNode* parentNode, const XString& name, const XString& parentPath,
                              unsigned int number, bool takesValues) {
    trace(LOG_T, "Adding '", name, "' nodes to: ", parentPath);
    if (!isXmlName(name)) {
        trace(LOG_ERR, "Not an XML name: ", name);
        return nullptr;
    }
    if (parentNode) {
        const std::string refusal = elementNamespaceRefusal(parentNode, name);
        if (!refusal.empty()) {
            store.refuse(trace, refusal);
            return nullptr;
        }
    }
    xmlNode* made = nullptr;
    for (unsigned int i = 0; i < number; ++i) {
        const XString& value = takesValues ? cursor.next() : NONE;
        if (!parentNode || !canHoldNewElements(parentNode, 1) ||
            !(made = edits.addElement(parentNode, name, value))) {
            trace(LOG_ERR, "Failed to add nodes to: ", parentPath);
            return nullptr;
        }
    }
    return made;
}

}  // namespace

// The outermost call takes back every edit of a call that fails, so that a
// failed call leaves the document as it was.
bool XMLLoaderImpl::setOrCreateVector(const XString& path, const std::vector<XString>& values,
                                      const std::vector<bool>& flags) {
    if (engineDepth == 0) failure.clear();
    EditScope scope(edits);
    const bool stored = scope.close(storeValues(path, values, flags, true));
    if (stored && engineDepth == 0) failure.clear();
    return stored;
}

bool XMLLoaderImpl::refuse(const Logger::Functor<Logger::Id>& trace, const std::string& reason) {
    trace(LOG_ERR, reason);
    failure = reason;
    return false;
}

bool XMLLoaderImpl::storeValues(const XString& path, const std::vector<XString>& values,
                                const std::vector<bool>& flags, bool setFound,
                                KnownNodes* knownParents) {
    auto trace = logger.getFunctor<Logger::Id>("setOrCreateVector");
    DepthGuard level(engineDepth);
    return SetCall(*this, trace, engineDepth, path, values, flags, setFound, knownParents).run();
}

TreeEdits& XMLLoaderImpl::treeEdits() {
    return edits;
}

bool XMLLoader::setOrCreateVectorImpl(const XString& path, const std::vector<XString>& values,
                                      const std::vector<bool>& flags) {
    return impl->setOrCreateVector(path, values, flags);
}

unsigned int XMLLoaderImpl::attributeParentCount(const XString& path) const {
    XString parent, last, key, value;
    if (!splitPath(path, parent, last) || !isAttributeStep(last)) return 0;
    splitCondition(path, parent, key, value);
    return countNodes(parent);
}

unsigned int XMLLoader::attributeParentCount(const std::string& path) const {
    return impl->attributeParentCount(XString(path));
}
