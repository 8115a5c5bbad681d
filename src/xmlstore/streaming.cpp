// The one-pass reader. The parser runs over the file with the store's own
// options; the library's tree builders get only the events of the elements
// on the path (to test names, positions and attributes) and of the selected
// subtrees, which are read with the query's own value rule and freed.
// Anything whose output could differ from the tree's is handed back.
#include "streaming.h"

#include <treeval/xmlloader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "parseoptions.h"
#include "posixfile.h"
#include "streamparse.h"
#include "xmlloaderimpl.h"

namespace {

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name starting at i, if any; i moves past it.
bool readName(const std::string& text, std::size_t& i, std::string& name) {
    if (i >= text.size() || !isNameStart(text[i])) return false;
    std::size_t start = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    name = text.substr(start, i - start);
    return true;
}

bool readLiteral(const std::string& text, std::size_t& i, std::string& literal) {
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i++];
    std::size_t start = i;
    while (i < text.size() && text[i] != quote) {
        if (text[i] < 0x20 || text[i] > 0x7e) return false;
        ++i;
    }
    if (i >= text.size()) return false;
    literal = text.substr(start, i - start);
    ++i;
    return true;
}

// A position from 1, of at most nine digits.
bool readPosition(const std::string& text, std::size_t& i, unsigned long& position) {
    if (i >= text.size() || text[i] < '1' || text[i] > '9') return false;
    position = 0;
    for (int digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++digits > 9) return false;
        position = position * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    return true;
}

// "[@k=\"v\"]" or "[n]" at i, if any.
bool readPredicate(const std::string& text, std::size_t& i, StreamStep& step) {
    if (i >= text.size() || text[i] != '[') return true;
    ++i;
    if (i < text.size() && text[i] == '@') {
        ++i;
        step.predicate = StreamStep::Predicate::ATTRIBUTE;
        if (!readName(text, i, step.key) || i >= text.size() || text[i++] != '=' ||
            !readLiteral(text, i, step.literal))
            return false;
    } else {
        step.predicate = StreamStep::Predicate::POSITION;
        if (!readPosition(text, i, step.position)) return false;
    }
    return i < text.size() && text[i++] == ']';
}

}  // namespace

bool parseStreamPath(const std::string& expression, StreamPath& path) {
    path = StreamPath();
    std::size_t i = 0;
    while (i < expression.size() && expression[i] == '/') {
        ++i;
        if (i < expression.size() && expression[i] == '@') {
            ++i;
            return !path.steps.empty() && readName(expression, i, path.attribute) &&
                   i == expression.size();
        }
        StreamStep step;
        if (!readName(expression, i, step.name) || !readPredicate(expression, i, step))
            return false;
        path.steps.push_back(step);
        if (path.steps.size() > MAX_STREAM_STEPS) return false;
    }
    return !path.steps.empty() && i == expression.size();
}

namespace {

// The pass's state, reached from the parser's callbacks. Elements open on
// the path ("the chain") and the selected subtree are built by the
// library's builders; any other element is skipped with all its content.
//   skipped > 0:  inside a skipped element, that many levels deep;
//   selected > 0: inside the selected element opened at that depth;
//   otherwise:    among the children of the deepest chain element.
class StreamPass {
public:
    StreamPass(xmlParserCtxt* ctxt, const StreamPath& path)
        : ctxt_(ctxt), path_(path), counts_(path.steps.size() + 1, 0) {}

    bool refused() const { return refused_; }
    std::vector<std::string>& values() { return values_; }

    static void install(xmlSAXHandler& sax) { PassEvents<StreamPass>::install(sax); }

private:
    friend struct PassEvents<StreamPass>;

    // Stops the parse: the tree gives the answer.
    void refuse() {
        refused_ = true;
        xmlStopParser(ctxt_);
    }

    // The builder would refuse a text node longer than the parser's limit.
    // Text only joins text across characters and CDATA events, so their
    // sum since the last other event bounds every node the tree would make.
    void countText(int length) {
        textRun_ += static_cast<unsigned long long>(length);
        if (textRun_ > XML_MAX_TEXT_LENGTH) refuse();
    }

    void start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int namespaces,
               const xmlChar** declarations, int attributes, int defaulted, const xmlChar** values);
    void openOnPath(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                    const xmlChar** values);
    void end(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    void takeAttribute(xmlNode* node);
    // Closes the element just built and frees it.
    void dropBuilt(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);

    void characters(const xmlChar* text, int length) {
        countText(length);
        if (selected_ && !refused_) xmlSAX2Characters(ctxt_, text, length);
    }
    void cdata(const xmlChar* text, int length) {
        countText(length);
        if (selected_ && !refused_) xmlSAX2CDataBlock(ctxt_, text, length);
    }
    void comment(const xmlChar* text) {
        textRun_ = 0;
        if (selected_) xmlSAX2Comment(ctxt_, text);
    }
    void instruction(const xmlChar* target, const xmlChar* data) {
        textRun_ = 0;
        if (selected_) xmlSAX2ProcessingInstruction(ctxt_, target, data);
    }
    void reference(const xmlChar* name) {
        if (selected_) xmlSAX2Reference(ctxt_, name);
    }
    void documentType() { refuse(); }

    xmlParserCtxt* ctxt_;
    const StreamPath& path_;
    // Open built elements: the chain, then the selected subtree.
    std::size_t depth_ = 0;
    std::size_t skipped_ = 0;
    std::size_t selected_ = 0;
    // For each step, how many children of that name the open chain
    // element at the step before has had so far.
    std::vector<unsigned long> counts_;
    unsigned long long textRun_ = 0;
    bool refused_ = false;
    std::vector<std::string> values_;
};

void StreamPass::start(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                       int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                       const xmlChar** values) {
    textRun_ = 0;
    if (refused_) return;
    if (hasXmlAttribute(attributes, values, "id")) return refuse();
    if (skipped_) {
        ++skipped_;
        return;
    }
    if (selected_) {
        xmlSAX2StartElementNs(ctxt_, localname, prefix, uri, namespaces, declarations, attributes,
                              defaulted, values);
        ++depth_;
        return;
    }
    openOnPath(localname, prefix, uri, namespaces, declarations, attributes, defaulted, values);
}

// An element among the children of the deepest chain element, at step
// depth_. An unprefixed name test only matches an element in no namespace.
void StreamPass::openOnPath(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                            int namespaces, const xmlChar** declarations, int attributes,
                            int defaulted, const xmlChar** values) {
    const StreamStep& step = path_.steps[depth_];
    if (!hasStepName(step, localname, prefix, uri)) {
        skipped_ = 1;
        return;
    }
    const unsigned long position = ++counts_[depth_];
    if ((step.predicate == StreamStep::Predicate::POSITION && position != step.position) ||
        !mayMatchAttribute(step, attributes, values)) {
        skipped_ = 1;
        return;
    }
    xmlNode* parent = ctxt_->node;
    xmlSAX2StartElementNs(ctxt_, localname, prefix, uri, namespaces, declarations, attributes,
                          defaulted, values);
    // The builder refused the element (too deep): the parse has stopped.
    if (!ctxt_->node || ctxt_->node == parent) return refuse();
    xmlNode* node = ctxt_->node;
    ++depth_;
    if (!matchesPredicate(node, step)) {
        dropBuilt(localname, prefix, uri);
        skipped_ = 1;
        return;
    }
    if (depth_ < path_.steps.size()) {
        counts_[depth_] = 0;
        return;
    }
    if (path_.attribute.empty()) {
        selected_ = depth_;
        return;
    }
    takeAttribute(node);
    dropBuilt(localname, prefix, uri);
    skipped_ = 1;
}

void StreamPass::takeAttribute(xmlNode* node) {
    if (xmlAttr* attribute = unprefixedAttribute(node, path_.attribute))
        values_.push_back(
            XMLLoaderImpl::childrenValue(reinterpret_cast<xmlNode*>(attribute)));
}

void StreamPass::dropBuilt(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    xmlNode* node = ctxt_->node;
    xmlSAX2EndElementNs(ctxt_, localname, prefix, uri);
    --depth_;
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void StreamPass::end(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    textRun_ = 0;
    if (refused_) return;
    if (skipped_) {
        --skipped_;
        return;
    }
    if (selected_ && depth_ > selected_) {
        xmlSAX2EndElementNs(ctxt_, localname, prefix, uri);
        --depth_;
        return;
    }
    if (selected_) {
        values_.push_back(XMLLoaderImpl::childrenValue(ctxt_->node));
        selected_ = 0;
    }
    // The root stays with the document, freed with it.
    if (depth_ == 1) {
        xmlSAX2EndElementNs(ctxt_, localname, prefix, uri);
        --depth_;
        return;
    }
    dropBuilt(localname, prefix, uri);
}

}  // namespace

namespace {

// Opened as loadFile opens a file without a lock; only a regular file is
// read here, everything else is the tree's to report. Other files are not
// even opened: opening a FIFO would release a writer waiting for a reader.
bool openRegular(const std::string& fileName, UniqueFd& fd) {
    struct stat named {};
    if (stat(fileName.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    fd.reset(open(fileName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    return fd.valid() && fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool streamValues(const std::string& fileName, const StreamPath& path,
                  std::vector<std::string>& values) {
    // Reports to a structured handler cannot be held back; with one in
    // place, a refused pass would report twice.
    if (xmlStructuredError) return false;
    UniqueFd fd;
    if (path.steps.empty() || !openRegular(fileName, fd)) return false;
    ParserContextPtr ctxt(xmlNewParserCtxt());
    if (!ctxt) return false;
    // The library's own handler, with the events that build the tree
    // passing through the pass; its reports go out as the tree's would.
    StreamPass::install(*ctxt->sax);
    StreamPass pass(ctxt.get(), path);
    ctxt->_private = &pass;
    HeldReports reports;
    XmlDocPtr doc(xmlCtxtReadFd(ctxt.get(), fd.get(), fileName.c_str(), nullptr, PARSE_OPTIONS));
    // A document that does not parse is read again by the tree, which
    // then reports it itself; so is anything the pass refused.
    if (!doc || pass.refused() || !readToTheEnd(ctxt.get())) return false;
    reports.release();
    values.swap(pass.values());
    return true;
}

bool XMLLoaderImpl::getInOnePass(const std::string& expression,
                                 std::vector<std::string>& values) const {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("getInOnePass");
    StreamPath path;
    // A locked store reads the file its lock holds: the tree's way.
    if (lock.state() != FileLock::State::NONE || !parseStreamPath(expression, path)) return false;
    trace(LOG_T, "Reading in one pass: ", expression);
    if (streamValues(fileName, path, values)) return true;
    trace(LOG_T, "Not served in one pass: ", fileName);
    return false;
}

bool XMLLoader::getInOnePass(const std::string& expression,
                             std::vector<std::string>& values) const {
    return impl->getInOnePass(expression, values);
}
