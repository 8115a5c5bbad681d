// Documents that tests of several units build: deep nesting and a large
// flat document. One definition each, so the units test the same shapes.
#ifndef TREEVAL_TEST_DOCUMENTS_H
#define TREEVAL_TEST_DOCUMENTS_H

#include <cstddef>
#include <string>

inline std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// depth elements named name, one inside the other, around inner.
inline std::string nested(std::size_t depth, const std::string& inner = "v",
                          const std::string& name = "a") {
    return repeated("<" + name + ">", depth) + inner + repeated("</" + name + ">", depth);
}

// A config root holding items numbered from 0, each with an id and a text,
// then tail.
inline std::string largeDocument(std::size_t items, const std::string& tail = "") {
    std::string xml = "<config>";
    for (std::size_t i = 0; i < items; ++i)
        xml +=
            "<item id=\"" + std::to_string(i) + "\">value number " + std::to_string(i) + "</item>";
    return xml + tail + "</config>";
}

#endif
