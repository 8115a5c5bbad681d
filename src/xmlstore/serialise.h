// Turning a document into the bytes a save writes: the library's formatted
// serialiser, encoded as UTF-8, streamed to a descriptor or into memory.
#ifndef TREEVAL_SERIALISE_H
#define TREEVAL_SERIALISE_H

#include <memory>
#include <string>

#include <libxml/xmlIO.h>

#include <libxml/tree.h>

// Where the serialiser's bytes go: a descriptor (fd), or a string in memory
// when memory is set. The first error is kept here, since the library does
// not pass it on.
struct Sink {
    int fd = -1;
    std::string* memory = nullptr;
    int error = 0;
};

// Writes the whole document, indented and encoded as UTF-8, into the sink.
// True when every byte was written; on false sink.error holds an errno value.
bool serialise(xmlDoc* doc, Sink& sink);

// An output buffer of the library that writes into the sink, for writers
// that produce the bytes piece by piece; the bytes are taken as UTF-8 and
// written unchanged. Null when it cannot be made. Closing it writes what
// it still holds.
struct OutputBufferClose {
    void operator()(xmlOutputBuffer* out) const { xmlOutputBufferClose(out); }
};
using OutputBufferPtr = std::unique_ptr<xmlOutputBuffer, OutputBufferClose>;
OutputBufferPtr sinkOutput(Sink& sink);

#endif
