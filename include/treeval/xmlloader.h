// XMLLoader: one XML document in memory, bound to one file name. It reads
// node values with XPath, stores values at a path (creating what the path
// needs), deletes nodes, and loads and saves the file. Every operation
// reports success as bool and writes its diagnostics through the class
// loggers; nothing is thrown on ordinary failure.
//
// Process-wide effects: the first store to be built initialises libxml2 and
// changes two of its global settings for the whole process: ignorable blank
// text is dropped when documents are parsed (xmlKeepBlanksDefault(0)) and
// formatted output is indented. A host program that parses or saves with
// libxml2 itself while a store lives gets these settings too. When the last
// store goes, libxml2 is cleaned up (xmlCleanupParser): a host program that
// still uses libxml2 afterwards must initialise it again, or keep one store
// alive for as long as it does. While a save writes the document, libxml2's
// generic error function is pointed elsewhere (the save gives its own reason
// for a failed write) and put back; the one-pass get and set hold libxml2's
// reports back in the same way until their parse has ended.
//
// Threads: nothing here is thread-safe. The store count, the loggers and
// libxml2's settings are shared by the whole process: create, use and
// destroy stores from one thread.
#ifndef TREEVAL_XMLLOADER_H
#define TREEVAL_XMLLOADER_H

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <treeval/export.h>
#include <treeval/object.h>
#include <treeval/trace.h>
#include <treeval/xstring.h>

class XMLLoaderImpl;

class TREEVAL_API XMLLoader : public Object {
public:
    // Binds the store to a file name, taken literally; no document yet.
    // A null name throws std::logic_error.
    explicit XMLLoader(const char* fileName);
    explicit XMLLoader(const std::string& fileName);
    XMLLoader();
    // Deep copies: the two stores never share a tree.
    XMLLoader(const XMLLoader& other);
    XMLLoader& operator=(const XMLLoader& other);
    // Moves take the document, the file name and the lock over without
    // copying. The store moved from holds nothing: it may only be destroyed
    // or assigned to.
    XMLLoader(XMLLoader&& other) noexcept;
    XMLLoader& operator=(XMLLoader&& other) noexcept;
    ~XMLLoader() override;

    // Equal when both hold no document, or both serialise to the same bytes.
    bool operator==(const XMLLoader& other) const;

    static Logger* getLogger();

    // Replaces the document by the file's contents; when the file does not
    // exist and create is true, by an empty document (the file is written
    // only by saveFile). True when a document is held afterwards; an
    // existing file that does not parse leaves no document, whatever create.
    bool loadFile(bool create);
    // Replaces the document by one parsed from size bytes at buffer; the
    // file name is unchanged. True when a document is held afterwards.
    bool loadArray(const char* buffer, unsigned int size);
    // Writes the whole document, indented and encoded as UTF-8, to the file.
    // True exactly when the document was written; on false the file is as
    // it was.
    bool saveFile() const;
    // How long lockFile waits for another process to release the file, and
    // what it calls, once, when the wait has lasted a second (a program can
    // tell its user why it is waiting).
    struct LockWait {
        unsigned int limitMilliseconds = 60000;
        std::function<void()> notice;
    };
    // Takes an exclusive lock that serialises the load-modify-save cycles of
    // cooperating processes on this file name, and resolves the name once:
    // loadFile then reads the locked file and saveFile replaces exactly that
    // file (its symbolic links followed at this moment), failing rather
    // than writing anywhere else when the name was changed meanwhile. The
    // lock is kept across saves and held until the store is destroyed; a
    // copy or an assigned store holds none. Calling it again re-checks that
    // the name still leads to the locked file and locks anew when not. True
    // when the lock is held, and also when the file's directory does not
    // exist (nothing can be written there, so the save will fail); false,
    // with a reason, when the lock cannot be taken within wait's limit.
    bool lockFile(const LockWait& wait);
    // The same with the default wait: 60 seconds, no notice.
    bool lockFile();

    // Why the last lockFile, loadFile, saveFile or set failed, as a short
    // phrase ("cannot write: Permission denied"); empty after a success, and
    // when the XML library has reported the failure itself (a document that
    // does not parse).
    const std::string& failureReason() const;

    // Replaces the contents of values by the values of the nodes that the
    // expression selects (the first maxCount of them; 0: all). A text node
    // gives its text; any other node the contents of its children joined by
    // one space. False when the expression cannot be evaluated (values
    // then holds what was gathered before the failure). Instantiated for
    // std::string.
    template <typename T>
    bool getVector(const std::string& expression, std::vector<T>& values,
                   unsigned int maxCount) const;
    // Appends the values of the selected nodes to values.
    bool getVectorImpl(const XString& expression, std::vector<XString>& values,
                       unsigned int maxCount) const;
    // The values getVector would give after loadFile(false), read from the
    // file in one pass that builds only the selected nodes, in memory that
    // does not grow with the file. Served only for plain child paths
    // ("/a/b[@k=\"v\"]/c[2]/@x") over well-formed files without a document
    // type. True when served: values is replaced and the XML library's
    // reports of the parse have been written, as loadFile would write them.
    // False when not served: nothing was written, values is unchanged, and
    // loadFile and getVector give the answer. The store's document, lock and
    // failure reason are left alone either way.
    bool getInOnePass(const std::string& expression, std::vector<std::string>& values) const;

    // What setInOnePass did.
    enum class OnePassSet {
        NOT_SERVED,  // nothing changed or written; the tree gives the answer
        SAVED,       // the file holds the new document
        FAILED,      // the save failed as saveFile would; failureReason says why
    };
    // Stores one value at the path in the file this store has locked, as
    // loadFile(true), setOrCreateVector and saveFile would, but in one pass
    // that writes the new document while it reads the old one, in memory
    // that does not grow with the file. Served only for plain child paths
    // ("/a/b[@k=\"v\"]/c/@x") over well-formed files without a document
    // type, where the path selects exactly one node (an attribute step's
    // element may lack the attribute), or nothing below the root element
    // matches the path's second step and the path is created at the end of
    // the root element; everything else is NOT_SERVED, with the file and
    // the store as they were. The XML library's reports of the parse are
    // written when served, as loadFile would write them.
    OnePassSet setInOnePass(const std::string& expression, const std::string& value);

    // Stores the values at the path so that it then selects one node per
    // value, creating the root element, missing ancestors, an element named
    // by a final equality condition and a final attribute, and removing
    // surplus nodes. Changes only the document in memory. False on any
    // failure, and then the document is as it was. Each value is turned into
    // text by writing it to a std::ostringstream with default formatting:
    // a double keeps six significant digits (1234567.891 becomes
    // "1.23457e+06") and a global locale may group digits; pass strings to
    // store text exactly.
    template <typename T>
    bool setOrCreateVector(const std::string& path, const std::vector<T>& values);
    // As setOrCreateVector; only the values whose flag is true take part.
    bool setOrCreateVectorImpl(const XString& path, const std::vector<XString>& values,
                               const std::vector<bool>& flags);

    // For a path whose last step names an attribute, the number of elements
    // its parent path selects (each would receive one attribute); 0 for any
    // other path. Lets a caller refuse a set that would touch several
    // elements before anything changes.
    unsigned int attributeParentCount(const std::string& path) const;

    // Removes every node the expression selects from the document (in
    // memory). True exactly when it selected one node.
    bool deletePath(const std::string& path);

private:
    friend class XMLLoaderImpl;

    std::unique_ptr<XMLLoaderImpl> impl;
    static Logger logger;
};

template <>
inline bool XMLLoader::getVector(const std::string& expression, std::vector<std::string>& values,
                                 unsigned int maxCount) const {
    std::vector<XString> gathered;
    bool ok = getVectorImpl(XString(expression), gathered, maxCount);
    values.resize(gathered.size());
    for (std::size_t i = 0; i < gathered.size(); ++i)
        values[i] = gathered[i].stringValue("");
    return ok;
}

template <typename T>
bool XMLLoader::setOrCreateVector(const std::string& path, const std::vector<T>& values) {
    std::vector<XString> converted;
    std::vector<bool> flags;
    converted.reserve(values.size());
    for (const T& value : values) {
        std::ostringstream text;
        text << value;
        converted.emplace_back(text.str());
        flags.push_back(true);
    }
    return setOrCreateVectorImpl(XString(path), converted, flags);
}

#endif
