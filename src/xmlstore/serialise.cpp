// The bytes of a saved document: the library's own formatted serialiser,
// streamed into a descriptor or a string, with white space that the document
// declares significant kept and nothing added to XHTML documents.
#include "serialise.h"

#include <fcntl.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include "posixfile.h"
#include "xmlptr.h"

namespace {

// Called by the library from C code.
int writeOut(void* context, const char* data, int size) {
    return writeToSink(*static_cast<Sink*>(context), data, static_cast<std::size_t>(size)) ? size
                                                                                            : -1;
}

// Whether the element says its white space is significant.
bool preservesSpace(xmlNode* element) {
    XmlCharPtr space(xmlGetNsProp(element, BAD_CAST "space", XML_XML_NAMESPACE));
    return space && xmlStrEqual(space.get(), BAD_CAST "preserve");
}

// The formatter indents an element's children unless one of them is text,
// CDATA or an entity reference, and then writes the element's whole subtree
// as it is. An empty text node is such a child and writes nothing, so one
// goes into each outermost element that declares xml:space="preserve" and
// has none, for as long as the document is written; the nodes are linked
// and unlinked by hand, since the library's own insertion merges
// neighbouring text nodes.
class PreserveMarkers {
public:
    explicit PreserveMarkers(xmlDoc* doc) {
        xmlNode* root = xmlDocGetRootElement(doc);
        for (xmlNode* node = root; node;) {
            bool descend = node->type == XML_ELEMENT_NODE && node->children;
            if (descend && preservesSpace(node)) {
                if (!holdsText(node)) mark(node);
                descend = false;
            }
            node = descend ? node->children : nextOutside(node, root);
        }
    }
    ~PreserveMarkers() {
        for (xmlNode* marker : markers_) {
            marker->parent->children = marker->next;
            marker->next->prev = nullptr;
            xmlFreeNode(marker);
        }
    }
    PreserveMarkers(const PreserveMarkers&) = delete;
    PreserveMarkers& operator=(const PreserveMarkers&) = delete;

    bool complete() const { return complete_; }

private:
    static bool holdsText(const xmlNode* element) {
        for (const xmlNode* child = element->children; child; child = child->next)
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                child->type == XML_ENTITY_REF_NODE)
                return true;
        return false;
    }

    // The next node after node's subtree, within root's.
    static xmlNode* nextOutside(xmlNode* node, const xmlNode* root) {
        while (node && node != root && !node->next)
            node = node->parent;
        return node && node != root ? node->next : nullptr;
    }

    void mark(xmlNode* element) {
        xmlNode* marker = xmlNewDocText(element->doc, BAD_CAST "");
        if (!marker) {
            complete_ = false;
            return;
        }
        try {
            markers_.push_back(marker);
        } catch (const std::bad_alloc&) {
            xmlFreeNode(marker);
            complete_ = false;
            return;
        }
        marker->parent = element;
        marker->next = element->children;
        element->children->prev = marker;
        element->children = marker;
    }

    std::vector<xmlNode*> markers_;
    bool complete_ = true;
};

// The library reports a failing write itself ("I/O error : write error")
// before the save's own reason; the save's reason says it once, as the
// one-pass writer, which never hands the library a failing write, says it.
// Its generic reports are held off while the document is written.
class QuietWrites {
public:
    QuietWrites() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignore);
    }
    ~QuietWrites() { xmlSetGenericErrorFunc(context_, function_); }
    QuietWrites(const QuietWrites&) = delete;
    QuietWrites& operator=(const QuietWrites&) = delete;

private:
    static void ignore(void*, const char*, ...) {}

    xmlGenericErrorFunc function_;
    void* context_;
};

}  // namespace

// The library's formatted serialiser with the settings and encoding of its
// own file save (xmlSaveFormatFileEnc with "UTF-8"), so the bytes are the
// same; only the destination differs. Two exceptions: the subtree of an
// element with xml:space="preserve" is written as it is, without
// indentation, and a document with an XHTML document type is written as
// the XML it is, without what the XHTML writer adds (a Content-Type meta
// element, " />" for empty elements, lang beside xml:lang, a namespace
// declaration on the root). Streaming keeps no second copy of the document
// in memory.
bool serialise(xmlDoc* doc, Sink& sink) {
    PreserveMarkers markers(doc);
    if (!markers.complete()) {
        sink.error = ENOMEM;
        return false;
    }
    xmlSaveCtxt* out =
        xmlSaveToIO(writeOut, nullptr, &sink, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_XHTML);
    if (!out) {
        sink.error = ENOMEM;
        return false;
    }
    QuietWrites quiet;
    long written = xmlSaveDoc(out, doc);
    // Flushes what is left and frees the context.
    int flushed = xmlSaveClose(out);
    if (sink.error == 0 && (written < 0 || flushed < 0)) sink.error = EIO;
    return sink.error == 0;
}

constexpr std::size_t FLUSH_STEP = std::size_t(4) << 20;

// Nothing may be thrown: the library calls this from C code.
bool writeToSink(Sink& sink, const char* data, std::size_t size) {
    if (sink.memory) {
        try {
            sink.memory->append(data, size);
        } catch (const std::bad_alloc&) {
            sink.error = ENOMEM;
            return false;
        }
        return true;
    }
    if (!writeAll(sink.fd, data, size)) {
        sink.error = errno;
        return false;
    }
    // The disk starts on what is written while the rest is being made, so
    // that the sync at the end waits for less. Only a hint: a descriptor
    // that is no file refuses it, which changes nothing.
    sink.written += size;
    if (sink.written - sink.flushing >= FLUSH_STEP) {
        sync_file_range(sink.fd, static_cast<off_t>(sink.flushing),
                        static_cast<off_t>(sink.written - sink.flushing), SYNC_FILE_RANGE_WRITE);
        sink.flushing = sink.written;
    }
    return true;
}
