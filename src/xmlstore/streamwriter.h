// The indenting saver's bytes for a document that goes past as the parser's
// events, written as soon as they are known, in memory that does not grow
// with the document.
//
// The saver indents an element's children unless one of them is text,
// CDATA or an entity reference; then it writes the element's whole subtree
// as it is. When an element's first child arrives, its later children are
// still unknown: an element whose first child is markup is taken to be
// indented, and text arriving after that (mixed content after markup) is
// beyond this writer, which then says so and should be left.
#ifndef TREEVAL_STREAMWRITER_H
#define TREEVAL_STREAMWRITER_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include "readback.h"
#include "serialise.h"

class StreamWriter {
public:
    // Markup is an element, comment or processing instruction; text is
    // text or CDATA.
    enum class Kind { MARKUP, TEXT };

    // With beside, every piece written to the sink is handed to that
    // read-back as well.
    StreamWriter(Sink& sink, ReadBackBeside* beside);
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // The XML declaration, once, before the first node of the document.
    void declaration(const xmlDoc* doc);

    // Before a child of the innermost open element (or of the document)
    // is built: writes that element's start tag if this is its first
    // child, and the child's indentation. False when text follows markup
    // in an indented element.
    bool beginChild(Kind kind);
    // A complete node begun with beginChild, written whole as the saver
    // writes it at its place.
    void writeChild(xmlNode* node);
    // Text of the innermost open element, begun with beginChild.
    void writeText(const xmlChar* text, int length);

    // An element begun with beginChild, whose content follows as events.
    // With head, "<name" and its attributes are written now, as the node
    // stands; without, the element is written whole when it closes (its
    // content is not written from events).
    void openElement(xmlNode* element, bool head);
    // The same for an element without namespaces, prefixes or references,
    // whose attributes are written from the parser's event (the library's
    // five pointers per attribute).
    void openPlainElement(xmlNode* element, int attributes, const xmlChar** values);
    // Ends the innermost open element: its end tag, or "/>" when no child
    // was written, or the element whole when its head was not written.
    void closeElement();

    // Writes what is held; true when every byte reached the sink. After a
    // write to the sink failed, nothing more is written.
    bool finish();

private:
    struct Frame {
        xmlNode* element;
        bool opened;
        bool indented;
        bool head;
    };

    bool contextIndented() const;
    void writeStartTag(Frame& frame, bool indented);
    void writeTag(const xmlNode* element);
    void writeDeclaration(const xmlNs* ns);
    void writeName(const xmlNs* ns, const xmlChar* name);
    void writeEscaped(const xmlChar* text, int length, bool inAttribute);
    void indent(std::size_t level);
    void dump(xmlNode* node, std::size_t level, bool format);
    void endChild();
    void put(const char* data, std::size_t size);
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const xmlChar* text) { put(reinterpret_cast<const char*>(text)); }
    void flush();
    static int takeDump(void* context, const char* data, int size);

    struct OutputBufferClose {
        void operator()(xmlOutputBuffer* out) const { xmlOutputBufferClose(out); }
    };

    Sink& sink_;
    ReadBackBeside* beside_;
    // Bytes on their way to the sink, written in large pieces.
    std::unique_ptr<char[]> pending_;
    std::size_t used_ = 0;
    bool failed_ = false;
    // Where the library's node writer writes; it hands its bytes on to
    // pending_ after every node.
    std::unique_ptr<xmlOutputBuffer, OutputBufferClose> nodes_;
    std::vector<Frame> frames_;
    // The library's indentation settings, read once: each read of them
    // asks which thread runs.
    bool indentTree_;
    std::string indentation_;
    std::size_t indentSteps_;
    std::size_t indentWidth_;
};

#endif
