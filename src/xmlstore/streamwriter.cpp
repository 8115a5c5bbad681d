// The indenting saver, replayed node by node. The bytes of every node that
// is complete when it is written (an empty element, a comment, a text run,
// an element whose content was replaced) come from the library's own node
// writer, at the level and with the indentation setting the whole-document
// saver would use there; only start tags, end tags and indentation around
// children are written here, as the saver writes them.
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

struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// The saver's indentation: the library's indent string, at most as many
// times as fit in 60 characters.
constexpr std::size_t MAX_INDENT = 60;

}  // namespace

StreamWriter::StreamWriter(Sink& sink) : out_(sinkOutput(sink)) {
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
    xmlOutputBufferWrite(out_.get(), static_cast<int>(text.size()), text.c_str());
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

// The element has no children yet: the node writer writes it as an empty
// element, whose "/>" becomes ">".
void StreamWriter::writeStartTag(Frame& frame, bool indented) {
    std::unique_ptr<xmlBuffer, BufferFree> tag(xmlBufferCreate());
    {
        SavedEncoding encoding(frame.element->doc);
        if (tag) xmlNodeDump(tag.get(), frame.element->doc, frame.element, 0, 0);
    }
    const int length = tag ? xmlBufferLength(tag.get()) : 0;
    if (length < 2)
        failed_ = true;
    else
        xmlOutputBufferWrite(out_.get(), length - 2,
                             reinterpret_cast<const char*>(xmlBufferContent(tag.get())));
    xmlOutputBufferWrite(out_.get(), indented ? 2 : 1, ">\n");
    frame.opened = true;
    frame.indented = indented;
}

void StreamWriter::indent(std::size_t level) {
    if (!xmlIndentTreeOutput || indentSteps_ == 0) return;
    const std::size_t steps = level > indentSteps_ ? indentSteps_ : level;
    xmlOutputBufferWrite(out_.get(), static_cast<int>(steps * indentWidth_), indentation_.data());
}

void StreamWriter::dump(xmlNode* node, std::size_t level, bool format) {
    SavedEncoding encoding(node->doc);
    xmlNodeDumpOutput(out_.get(), node->doc, node, static_cast<int>(level), format ? 1 : 0,
                      "UTF-8");
}

// After each child of an indented element, and after each node of the
// document itself, a line ends.
void StreamWriter::endChild() {
    if (frames_.empty() || frames_.back().indented) xmlOutputBufferWrite(out_.get(), 1, "\n");
}

void StreamWriter::writeChild(xmlNode* node) {
    const bool format = frames_.empty() || frames_.back().indented;
    dump(node, frames_.size(), format);
    endChild();
}

// As the saver escapes text: "<", ">", "&" and carriage returns.
void StreamWriter::writeText(const xmlChar* text, int length) {
    int start = 0;
    for (int i = 0; i < length; ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
            case '<': escaped = "&lt;"; break;
            case '>': escaped = "&gt;"; break;
            case '&': escaped = "&amp;"; break;
            case '\r': escaped = "&#13;"; break;
            default: continue;
        }
        xmlOutputBufferWrite(out_.get(), i - start, reinterpret_cast<const char*>(text + start));
        xmlOutputBufferWriteString(out_.get(), escaped);
        start = i + 1;
    }
    xmlOutputBufferWrite(out_.get(), length - start, reinterpret_cast<const char*>(text + start));
}

void StreamWriter::openElement(xmlNode* element) { frames_.push_back({element, false, false}); }

void StreamWriter::closeElement() {
    const Frame frame = frames_.back();
    if (!frame.opened) {
        dump(frame.element, frames_.size() - 1, contextIndented());
    } else {
        if (frame.indented) indent(frames_.size() - 1);
        xmlOutputBufferWrite(out_.get(), 2, "</");
        const xmlNode* element = frame.element;
        if (element->ns && element->ns->prefix) {
            xmlOutputBufferWriteString(out_.get(), reinterpret_cast<const char*>(element->ns->prefix));
            xmlOutputBufferWrite(out_.get(), 1, ":");
        }
        xmlOutputBufferWriteString(out_.get(), reinterpret_cast<const char*>(element->name));
        xmlOutputBufferWrite(out_.get(), 1, ">");
    }
    frames_.pop_back();
    endChild();
}

bool StreamWriter::finish() {
    const bool written = out_->error == 0;
    return xmlOutputBufferClose(out_.release()) >= 0 && written;
}
