// Proof that what a save writes is a document the next load accepts: the
// bytes are parsed again, with the load's options but without building a
// tree, before they replace anything. What the serialiser cannot write
// faithfully at all is refused before a byte is written.
#ifndef TREEVAL_READBACK_H
#define TREEVAL_READBACK_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <libxml/tree.h>

// Whether the document held by the open file fd, read from its start
// whatever the descriptor's offset, parses as a load would parse it. On
// false, reason says why in a short line; nothing is printed. The
// descriptor's offset is left as it was.
bool readsBack(int fd, std::string& reason);

// The same for a document serialised into memory.
bool readsBack(const std::string& bytes, std::string& reason);

// The same read-back on a second thread, beside a writer that hands it each
// piece of the document as it writes it: the parse then costs no time of
// its own. Pieces wait in a short queue (at most PIECES_WAITING of them:
// memory stays bounded); a writer that runs ahead waits. Made and used by
// one thread; the parse thread touches only this object and its own parser.
class ReadBackBeside {
public:
    ReadBackBeside();
    // Abandons a parse that has not been finished.
    ~ReadBackBeside();
    ReadBackBeside(const ReadBackBeside&) = delete;
    ReadBackBeside& operator=(const ReadBackBeside&) = delete;

    // Whether the parse thread runs; without it, nothing else may be called.
    bool running() const { return parse_.joinable(); }
    // The next bytes of the document, copied.
    void feed(const char* data, std::size_t size);
    // The document is complete: waits for the parse. As readsBack.
    bool finish(std::string& reason);

    // Called from the parse: the next bytes, 0 at the end.
    int read(char* buffer, int size);

private:
    static constexpr std::size_t PIECES_WAITING = 16;
    void parse();
    void end();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    std::size_t offset_ = 0;
    bool ended_ = false;
    bool parsed_ = false;
    bool readable_ = false;
    bool lost_ = false;
    std::string reason_;
    std::thread parse_;
};

// Whether the serialiser can write the document so that it reads back the
// same. It writes namespace names and the default values of attribute
// declarations without escaping them again: a "<", "&" or '"' there makes
// a file that no longer parses, and a tab, line feed or carriage return
// silently becomes a blank. Nor can it write a text of only white space
// between other nodes so that the next load keeps it. On false, reason
// names what cannot be written.
bool serialisable(xmlDoc* doc, std::string& reason);

#endif
