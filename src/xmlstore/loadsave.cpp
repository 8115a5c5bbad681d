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
Opened openForLoad(const FileLock& lock, const std::string& fileName, UniqueFd& fd,
                   std::string& failure) {
    if (lock.state() == FileLock::State::FILE) {
        fd.reset(dup(lock.file()));
    } else if (lock.state() != FileLock::State::NONE) {
        fd.reset(openat(lock.target().directory.get(), lock.target().base.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    } else {
        fd.reset(open(fileName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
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
    trace(LOG_ERR, "Entity references expand to more than ", MAX_ENTITY_TEXT, " bytes");
    doc.reset();
}

}  // namespace

bool XMLLoaderImpl::loadFile(bool create) {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("loadFile");
    trace(LOG_T, "Loading file ", fileName);
    doc.reset();
    failure.clear();
    UniqueFd fd;
    Opened opened = openForLoad(lock, fileName, fd, failure);
    if (opened == Opened::FILE) {
        doc.reset(parseFile(fd.get(), fileName, failure));
        dropUnbounded(doc, trace, failure);
    } else if (opened == Opened::MISSING && create) {
        trace(LOG_T, "File not found, initialising empty file");
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
    }
    if (!failure.empty()) trace(LOG_ERR, "Could not load ", fileName, ": ", failure);
    return doc != nullptr;
}

bool XMLLoaderImpl::loadArray(const char* buffer, unsigned int size) {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("loadArray");
    trace(LOG_T, "Loading array...");
    doc.reset();
    // The library takes a signed length, which a larger size would turn
    // negative.
    if (size > INT_MAX) return false;
    failure.clear();
    doc.reset(xmlReadMemory(buffer, static_cast<int>(size), nullptr, nullptr, PARSE_OPTIONS));
    dropUnbounded(doc, trace, failure);
    return doc != nullptr;
}

bool XMLLoaderImpl::saveFile() {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("saveFile");
    trace(LOG_T, "Saving file: ", fileName);
    // Besides blank handling this switches indentation on again, should
    // anything in the process have turned it off.
    xmlKeepBlanksDefault(0);
    failure.clear();
    if (!doc) {
        trace(LOG_ERR, "No document to save");
        failure = "no document to save";
        return false;
    }
    // No load accepts a document without a root element.
    if (!xmlDocGetRootElement(doc.get())) {
        trace(LOG_ERR, "No root element to save");
        failure = "the document has no root element";
        return false;
    }
    if (saveDocument(doc.get(), fileName, lock, failure)) return true;
    trace(LOG_ERR, "Could not save file ", fileName, ": ", failure);
    return false;
}

bool XMLLoader::loadFile(bool create) {
    return impl->loadFile(create);
}

bool XMLLoader::loadArray(const char* buffer, unsigned int size) {
    return impl->loadArray(buffer, size);
}

bool XMLLoader::saveFile() const {
    return impl->saveFile();
}
