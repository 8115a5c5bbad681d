// Reading a saved document back before it replaces anything: a parse with
// the load's options whose callbacks build the document type (entities and
// attribute defaults decide what is well-formed) but no element, text or
// other node. Writing the bytes and replacing the file is atomicsave.cpp's.
#include "readback.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include "parseoptions.h"

namespace {

const char* const NOT_READ_BACK = "the saved document would not read back: ";

// Where the parser's bytes come from: a descriptor read from its start with
// pread (so its offset neither matters nor moves), memory, or a writer on
// another thread.
struct Source {
    int fd = -1;
    const std::string* bytes = nullptr;
    ReadBackBeside* beside = nullptr;
    std::size_t offset = 0;
    int error = 0;
};

// Called by the library from C code: nothing may be thrown through it.
int readSource(void* context, char* buffer, int size) {
    Source& source = *static_cast<Source*>(context);
    if (size <= 0) return 0;
    if (source.beside) return source.beside->read(buffer, size);
    if (source.bytes) {
        std::size_t left = source.bytes->size() - source.offset;
        std::size_t count = std::min(left, static_cast<std::size_t>(size));
        std::memcpy(buffer, source.bytes->data() + source.offset, count);
        source.offset += count;
        return static_cast<int>(count);
    }
    ssize_t count;
    do
        count = pread(source.fd, buffer, static_cast<std::size_t>(size),
                      static_cast<off_t>(source.offset));
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        source.error = errno;
        return -1;
    }
    source.offset += static_cast<std::size_t>(count);
    return static_cast<int>(count);
}

// What one parse found: the first error that makes the document not
// well-formed and the first error of any kind, as the library words them
// (warnings are dropped, as in a load), and the length of the text run
// being read.
struct Findings {
    std::string fatal;
    std::string any;
    std::size_t textRun = 0;
};

Findings& findingsOf(void* context) {
    return *static_cast<Findings*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void keepError(void* context, xmlError* error) {
    if (!context || !error || error->level < XML_ERR_ERROR) return;
    Findings& findings = findingsOf(context);
    std::string message = error->message ? error->message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (error->line > 0) message += " (line " + std::to_string(error->line) + ")";
    if (findings.any.empty()) findings.any = message;
    if (error->level == XML_ERR_FATAL && findings.fatal.empty()) findings.fatal = message;
}

// A load refuses a text node longer than the library's limit, but the check
// is the tree builder's, not the parser's: the text between two other nodes
// is counted here.
void countText(void* context, const xmlChar*, int length) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    Findings& findings = findingsOf(context);
    findings.textRun += static_cast<std::size_t>(length);
    if (findings.textRun <= XML_MAX_TEXT_LENGTH || (parser->options & XML_PARSE_HUGE)) return;
    if (findings.fatal.empty()) findings.fatal = "huge text node";
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

void endTextRun(void* context) {
    findingsOf(context).textRun = 0;
}
void endTextRunAtElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int,
                         const xmlChar**, int, int, const xmlChar**) {
    endTextRun(context);
}
void endTextRunAtEndTag(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    endTextRun(context);
}
void endTextRunAtNode(void* context, const xmlChar*, const xmlChar*) {
    endTextRun(context);
}
void endTextRunAtOther(void* context, const xmlChar*) {
    endTextRun(context);
}
void endTextRunAtCdata(void* context, const xmlChar*, int) {
    endTextRun(context);
}

// The library's own callbacks for the document type (its entities and
// attribute defaults decide what is well-formed), and for the content only
// what measures text: the parser still checks every tag, reference and
// value, but keeps nothing of them. Errors come to keepError and nowhere
// else.
xmlSAXHandler checkingHandler() {
    xmlSAXHandler handler;
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = endTextRunAtElement;
    handler.endElementNs = endTextRunAtEndTag;
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.characters = countText;
    handler.ignorableWhitespace = nullptr;
    handler.cdataBlock = endTextRunAtCdata;
    handler.comment = endTextRunAtOther;
    handler.processingInstruction = endTextRunAtNode;
    handler.reference = endTextRunAtOther;
    handler.warning = nullptr;
    handler.error = nullptr;
    handler.fatalError = nullptr;
    handler.serror = keepError;
    return handler;
}

// Frees the context together with the document type its callbacks built.
struct ParserFree {
    void operator()(xmlParserCtxt* parser) const {
        xmlFreeDoc(parser->myDoc);
        parser->myDoc = nullptr;
        xmlFreeParserCtxt(parser);
    }
};
using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserFree>;

bool parses(Source& source, std::string& reason) {
    xmlSAXHandler handler = checkingHandler();
    // No user data: the library's callbacks take the context itself as
    // theirs, and the errors are found through its private pointer.
    ParserPtr parser(xmlCreateIOParserCtxt(&handler, nullptr, readSource, nullptr, &source,
                                           XML_CHAR_ENCODING_NONE));
    if (!parser) {
        reason = "cannot read the saved document back: " + std::string(std::strerror(ENOMEM));
        return false;
    }
    Findings findings;
    parser->_private = &findings;
    xmlCtxtUseOptions(parser.get(), PARSE_OPTIONS);
    xmlParseDocument(parser.get());
    if (source.error != 0) {
        reason = "cannot read the saved document back: " + std::string(std::strerror(source.error));
        return false;
    }
    if (parser->wellFormed) return true;
    const std::string& why = !findings.fatal.empty() ? findings.fatal : findings.any;
    reason = NOT_READ_BACK + (why.empty() ? std::string("not well-formed") : why);
    return false;
}

// A character the serialiser writes as it is where the parser would refuse
// it ("<", "&") or turn it into a blank (tab, line feed, carriage return).
// A '"' is safe: the serialiser then quotes with "'" or writes "&quot;".
bool writtenUnfaithfully(const xmlChar* value) {
    return value && std::strpbrk(reinterpret_cast<const char*>(value), "<&\t\n\r") != nullptr;
}

// The value for a one-line reason: line breaks and tabs spelled out.
std::string quoted(const xmlChar* value) {
    std::string text = "\"";
    for (const char* c = reinterpret_cast<const char*>(value); *c; ++c) {
        if (*c == '\t')
            text += "\\t";
        else if (*c == '\n')
            text += "\\n";
        else if (*c == '\r')
            text += "\\r";
        else
            text += *c;
    }
    return text + "\"";
}

bool attributeDefaultsSerialisable(const xmlDtd* dtd, std::string& reason) {
    if (!dtd) return true;
    for (const xmlNode* node = dtd->children; node; node = node->next) {
        if (node->type != XML_ATTRIBUTE_DECL) continue;
        const auto* declaration = reinterpret_cast<const xmlAttribute*>(node);
        if (!writtenUnfaithfully(declaration->defaultValue)) continue;
        reason = "the default value " + quoted(declaration->defaultValue) + " of attribute " +
                 reinterpret_cast<const char*>(declaration->name) +
                 " cannot be saved as it is: it holds a markup or line-break character";
        return false;
    }
    return true;
}

bool namespacesSerialisable(const xmlNode* element, std::string& reason) {
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        if (!writtenUnfaithfully(ns->href)) continue;
        reason = "the namespace name " + quoted(ns->href) +
                 " cannot be saved as it is: it holds a markup or line-break character";
        return false;
    }
    return true;
}

bool isBlank(const xmlChar* text) {
    for (; text && *text; ++text)
        if (!IS_BLANK_CH(*text)) return false;
    return true;
}

// Whether a load would drop this text as blank text between markup, as the
// parser decides (areBlanks in the library's parser): white space only, not
// in an xml:space="preserve" element, not in an element the document type
// declares mixed, followed by markup rather than a reference, not the
// element's only child, and without a text node first in the element.
// Neighbouring text nodes are written as one text.
bool lostOnLoad(const xmlNode* text) {
    if (text->type != XML_TEXT_NODE || !isBlank(text->content)) return false;
    if ((text->prev && text->prev->type == XML_TEXT_NODE) ||
        (text->next && text->next->type == XML_TEXT_NODE))
        return false;
    const xmlNode* parent = text->parent;
    if (!parent || parent->type != XML_ELEMENT_NODE) return false;
    if (xmlNodeGetSpacePreserve(parent) == 1) return false;
    const int mixed = parent->doc ? xmlIsMixedElement(parent->doc, parent->name) : -1;
    if (mixed == 0) return true;
    if (mixed == 1) return false;
    if (text->next && text->next->type == XML_ENTITY_REF_NODE) return false;
    if (!text->prev && !text->next) return false;
    return text->prev == nullptr || parent->children->type != XML_TEXT_NODE;
}

bool nodesSerialisable(xmlNode* root, std::string& reason) {
    // Depth first without recursion: the document may be deep.
    for (xmlNode* node = root; node;) {
        if (node->type == XML_ELEMENT_NODE) {
            if (!namespacesSerialisable(node, reason)) return false;
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        if (lostOnLoad(node)) {
            reason = std::string("a text of only white space beside other nodes of ") +
                     reinterpret_cast<const char*>(node->parent->name) +
                     " would be dropped by the next load";
            return false;
        }
        while (node && !node->next && node != root)
            node = node->parent;
        if (!node || node == root) break;
        node = node->next;
    }
    return true;
}

}  // namespace

bool readsBack(int fd, std::string& reason) {
    Source source;
    source.fd = fd;
    return parses(source, reason);
}

bool readsBack(const std::string& bytes, std::string& reason) {
    Source source;
    source.bytes = &bytes;
    return parses(source, reason);
}

bool serialisable(xmlDoc* doc, std::string& reason) {
    if (!attributeDefaultsSerialisable(doc->intSubset, reason)) return false;
    return nodesSerialisable(xmlDocGetRootElement(doc), reason);
}

ReadBackBeside::ReadBackBeside() {
    try {
        parse_ = std::thread([this] { parse(); });
    } catch (const std::system_error&) {
        // No thread: running() says so, and the caller reads back itself.
    }
}

void ReadBackBeside::parse() {
    Source source;
    source.beside = this;
    std::string reason;
    bool readable = false;
    try {
        readable = parses(source, reason);
    } catch (const std::bad_alloc&) {
        reason = "cannot read the saved document back: " + std::string(std::strerror(ENOMEM));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    parsed_ = true;
    readable_ = readable && !lost_;
    reason_ = lost_ ? "cannot read the saved document back: " + std::string(std::strerror(ENOMEM))
                    : reason;
    changed_.notify_all();
}

ReadBackBeside::~ReadBackBeside() {
    end();
    if (parse_.joinable()) parse_.join();
}

void ReadBackBeside::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// A parse that has stopped reads no more: its pieces are dropped.
void ReadBackBeside::feed(const char* data, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return parsed_ || pieces_.size() < PIECES_WAITING; });
    if (parsed_ || size == 0) return;
    try {
        pieces_.emplace_back(data, size);
    } catch (const std::bad_alloc&) {
        // The parse would see a document with a hole: it must not pass.
        lost_ = true;
        return;
    }
    changed_.notify_all();
}

// As a read of a file: the buffer is filled whole unless the document
// ends first (the parser reads the encoding off the first bytes it gets).
int ReadBackBeside::read(char* buffer, int size) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t filled = 0;
    const auto wanted = static_cast<std::size_t>(size);
    while (filled < wanted) {
        changed_.wait(lock, [this] { return ended_ || !pieces_.empty(); });
        if (pieces_.empty()) break;
        const std::string& piece = pieces_.front();
        const std::size_t count = std::min(piece.size() - offset_, wanted - filled);
        std::memcpy(buffer + filled, piece.data() + offset_, count);
        filled += count;
        offset_ += count;
        if (offset_ == piece.size()) {
            pieces_.pop_front();
            offset_ = 0;
            changed_.notify_all();
        }
    }
    return static_cast<int>(filled);
}

bool ReadBackBeside::finish(std::string& reason) {
    end();
    if (parse_.joinable()) parse_.join();
    reason = reason_;
    return readable_;
}
