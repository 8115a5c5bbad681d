// The one-pass reader: the values a plain child path selects, read while
// the parser runs over the file, with only the selected subtrees built.
// The tree built by loadFile stays the reference; this pass serves a query
// only where its output is that of the tree, byte for byte.
#ifndef TREEVAL_STREAMING_H
#define TREEVAL_STREAMING_H

#include <string>
#include <vector>

// One step of a served path: an unprefixed element name with at most one
// predicate, an attribute equal to a literal or a position among the
// parent's children of that name.
struct StreamStep {
    enum class Predicate { NONE, ATTRIBUTE, POSITION };
    std::string name;
    Predicate predicate = Predicate::NONE;
    std::string key;             // the attribute's name (ATTRIBUTE)
    std::string literal;         // the value it must equal (ATTRIBUTE)
    unsigned long position = 0;  // counting from 1 (POSITION)
};

// "/a/b[@k=\"v\"]/c[2]/@x": element steps from the root, and optionally a
// final attribute.
struct StreamPath {
    std::vector<StreamStep> steps;
    std::string attribute;  // empty when the path ends at an element
};

// Whether the expression is a path of the served form, written exactly so:
// absolute child steps of ASCII names, no blanks, predicates [@k="v"] or
// [@k='v'] with a printable ASCII literal, or [n] with n from 1; at most
// one predicate a step and MAX_STREAM_STEPS steps. Other expressions, which
// may mean the same, are left to the tree.
bool parseStreamPath(const std::string& expression, StreamPath& path);

// As many steps as a document read from a file can be deep.
constexpr std::size_t MAX_STREAM_STEPS = 256;

// Reads the values that path selects from the file, in document order, as
// loadFile followed by the node query would. True when served: values holds
// them, and the library's reports of the parse have just been written where
// the library writes them (they are held back until the parse has ended).
// False when not served, and then nothing was written and values is
// unchanged: the file could not be opened or is not a regular file, does
// not parse, has a document type (defaults and entities need the tree), an
// xml:id attribute, or a run of text longer than the parser accepts in one
// node; and whenever a structured error handler is installed in the
// library, whose reports cannot be held back. The library must have been
// started by a store.
bool streamValues(const std::string& fileName, const StreamPath& path,
                  std::vector<std::string>& values);

#endif
