// The one-pass writer. Every element is built by the library's own
// builders, so that the parser decides blank text exactly as it does for
// the tree, and written as soon as its bytes are known; a built element
// keeps only its first and its latest child (what the parser consults
// about blank text), and what lies below a closed element is freed. The
// selected element's content is not built at all: it is replaced.
#include "streamset.h"

#include <treeval/xmlloader.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "parseoptions.h"
#include "posixfile.h"
#include "streamparse.h"
#include "streamwriter.h"
#include "treeedits.h"
#include "xmlloaderimpl.h"
#include "xmlptr.h"
#include "xmltext.h"

namespace {

using Kind = StreamWriter::Kind;

bool isBlank(const xmlChar* text, int length) {
    for (int i = 0; i < length; ++i)
        if (!IS_BLANK_CH(text[i])) return false;
    return true;
}

bool hasReference(int attributes, const xmlChar** values) {
    for (int i = 0; i < attributes; ++i) {
        const xmlChar* const* attribute = values + 5 * i;
        if (std::memchr(attribute[3], '&', static_cast<std::size_t>(attribute[4] - attribute[3])))
            return true;
    }
    return false;
}

// An element the writer can write from the parser's event alone.
bool isPlain(const xmlChar* prefix, int namespaces, int attributes, const xmlChar** values) {
    if (prefix || namespaces > 0 || hasReference(attributes, values)) return false;
    for (int i = 0; i < attributes; ++i)
        if (values[5 * i + 1]) return false;
    return true;
}

// The saver writes namespace names unescaped: whether it can write these.
bool namespacesWritable(const xmlNode* element) {
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
        if (ns->href && std::strpbrk(reinterpret_cast<const char*>(ns->href), "<&\t\n\r"))
            return false;
    return true;
}

// The pass's state, reached from the parser's callbacks.
//   depth:    built elements open, the innermost being the parser's node;
//   chain:    how many of them, from the root, match the path's steps;
//   replaced: the depth of the selected element, whose content is skipped
//             (skipped counts the unbuilt elements open inside it).
class SetPass {
public:
    SetPass(xmlParserCtxt* ctxt, const StreamPath& path, const std::string& expression,
            const std::string& value, StreamWriter& writer)
        : ctxt_(ctxt),
          path_(path),
          expression_(expression),
          value_(value),
          writer_(writer),
          counts_(path.steps.size() + 1, 0) {}

    static void install(xmlSAXHandler& sax) { PassEvents<SetPass>::install(sax); }
    // Whether the whole pass agreed: the value is stored, nothing was left
    // to the tree.
    bool served() const { return !declined_ && (matches_ == 1 || created_); }

private:
    friend struct PassEvents<SetPass>;

    void decline() {
        declined_ = true;
        xmlStopParser(ctxt_);
    }
    // Whether the pass still follows the parser: a parser that met an error
    // may drop an element without telling its handler.
    bool following() {
        if (!declined_ && (!ctxt_->wellFormed || ctxt_->nodeNr != static_cast<int>(depth_)))
            decline();
        return !declined_;
    }
    bool inReplacedContent() const { return skipped_ > 0 || (replaced_ && depth_ == replaced_); }
    // As the one-pass reader bounds a text node (see streaming.cpp).
    void countText(int length) {
        textRun_ += static_cast<unsigned long long>(length);
        if (textRun_ > XML_MAX_TEXT_LENGTH) decline();
    }

    void start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int namespaces,
               const xmlChar** declarations, int attributes, int defaulted, const xmlChar** values);
    enum class Standing { OFF, UNDECIDED, ON };
    Standing judge(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                   int attributes, const xmlChar** values);
    void advance(xmlNode* element);
    xmlNode* buildFull(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                       int namespaces, const xmlChar** declarations, int attributes,
                       int defaulted, const xmlChar** values);
    xmlNode* buildPlain(const xmlChar* localname);
    void select(xmlNode* element);
    void end(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    void characters(const xmlChar* text, int length);
    void cdata(const xmlChar* text, int length);
    template <typename Build>
    void markup(xmlElementType type, Build build);
    bool beginNode(Kind kind);
    void flushCData();
    void markText();
    void prune(xmlNode* child);
    bool creationServed(const xmlNode* root) const;
    void createAtRootEnd(xmlNode* root);

    void comment(const xmlChar* text) {
        markup(XML_COMMENT_NODE, [&] { xmlSAX2Comment(ctxt_, text); });
    }
    void instruction(const xmlChar* target, const xmlChar* data) {
        markup(XML_PI_NODE, [&] { xmlSAX2ProcessingInstruction(ctxt_, target, data); });
    }
    void reference(const xmlChar*) { decline(); }
    void documentType() { decline(); }

    xmlParserCtxt* ctxt_;
    const StreamPath& path_;
    const std::string& expression_;
    const XString value_;
    StreamWriter& writer_;
    // Edits made outside any scope are final at once.
    TreeEdits edits_;
    std::size_t depth_ = 0;
    std::size_t chain_ = 0;
    std::size_t replaced_ = 0;
    std::size_t skipped_ = 0;
    // For each step, how many children of its name the chain element
    // before it has had so far.
    std::vector<unsigned long> counts_;
    unsigned long rootChildMatches_ = 0;
    // Whether the root element's latest text is blank.
    bool rootTextBlank_ = false;
    unsigned long matches_ = 0;
    unsigned long long textRun_ = 0;
    xmlNode* pendingCData_ = nullptr;
    bool declared_ = false;
    bool created_ = false;
    bool declined_ = false;
};

// Before a node is built: the declaration ahead of the document's first
// node, and the start tag and indentation the node needs.
bool SetPass::beginNode(Kind kind) {
    flushCData();
    // The builder makes the document at the parse's start; without memory
    // for it there is nothing to build into.
    if (!ctxt_->myDoc) {
        decline();
        return false;
    }
    if (!declared_) {
        writer_.declaration(ctxt_->myDoc);
        declared_ = true;
    }
    if (writer_.beginChild(kind)) return true;
    decline();
    return false;
}

void SetPass::start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                    const xmlChar** values) {
    textRun_ = 0;
    if (!following()) return;
    // An xml:id is the tree's (see streamparse.h); the saver writes an
    // xml:space="preserve" subtree as it is, which the tree arranges.
    if (hasXmlAttribute(attributes, values, "id") || hasXmlAttribute(attributes, values, "space"))
        return decline();
    if (inReplacedContent()) {
        ++skipped_;
        return;
    }
    if (!beginNode(Kind::MARKUP)) return;
    Standing standing = judge(localname, prefix, uri, attributes, values);
    // Without its root element the path selects nothing anywhere, and what
    // the tree does then is the tree's.
    if (depth_ == 0 && standing == Standing::OFF) return decline();
    const bool plain = isPlain(prefix, namespaces, attributes, values) &&
                       !(standing != Standing::OFF && depth_ + 1 == path_.steps.size());
    xmlNode* element = plain ? buildPlain(localname)
                             : buildFull(localname, prefix, uri, namespaces, declarations,
                                         attributes, defaulted, values);
    if (!element) return decline();
    prune(element);
    const StreamStep* step = depth_ < path_.steps.size() ? &path_.steps[depth_] : nullptr;
    ++depth_;
    if (standing == Standing::UNDECIDED)
        standing = matchesPredicate(element, *step) ? Standing::ON : Standing::OFF;
    if (depth_ == 1 && standing == Standing::OFF) return decline();
    if (standing == Standing::ON) advance(element);
    if (declined_) return;
    if (plain)
        writer_.openPlainElement(element, attributes, values);
    else
        writer_.openElement(element, replaced_ != depth_);
}

// How the element about to open stands to the path, from the parser's
// event: off it, on it, or on it if the attribute the step compares, which
// holds a reference, reads as the literal once built.
SetPass::Standing SetPass::judge(const xmlChar* localname, const xmlChar* prefix,
                                 const xmlChar* uri, int attributes, const xmlChar** values) {
    const std::size_t level = depth_;
    if (chain_ != level || level >= path_.steps.size()) return Standing::OFF;
    const StreamStep& step = path_.steps[level];
    if (!hasStepName(step, localname, prefix, uri)) return Standing::OFF;
    const unsigned long position = ++counts_[level];
    if (step.predicate == StreamStep::Predicate::POSITION && position != step.position)
        return Standing::OFF;
    if (!mayMatchAttribute(step, attributes, values)) return Standing::OFF;
    if (step.predicate == StreamStep::Predicate::ATTRIBUTE && hasReference(attributes, values))
        return Standing::UNDECIDED;
    return Standing::ON;
}

// An element that continues the chain of matched steps.
void SetPass::advance(xmlNode* element) {
    chain_ = depth_;
    if (depth_ == 2) ++rootChildMatches_;
    if (chain_ < path_.steps.size()) {
        counts_[chain_] = 0;
        return;
    }
    select(element);
}

// The library's builder, for elements whose start tag holds what only it
// turns into nodes faithfully: namespaces, prefixes, references.
xmlNode* SetPass::buildFull(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                            int namespaces, const xmlChar** declarations, int attributes,
                            int defaulted, const xmlChar** values) {
    xmlNode* parent = ctxt_->node;
    xmlSAX2StartElementNs(ctxt_, localname, prefix, uri, namespaces, declarations, attributes,
                          defaulted, values);
    xmlNode* element = ctxt_->node;
    // The builder refused the element (too deep, or out of memory).
    if (!element || element == parent || !namespacesWritable(element)) return nullptr;
    return element;
}

// A plain element (no namespace, no prefixed attribute, no reference in an
// attribute value) that the path does not select: the parser needs it as
// its current node, the writer needs nothing of it, so it is built bare, as
// the builder links it, with its name from the parser's dictionary.
xmlNode* SetPass::buildPlain(const xmlChar* localname) {
    xmlNode* parent = ctxt_->node;
    xmlNode* element =
        xmlNewDocNodeEatName(ctxt_->myDoc, nullptr, const_cast<xmlChar*>(localname), nullptr);
    if (!element) return nullptr;
    xmlAddChild(parent ? parent : reinterpret_cast<xmlNode*>(ctxt_->myDoc), element);
    if (nodePush(ctxt_, element) < 0) {
        xmlUnlinkNode(element);
        xmlFreeNode(element);
        return nullptr;
    }
    ctxt_->nodemem = -1;
    return element;
}

// The element the path's steps select. A second one is a set the tree
// refuses. An element path's element gets its content replaced when it
// ends; an attribute step's attribute is set, or added, now, before the
// start tag is written.
void SetPass::select(xmlNode* element) {
    if (++matches_ > 1) return decline();
    if (path_.attribute.empty()) {
        replaced_ = depth_;
        return;
    }
    xmlAttr* attribute = unprefixedAttribute(element, path_.attribute);
    const bool stored =
        attribute ? edits_.setText(reinterpret_cast<xmlNode*>(attribute), value_)
                  : edits_.addAttribute(element, XString(path_.attribute), value_) != nullptr;
    if (!stored) decline();
}

void SetPass::end(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    textRun_ = 0;
    if (!following()) return;
    if (skipped_) {
        --skipped_;
        return;
    }
    flushCData();
    xmlNode* element = ctxt_->node;
    if (replaced_ && replaced_ == depth_) {
        replaced_ = 0;
        if (!edits_.setText(element, value_)) return decline();
    }
    if (depth_ == 1 && matches_ == 0) createAtRootEnd(element);
    if (declined_) return;
    xmlSAX2EndElementNs(ctxt_, localname, prefix, uri);
    writer_.closeElement();
    xmlFreeNodeList(element->children);
    element->children = element->last = nullptr;
    --depth_;
    if (chain_ > depth_) chain_ = depth_;
}

void SetPass::characters(const xmlChar* text, int length) {
    countText(length);
    if (!following() || inReplacedContent() || depth_ == 0) return;
    if (!beginNode(Kind::TEXT)) return;
    markText();
    if (depth_ == 1) rootTextBlank_ = rootTextBlank_ && isBlank(text, length);
    writer_.writeText(text, length);
}

// Text is written as it comes and never built; the parser only needs to
// see that the element's latest child is text.
void SetPass::markText() {
    xmlNode* parent = ctxt_->node;
    if (parent->last && parent->last->type == XML_TEXT_NODE) return;
    xmlNode* mark = xmlNewDocText(parent->doc, nullptr);
    if (!mark) return decline();
    xmlAddChild(parent, mark);
    prune(mark);
    if (depth_ == 1) rootTextBlank_ = true;
}

// CDATA blocks next to each other make one section: each is written once
// the next event shows it complete.
void SetPass::cdata(const xmlChar* text, int length) {
    countText(length);
    if (!following() || inReplacedContent() || depth_ == 0) return;
    if (!pendingCData_ && !beginNode(Kind::TEXT)) return;
    xmlSAX2CDataBlock(ctxt_, text, length);
    xmlNode* last = ctxt_->node->last;
    if (!last || last->type != XML_CDATA_SECTION_NODE) return decline();
    if (last == pendingCData_) return;
    pendingCData_ = last;
    prune(last);
}

void SetPass::flushCData() {
    if (!pendingCData_) return;
    writer_.writeChild(pendingCData_);
    pendingCData_ = nullptr;
}

// A comment or processing instruction: built, written whole, and kept only
// as long as the parser may consult it.
template <typename Build>
void SetPass::markup(xmlElementType type, Build build) {
    textRun_ = 0;
    if (!following() || inReplacedContent() || !beginNode(Kind::MARKUP)) return;
    build();
    xmlNode* node = depth_ == 0 ? ctxt_->myDoc->last : ctxt_->node->last;
    if (!node || node->type != type) return decline();
    writer_.writeChild(node);
    if (depth_ > 0) return prune(node);
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Keeps the parent's first child and the new one: every child between
// them has been written.
void SetPass::prune(xmlNode* child) {
    xmlNode* previous = child->prev;
    if (!previous || previous == child->parent->children) return;
    xmlUnlinkNode(previous);
    xmlFreeNode(previous);
}

// The tree creates a missing path below the first node of the deepest
// prefix that selects any. When no child of the root matches the second
// step, that node is the root, and every path the tree evaluates on the
// way selects nothing below it: the tree's set engine, run on a copy of
// the root element without its children, makes exactly the nodes it would
// append to the root. Positions would count the children left out.
//
// Nor is a root element whose only child is blank text: the saver would
// write that text beside the new element, where the next load drops it,
// and the tree refuses the save.
bool SetPass::creationServed(const xmlNode* root) const {
    if (path_.steps.size() < 2 || rootChildMatches_ > 0) return false;
    // The first child and the latest are kept: one child is both.
    const xmlNode* only = root->children == root->last ? root->children : nullptr;
    if (only && only->type == XML_TEXT_NODE && rootTextBlank_) return false;
    for (const StreamStep& step : path_.steps)
        if (step.predicate == StreamStep::Predicate::POSITION) return false;
    return true;
}

void SetPass::createAtRootEnd(xmlNode* root) {
    if (!creationServed(root)) return decline();
    XMLLoaderImpl store;
    store.adoptDocument(xmlNewDoc(root->doc->version));
    xmlDoc* doc = store.document();
    xmlNode* copy = doc ? xmlDocCopyNode(root, doc, 2) : nullptr;
    if (!copy) return decline();
    xmlDocSetRootElement(doc, copy);
    if (!store.setOrCreateVector(XString(expression_), {value_}, {true})) return decline();
    for (xmlNode* child = copy->children; child; child = child->next) {
        if (!beginNode(Kind::MARKUP)) return;
        writer_.writeChild(child);
    }
    created_ = true;
}

// A path ending in an element step with a condition is one the tree's
// node creation makes or refuses by rules of its own.
bool endsInCondition(const StreamPath& path) {
    return path.attribute.empty() &&
           path.steps.back().predicate == StreamStep::Predicate::ATTRIBUTE;
}

}  // namespace

bool OnePassSetWriter::write(Sink& sink) {
    // Reports to a structured handler cannot be held back.
    if (xmlStructuredError) return false;
    UniqueFd fd(dup(fd_));
    if (!fd.valid() || lseek(fd.get(), 0, SEEK_SET) != 0) return false;
    beside_ = std::make_unique<ReadBackBeside>();
    StreamWriter writer(sink, beside_->running() ? beside_.get() : nullptr);
    ParserContextPtr ctxt(xmlNewParserCtxt());
    if (!ctxt) return false;
    SetPass::install(*ctxt->sax);
    SetPass pass(ctxt.get(), path_, expression_, value_, writer);
    ctxt->_private = &pass;
    HeldReports reports;
    XmlDocPtr doc(xmlCtxtReadFd(ctxt.get(), fd.get(), fileName_.c_str(), nullptr, PARSE_OPTIONS));
    const bool written = writer.finish();
    served_ = doc && pass.served() && readToTheEnd(ctxt.get());
    if (!served_) {
        beside_.reset();
        sink.error = 0;
        return false;
    }
    reports.release();
    if (!written && sink.error == 0) sink.error = EIO;
    return written;
}

bool OnePassSetWriter::readsBack(int fd, std::string& reason) {
    if (beside_ && beside_->running()) return beside_->finish(reason);
    return DocumentWriter::readsBack(fd, reason);
}

XMLLoader::OnePassSet XMLLoaderImpl::setInOnePass(const std::string& expression,
                                                  const std::string& value) {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("setInOnePass");
    StreamPath path;
    if (lock.state() != FileLock::State::FILE || !S_ISREG(lock.fileStatus().st_mode) ||
        !parseStreamPath(expression, path) || endsInCondition(path) || !isXmlText(XString(value)))
        return XMLLoader::OnePassSet::NOT_SERVED;
    trace(LOG_T, "Setting in one pass: ", expression);
    failure.clear();
    OnePassSetWriter writer(lock.file(), fileName, expression, path, value);
    const SaveOutcome outcome = saveWith(writer, fileName, lock, failure);
    if (outcome == SaveOutcome::SAVED) return XMLLoader::OnePassSet::SAVED;
    // A save that failed before the pass had served the set may have
    // failed where the tree would have stopped earlier, for its own reason.
    if (outcome == SaveOutcome::FAILED && writer.served()) return XMLLoader::OnePassSet::FAILED;
    trace(LOG_T, "Not served in one pass: ", fileName);
    failure.clear();
    return XMLLoader::OnePassSet::NOT_SERVED;
}

XMLLoader::OnePassSet XMLLoader::setInOnePass(const std::string& expression,
                                              const std::string& value) {
    return impl->setInOnePass(expression, value);
}
