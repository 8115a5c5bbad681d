// Loading the document from its file or from memory, and saving it back.
// The file is opened here by its exact name and parsed from the descriptor;
// how the file is replaced lives in atomicsave.cpp, the lock in filelock.cpp.
#include <treeval/xmlloader.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <libxml/parser.h>

#include "atomicsave.h"
#include "entitybound.h"
#include "parseoptions.h"
#include "posixfile.h"
#include "xmlloaderimpl.h"
#include "xmlptr.h"

namespace {

struct ParserFree {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

// A load of the whole file, or none.
xmlDoc* parseWholeFile(int fd, const std::string& name, std::string& failure) {
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
    if (!parser) return nullptr;
    XmlDocPtr doc(xmlCtxtReadFd(parser.get(), fd, name.c_str(), nullptr, PARSE_OPTIONS));
    if (doc && !readToTheEnd(parser.get())) {
        failure = "a NUL byte ends the document before the end of the file";
        return nullptr;
    }
    return doc.release();
}

// The library's own file opening would take the name as a URI ("-" is
// standard input, "%41" an "A", "file://" a scheme) and would silently
// expand compressed files, so the file is opened here and parsed from the
// descriptor. Only regular files are read: a FIFO or a device could block
// or never end. The name still labels the library's messages.
xmlDoc* parseFile(int fd, const std::string& name, std::string& failure) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        failure = std::string("cannot read: ") + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = "not a regular file";
        return nullptr;
    }
    // The locked descriptor may have been read before (an earlier load).
    lseek(fd, 0, SEEK_SET);
    return parseWholeFile(fd, name, failure);
}

// Opens the file to load: the file the lock holds, or the name as given.
// A file is missing only when the system says so (ENOENT, or ENOTDIR for a
// directory part that is a file); any other failure is a failed load, not a
// reason to start from an empty document.
enum class Opened { FILE, MISSING, FAILED };
Opened openForLoad(const XMLLoaderImpl& impl, UniqueFd& fd, std::string& failure) {
    const FileLock& lock = impl.lock;
    if (lock.state() == FileLock::State::FILE) {
        fd.reset(dup(lock.file()));
    } else if (lock.state() != FileLock::State::NONE) {
        fd.reset(openat(lock.target().directory.get(), lock.target().base.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    } else {
        fd.reset(open(impl.fileName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    }
    if (fd.valid()) return Opened::FILE;
    if (errno == ENOENT || errno == ENOTDIR) return Opened::MISSING;
    failure = std::string("cannot open: ") + std::strerror(errno);
    return Opened::FAILED;
}

// Drops a parsed document whose entity references exceed the bound.
void dropUnbounded(XmlDocPtr& doc, const Logger::Functor<Logger::Id>& trace, std::string& failure) {
    if (!doc || entityTextWithinBound(doc.get())) return;
    failure = "entity references expand to more than " + std::to_string(MAX_ENTITY_TEXT) + " bytes";
    trace(LOG_ERR,
          "Entity references expand to more than " + std::to_string(MAX_ENTITY_TEXT) + " bytes");
    doc.reset();
}

}  // namespace

bool XMLLoader::loadFile(bool create) {
    auto trace = logger.getFunctor<Logger::Id>("loadFile");
    trace(LOG_T, "Loading file " + impl->fileName);
    impl->doc.reset();
    impl->failure.clear();
    UniqueFd fd;
    Opened opened = openForLoad(*impl, fd, impl->failure);
    if (opened == Opened::FILE) {
        impl->doc.reset(parseFile(fd.get(), impl->fileName, impl->failure));
        dropUnbounded(impl->doc, trace, impl->failure);
    } else if (opened == Opened::MISSING && create) {
        trace(LOG_T, "File not found, initialising empty file");
        impl->doc.reset(xmlNewDoc(BAD_CAST "1.0"));
    }
    if (!impl->failure.empty())
        trace(LOG_ERR, "Could not load " + impl->fileName + ": " + impl->failure);
    return impl->doc != nullptr;
}

bool XMLLoader::loadArray(const char* buffer, unsigned int size) {
    auto trace = logger.getFunctor<Logger::Id>("loadArray");
    trace(LOG_T, "Loading array...");
    impl->doc.reset();
    // The library takes a signed length, which a larger size would turn
    // negative.
    if (size > INT_MAX) return false;
    impl->failure.clear();
    impl->doc.reset(xmlReadMemory(buffer, static_cast<int>(size), nullptr, nullptr, PARSE_OPTIONS));
    dropUnbounded(impl->doc, trace, impl->failure);
    return impl->doc != nullptr;
}

bool XMLLoader::saveFile() const {
    auto trace = logger.getFunctor<Logger::Id>("saveFile");
    trace(LOG_T, "Saving file: " + impl->fileName);
    // Besides blank handling this switches indentation on again, should
    // anything in the process have turned it off.
    xmlKeepBlanksDefault(0);
    impl->failure.clear();
    if (!impl->doc) {
        trace(LOG_ERR, "No document to save");
        impl->failure = "no document to save";
        return false;
    }
    // No load accepts a document without a root element.
    if (!xmlDocGetRootElement(impl->doc.get())) {
        trace(LOG_ERR, "No root element to save");
        impl->failure = "the document has no root element";
        return false;
    }
    if (saveDocument(impl->doc.get(), impl->fileName, impl->lock, impl->failure)) return true;
    trace(LOG_ERR, "Could not save file " + impl->fileName + ": " + impl->failure);
    return false;
}
