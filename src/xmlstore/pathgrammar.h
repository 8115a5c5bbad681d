// The path grammar: how the store takes a path apart. splitPath and
// splitCondition are members of the implementation class (pathgrammar.cpp
// defines them too); the helpers below serve the set engine, node creation
// and evaluation. Plain text scanners: evaluating XPath is evaluation's job.
#ifndef TREEVAL_PATHGRAMMAR_H
#define TREEVAL_PATHGRAMMAR_H

#include <cstddef>
#include <vector>

#include <treeval/xstring.h>

// Whether a last step (or a condition's key) names an attribute: it begins
// with "@". A blank or empty step never does.
bool isAttributeStep(const XString& step);

// Whether a condition's key stands for the element's own text ("." or
// "text()"), which a new element takes as its content.
bool isTextKey(const XString& key);
// Whether a path ends in an equality condition on the element's text
// ("item[.='x']", "item[text()='x']"). Quiet: it writes no message.
bool endsInTextCondition(const XString& path);

// The element names of a path made only of child steps from the root
// ("/config/a/b"); empty for any other path.
std::vector<XString> childSteps(const XString& path);
// The path of the first count of those steps ("/config/a" for two).
XString stepsPath(const std::vector<XString>& steps, std::size_t count);

// Whether the library would evaluate the expression by streaming over the
// whole document: a plain child path (no predicate, function, attribute or
// descendant step) that its pattern compiler takes as streamable.
bool isStreamedChildPath(const XString& expression);

#endif
