// The indenting saver, replayed node by node. Start tags, end tags, empty
// elements, text and the indentation around children are written here, as
// the saver writes them; every other node that is complete when it is
// written (a comment, a processing instruction, a CDATA section, an element
// whose content was replaced or that was created) comes from the library's
// own node writer, at the level and with the indentation setting the
// whole-document saver would use there. Bytes go to the sink in pieces of
// 64 KiB, and to a read-back beside the writer when there is one.
#include "streamwriter.h"

#include <cstring>
#include <memory>

#include <libxml/globals.h>
#include <libxml/xmlsave.h>

namespace {

// The saver writes attribute values as the document's encoding allows;
// it names UTF-8 as the encoding while it writes, so characters beyond
// ASCII stay as they are. The node writer reads the same setting from the
// node's document.
class SavedEncoding {
public:
    explicit SavedEncoding(xmlDoc* doc) : doc_(doc), old_(doc ? doc->encoding : nullptr) {
        if (doc_) doc_->encoding = BAD_CAST "UTF-8";
    }
    ~SavedEncoding() {
        if (doc_) doc_->encoding = old_;
    }
    SavedEncoding(const SavedEncoding&) = delete;
    SavedEncoding& operator=(const SavedEncoding&) = delete;

private:
    xmlDoc* doc_;
    const xmlChar* old_;
};

// The saver's indentation: the library's indent string, at most as many
// times as fit in 60 characters.
constexpr std::size_t MAX_INDENT = 60;

}  // namespace

// The size of the pieces written to the sink.
constexpr std::size_t PIECE = 1 << 16;

StreamWriter::StreamWriter(Sink& sink, ReadBackBeside* beside)
    : sink_(sink),
      beside_(beside),
      nodes_(xmlOutputBufferCreateIO(takeDump, nullptr, this, nullptr)),
      indentTree_(xmlIndentTreeOutput) {
    pending_.reset(new char[PIECE]);
    indentWidth_ = std::strlen(xmlTreeIndentString);
    indentSteps_ = indentWidth_ > 0 ? MAX_INDENT / indentWidth_ : 0;
    for (std::size_t i = 0; i < indentSteps_; ++i)
        indentation_ += xmlTreeIndentString;
}

void StreamWriter::declaration(const xmlDoc* doc) {
    std::string text = "<?xml version=\"";
    text += doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0";
    text += "\" encoding=\"UTF-8\"";
    if (doc->standalone == 0) text += " standalone=\"no\"";
    if (doc->standalone == 1) text += " standalone=\"yes\"";
    text += "?>\n";
    put(text.data(), text.size());
}

bool StreamWriter::contextIndented() const {
    return frames_.size() < 2 || frames_[frames_.size() - 2].indented;
}

bool StreamWriter::beginChild(Kind kind) {
    if (frames_.empty()) return true;
    Frame& parent = frames_.back();
    if (!parent.opened) {
        writeStartTag(parent, contextIndented() && kind == Kind::MARKUP);
    } else if (kind == Kind::TEXT && parent.indented) {
        return false;
    }
    if (kind == Kind::MARKUP && parent.indented) indent(frames_.size());
    return true;
}

void StreamWriter::writeStartTag(Frame& frame, bool indented) {
    put(">\n", indented ? 2 : 1);
    frame.opened = true;
    frame.indented = indented;
}

void StreamWriter::writeName(const xmlNs* ns, const xmlChar* name) {
    if (ns && ns->prefix) {
        put(reinterpret_cast<const char*>(ns->prefix));
        put(":", 1);
    }
    put(reinterpret_cast<const char*>(name));
}

// A namespace declaration as the saver writes it: the name in double
// quotes, or in single quotes when it holds a double quote, or in double
// quotes with &quot; when it holds both. The xml prefix is never declared.
void StreamWriter::writeDeclaration(const xmlNs* ns) {
    if (ns->type != XML_LOCAL_NAMESPACE || !ns->href || xmlStrEqual(ns->prefix, BAD_CAST "xml"))
        return;
    put(" xmlns", 6);
    if (ns->prefix) {
        put(":", 1);
        put(reinterpret_cast<const char*>(ns->prefix));
    }
    const char* href = reinterpret_cast<const char*>(ns->href);
    const bool single = std::strchr(href, '"') && !std::strchr(href, '\'');
    put(single ? "='" : "=\"", 2);
    for (const char* c = href; *c; ++c) {
        if (*c == '"' && !single)
            put("&quot;", 6);
        else
            put(c, 1);
    }
    put(single ? "'" : "\"", 1);
}

// "<name", the namespace declarations and the attributes, as the saver
// writes them.
void StreamWriter::writeTag(const xmlNode* element) {
    put("<", 1);
    writeName(element->ns, element->name);
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
        writeDeclaration(ns);
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        put(" ", 1);
        writeName(attribute->ns, attribute->name);
        put("=\"", 2);
        for (const xmlNode* part = attribute->children; part; part = part->next) {
            if (part->type == XML_TEXT_NODE) {
                writeEscaped(part->content, xmlStrlen(part->content), true);
            } else if (part->type == XML_ENTITY_REF_NODE) {
                put("&", 1);
                put(reinterpret_cast<const char*>(part->name));
                put(";", 1);
            }
        }
        put("\"", 1);
    }
}

void StreamWriter::indent(std::size_t level) {
    if (!indentTree_ || indentSteps_ == 0) return;
    const std::size_t steps = level > indentSteps_ ? indentSteps_ : level;
    put(indentation_.data(), steps * indentWidth_);
}

void StreamWriter::dump(xmlNode* node, std::size_t level, bool format) {
    SavedEncoding encoding(node->doc);
    if (!nodes_) {
        failed_ = true;
        return;
    }
    xmlNodeDumpOutput(nodes_.get(), node->doc, node, static_cast<int>(level), format ? 1 : 0,
                      "UTF-8");
    xmlOutputBufferFlush(nodes_.get());
}

// After each child of an indented element, and after each node of the
// document itself, a line ends.
void StreamWriter::endChild() {
    if (frames_.empty() || frames_.back().indented) put("\n", 1);
}

void StreamWriter::writeChild(xmlNode* node) {
    const bool format = frames_.empty() || frames_.back().indented;
    dump(node, frames_.size(), format);
    endChild();
}

void StreamWriter::writeText(const xmlChar* text, int length) { writeEscaped(text, length, false); }

namespace {

// What the saver writes for each byte it escapes: in text "<", ">", "&"
// and carriage returns, in attribute values also quotes, line feeds and
// tabs. Characters beyond ASCII are written as they are: the saved
// document is UTF-8.
struct Escapes {
    const char* text[256] = {};
    const char* attribute[256] = {};
    Escapes() {
        both('<', "&lt;");
        both('>', "&gt;");
        both('&', "&amp;");
        both('\r', "&#13;");
        attribute[static_cast<unsigned char>('"')] = "&quot;";
        attribute[static_cast<unsigned char>('\n')] = "&#10;";
        attribute[static_cast<unsigned char>('\t')] = "&#9;";
    }
    void both(unsigned char c, const char* escaped) { text[c] = attribute[c] = escaped; }
};
const Escapes ESCAPES;

}  // namespace

void StreamWriter::writeEscaped(const xmlChar* text, int length, bool inAttribute) {
    const char* const* escapes = inAttribute ? ESCAPES.attribute : ESCAPES.text;
    const char* data = reinterpret_cast<const char*>(text);
    std::size_t start = 0;
    const auto end = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < end; ++i) {
        const char* escaped = escapes[text[i]];
        if (!escaped) continue;
        put(data + start, i - start);
        put(escaped);
        start = i + 1;
    }
    put(data + start, end - start);
}

void StreamWriter::openElement(xmlNode* element, bool head) {
    frames_.push_back({element, false, false, head});
    if (head) writeTag(element);
}

void StreamWriter::openPlainElement(xmlNode* element, int attributes, const xmlChar** values) {
    frames_.push_back({element, false, false, true});
    put("<", 1);
    put(element->name);
    for (int i = 0; i < attributes; ++i) {
        const xmlChar* const* attribute = values + 5 * i;
        put(" ", 1);
        put(attribute[0]);
        put("=\"", 2);
        writeEscaped(attribute[3], static_cast<int>(attribute[4] - attribute[3]), true);
        put("\"", 1);
    }
}

void StreamWriter::closeElement() {
    const Frame frame = frames_.back();
    if (frame.opened) {
        if (frame.indented) indent(frames_.size() - 1);
        put("</", 2);
        writeName(frame.element->ns, frame.element->name);
        put(">", 1);
    } else if (frame.head) {
        put("/>", 2);
    } else {
        dump(frame.element, frames_.size() - 1, contextIndented());
    }
    frames_.pop_back();
    endChild();
}

int StreamWriter::takeDump(void* context, const char* data, int size) {
    static_cast<StreamWriter*>(context)->put(data, static_cast<std::size_t>(size));
    return size;
}

void StreamWriter::put(const char* data, std::size_t size) {
    if (used_ + size > PIECE) {
        flush();
        if (size > PIECE) {
            if (!failed_ && !writeToSink(sink_, data, size)) failed_ = true;
            if (!failed_ && beside_) beside_->feed(data, size);
            return;
        }
    }
    std::memcpy(pending_.get() + used_, data, size);
    used_ += size;
}

void StreamWriter::flush() {
    if (!failed_ && !writeToSink(sink_, pending_.get(), used_)) failed_ = true;
    if (!failed_ && beside_) beside_->feed(pending_.get(), used_);
    used_ = 0;
}

bool StreamWriter::finish() {
    flush();
    return !failed_;
}
