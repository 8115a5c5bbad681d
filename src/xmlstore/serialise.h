// Turning a document into the bytes a save writes: the library's formatted
// serialiser, encoded as UTF-8, streamed to a descriptor or into memory.
#ifndef TREEVAL_SERIALISE_H
#define TREEVAL_SERIALISE_H

#include <cstddef>
#include <string>

#include <libxml/tree.h>

// Where the serialiser's bytes go: a descriptor (fd), or a string in memory
// when memory is set. The first error is kept here, since the library does
// not pass it on.
struct Sink {
    int fd = -1;
    std::string* memory = nullptr;
    int error = 0;
    // Bytes written to fd, and how many of them the system has been asked
    // to start writing to disk.
    std::size_t written = 0;
    std::size_t flushing = 0;
};

// Writes the whole document, indented and encoded as UTF-8, into the sink.
// True when every byte was written; on false sink.error holds an errno value.
bool serialise(xmlDoc* doc, Sink& sink);

// Writes bytes into the sink; false, with sink.error set, when they could
// not all be written.
bool writeToSink(Sink& sink, const char* data, std::size_t size);

#endif
