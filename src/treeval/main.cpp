// The treeval command: prints the values of the nodes an XPath expression
// selects in an XML file, or stores a value at the place the expression
// names and writes the file back. All XML work happens in the document
// store; this driver checks arguments, applies the one-node rule and turns
// each failure into one message and exit status 1.
#include <treeval/xmlloader.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocator.h"

namespace {

const char* const USAGE = "Usage: treeval <file> <xpath> [value]";
const char* const ENOTFOUND = "File not found or could not create: ";
const char* const EBADXPATH = "Could not use xpath: ";
const char* const ETOOMANY = "XPath evaluates to more than one object. Cannot set.";
const char* const ESAVEVALUE = "Could not save value";
const char* const ESAVEFILE = "Could not save file";

// Ends the process. Standard output is flushed and checked here, once, so
// that a value lost to a full disk or a closed pipe is a failure the caller
// sees. The store is deliberately not destroyed: freeing a large tree
// costs time and gives nothing back to a process that is ending.
[[noreturn]] void finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "treeval: write error: %s\n", std::strerror(errno));
        status = 1;
    }
    std::exit(status);
}

// The store's reason, when it has one, comes as one line before the
// message, which stays the last line.
[[noreturn]] void fail(const XMLLoader& store, const char* file, const std::string& message) {
    const std::string& reason = store.failureReason();
    if (!reason.empty()) std::fprintf(stderr, "treeval: %s: %s\n", file, reason.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    finish(1);
}

// A closed standard descriptor would be handed to the next file opened:
// the temporary file could become descriptor 2 and receive the library's
// error reports. Each is opened on /dev/null instead.
void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::abort();
    }
}

// A file size limit makes a write fail with EFBIG, reported like any other
// write error, instead of killing the process in the middle of a save.
void prepareProcess() {
    openStandardDescriptors();
    std::signal(SIGXFSZ, SIG_IGN);
}

XMLLoader::LockWait lockWait(const char* file) {
    XMLLoader::LockWait wait;
    wait.notice = [file] {
        std::fprintf(stderr, "treeval: waiting for another process to release %s\n", file);
        std::fflush(stderr);
    };
    return wait;
}

void printValues(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        std::fwrite(value.data(), 1, value.size(), stdout);
        std::fputc('\n', stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    prepareProcess();
    if (argc != 3 && argc != 4) {
        std::printf("%s\n", USAGE);
        finish(1);
    }
    const char* file = argv[1];
    const std::string expression = argv[2];
    const bool setMode = argc == 4;

    XMLLoader store(file);
    // A get the store can answer in one pass over the file, without the
    // tree, ends here; everything else takes the tree below.
    if (!setMode) {
        std::vector<std::string> values;
        if (store.getInOnePass(expression, values)) {
            printValues(values);
            finish(0);
        }
    }

    if (setMode && !store.lockFile(lockWait(file)))
        fail(store, file, ENOTFOUND + std::string(file));
    // A set the store can make in one pass over the locked file ends here.
    if (setMode) {
        switch (store.setInOnePass(expression, argv[3])) {
            case XMLLoader::OnePassSet::SAVED: finish(0);
            case XMLLoader::OnePassSet::FAILED: fail(store, file, ESAVEFILE);
            case XMLLoader::OnePassSet::NOT_SERVED: break;
        }
    }

    tuneAllocatorFor(file);
    if (!store.loadFile(setMode)) fail(store, file, ENOTFOUND + std::string(file));

    std::vector<std::string> values;
    const bool queried = store.getVector(expression, values, 0);
    if (!queried) {
        std::fprintf(stderr, "%s%s\n", EBADXPATH, expression.c_str());
        std::fflush(stderr);
    }

    if (!setMode) {
        printValues(values);
        finish(queried ? 0 : 1);
    }

    if (values.size() > 1 || store.attributeParentCount(expression) > 1)
        fail(store, file, ETOOMANY);
    std::vector<char*> value{argv[3]};
    if (!store.setOrCreateVector(expression, value)) fail(store, file, ESAVEVALUE);
    if (!store.saveFile()) fail(store, file, ESAVEFILE);
    finish(0);
}
