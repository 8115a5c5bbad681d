// The one-pass writer: a set whose new document is written while the
// parser reads the old one, never held whole in memory. The tree built by
// loadFile stays the reference; this pass serves a set only where the
// bytes it writes are the tree's, and declines everything else before
// anything replaces the file.
#ifndef TREEVAL_STREAMSET_H
#define TREEVAL_STREAMSET_H

#include <memory>
#include <string>

#include "atomicsave.h"
#include "readback.h"
#include "streaming.h"

// The document of the locked file fd, with value stored at the place path
// (written as expression) names, as setOrCreateVector followed by saveFile
// would write it. Served: exactly one element or attribute is selected
// (an attribute step's element may lack the attribute), or nothing below
// the root element matches the path's second step and no step counts
// positions, when the path is created at the end of the root element.
// Declined: everything else, and whatever the tree may write otherwise: a
// document type, xml:id or xml:space attributes, mixed content after
// markup, a namespace name the saver cannot write, a value XML cannot
// hold, a file that does not parse.
class OnePassSetWriter : public DocumentWriter {
public:
    OnePassSetWriter(int fd, const std::string& fileName, const std::string& expression,
                     const StreamPath& path, const std::string& value)
        : fd_(fd), fileName_(fileName), expression_(expression), path_(path), value_(value) {}

    bool writable(std::string&) override { return true; }
    bool write(Sink& sink) override;
    // The read-back ran beside the pass, on the bytes as they were written.
    bool readsBack(int fd, std::string& reason) override;
    // A write in place would hold the document in memory: the tree's way.
    bool inMemory() const override { return false; }
    // Whether the last write ran the whole pass and served the set: a
    // save that fails after that fails as the tree's save would.
    bool served() const { return served_; }

private:
    int fd_;
    const std::string& fileName_;
    const std::string& expression_;
    const StreamPath& path_;
    const std::string& value_;
    bool served_ = false;
    std::unique_ptr<ReadBackBeside> beside_;
};

#endif
