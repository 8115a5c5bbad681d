// The bytes of a saved document: the library's own formatted serialiser,
// streamed through an output buffer into a descriptor or a string.
#include "serialise.h"

#include <cerrno>
#include <new>
#include <string>

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include "posixfile.h"

namespace {

// Called by the library from C code: nothing may be thrown through it.
int writeToSink(void* context, const char* data, int size) {
    Sink& sink = *static_cast<Sink*>(context);
    if (sink.memory) {
        try {
            sink.memory->append(data, size);
        } catch (const std::bad_alloc&) {
            sink.error = ENOMEM;
            return -1;
        }
        return size;
    }
    if (!writeAll(sink.fd, data, size)) {
        sink.error = errno;
        return -1;
    }
    return size;
}

}  // namespace

// The serialiser, settings and encoding of the library's own file save
// (xmlSaveFormatFileEnc with "UTF-8", formatted), so the bytes are the same;
// only the destination differs. Streaming through an output buffer keeps no
// second copy of the document in memory.
bool serialise(xmlDoc* doc, Sink& sink) {
    xmlCharEncodingHandler* utf8 = xmlFindCharEncodingHandler("UTF-8");
    xmlOutputBuffer* out =
        utf8 ? xmlOutputBufferCreateIO(writeToSink, nullptr, &sink, utf8) : nullptr;
    if (!out) {
        sink.error = ENOMEM;
        return false;
    }
    // Takes the buffer over: flushes what is left and frees it.
    int written = xmlSaveFormatFileTo(out, doc, "UTF-8", 1);
    if (sink.error == 0 && written <= 0) sink.error = EIO;
    return sink.error == 0;
}
