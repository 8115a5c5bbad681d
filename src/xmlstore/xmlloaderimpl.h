// The implementation class of the document store: it owns the document and
// the file name. Its members are grouped by the source file that defines them.
#ifndef TREEVAL_XMLLOADERIMPL_H
#define TREEVAL_XMLLOADERIMPL_H

#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <treeval/object.h>
#include <treeval/trace.h>
#include <treeval/xmlloader.h>
#include <treeval/xstring.h>

#include "filelock.h"
#include "treeedits.h"
#include "xmlptr.h"

// The facade's operations forward here one to one and trace through the
// facade's logger (XMLLoader::logger), where a program sets their levels.
// The state is private: the set engine and node creation reach it through
// the operations below.
class XMLLoaderImpl : public Object {
public:
    // lifecycle.cpp: construction, copies, equality and the library's
    // reference-counted start-up and clean-up.
    explicit XMLLoaderImpl(const char* fileName);
    XMLLoaderImpl();
    XMLLoaderImpl(const XMLLoaderImpl& other);
    XMLLoaderImpl& operator=(const XMLLoaderImpl& other);
    ~XMLLoaderImpl() override;
    bool operator==(const XMLLoaderImpl& other) const;
    static void start();
    static void stop();
    // Why the last load, lock, save or set failed (xmlloader.h).
    const std::string& failureReason() const;
    // The document, null when there is none; the store keeps owning it.
    xmlDoc* document() const;
    // Replaces the document by one parsed elsewhere, which the store takes
    // over (null: no document).
    void adoptDocument(xmlDoc* parsed);

    // loadsave.cpp
    bool loadFile(bool create);
    bool loadArray(const char* buffer, unsigned int size);
    bool saveFile();

    // filelock.cpp
    bool lockFile(const XMLLoader::LockWait& wait);

    // evaluation.cpp: every evaluation runs in a fresh XPath context unless
    // the caller passes one. On true the caller owns and frees both context
    // and result object; on false nothing is left to free (a context passed
    // in has been freed and set to null).
    bool evalToContextAndObj(const XString& expression, xmlXPathContextPtr& context,
                             xmlXPathObjectPtr& object) const;
    // The same, with the results held by their owners.
    bool evaluate(const XString& expression, Evaluation& evaluation) const;
    // Nodes in the node-set the expression gives; 0 when it fails or gives
    // no node-set.
    unsigned int countNodes(const XString& expression) const;
    // Whether an evaluation or a count would write trace lines; while they
    // would not, an evaluation of an unchanged tree may be reused.
    static bool tracesEvaluations();
    // countNodes for a caller that evaluates the same expression next: while
    // evaluations write no trace, the evaluation that counted is left in
    // evaluation for it to reuse (on an unchanged tree); otherwise
    // evaluation is left empty.
    unsigned int countForReuse(const XString& expression, Evaluation& evaluation) const;

    // query.cpp
    bool getVector(const XString& expression, std::vector<XString>& values,
                   unsigned int maxCount) const;
    // The value of one node: a text node's text, else its children's
    // contents joined by one space.
    static XString nodeValue(xmlNode* node);
    // nodeValue of an element or attribute, as a standard string.
    static std::string childrenValue(xmlNode* node);

    // pathgrammar.cpp
    static bool splitPath(const XString& path, XString& parent, XString& last);
    static bool splitCondition(const XString& path, XString& name, XString& key, XString& value);

    // nodecreation.cpp
    bool createNode(const XString& path);

    // setengine.cpp
    bool setOrCreateVector(const XString& path, const std::vector<XString>& values,
                           const std::vector<bool>& flags);
    // The engine itself. With setFound false the nodes the path already
    // selects keep their content: only their number is brought to the
    // number of values (used for the parents of an attribute step).
    // knownParents, when given, may hold the parent path's nodes, which the
    // call then takes instead of evaluating the parent path again.
    bool storeValues(const XString& path, const std::vector<XString>& values,
                     const std::vector<bool>& flags, bool setFound,
                     KnownNodes* knownParents = nullptr);
    // Gives a set's reason for failing: writes it through trace at level
    // ERR and keeps it as the store's failure. Returns false.
    bool refuse(const Logger::Functor<Logger::Id>& trace, const std::string& reason);
    // Every change the engine and node creation make to the tree; a failed
    // set-or-create takes them all back.
    TreeEdits& treeEdits();
    unsigned int attributeParentCount(const XString& path) const;

    // deletion.cpp
    bool deletePath(const XString& path);

    // streaming.cpp and streamset.cpp: the one-pass get and set (xmlloader.h).
    bool getInOnePass(const std::string& expression, std::vector<std::string>& values) const;
    XMLLoader::OnePassSet setInOnePass(const std::string& expression, const std::string& value);

    // loggers.cpp
    static Logger logger;

private:

    static unsigned int references;
    std::string fileName;
    XmlDocPtr doc;
    // The lock on the file and the file it was taken on (filelock.cpp).
    FileLock lock;
    std::string failure;
    // How deep the engine has recursed: one level per missing ancestor.
    int engineDepth = 0;
    TreeEdits edits;
};

#endif
