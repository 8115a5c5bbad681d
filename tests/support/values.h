// The values shared by the set engine's tests and the command's: those XML
// 1.0 cannot hold, which every set refuses, and those that must come back
// from a get exactly as they were set. One list each, so the engine and
// the command are held to the same cases.
#ifndef TREEVAL_TEST_VALUES_H
#define TREEVAL_TEST_VALUES_H

#include <string>
#include <vector>

// Invalid UTF-8 (a lone Latin-1 byte, an overlong form, a surrogate, a code
// point above U+10FFFF, a cut sequence), control characters, and the
// non-character at the end of the basic plane.
inline const std::vector<std::string>& unholdableValues() {
    static const std::vector<std::string> values = {
        "a\x01"
        "b",
        "\x1f",
        "\x1b[0m",
        "\x7f\x08",
        "caf\xe9",
        "\xff",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xef\xbf\xbe",
        "\xf4\x90\x80\x80",
        "ok\xe2\x82",
    };
    return values;
}

// Markup characters, entity-like text, quotes, a CDATA end, characters
// beyond ASCII, tabs, line ends, blank and surrounding space, and nothing.
inline const std::vector<std::string>& roundTripValues() {
    static const std::vector<std::string> values = {
        "plain",
        "AT&T",
        "&amp;",
        "&lt;b&gt; &#65; &unknown;",
        "a & b;",
        "&#65;",
        "<b>bold</b>",
        "<a>\"'</a>",
        "\"double\" 'single'",
        "]]>",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8d",
        "tab\there",
        "line one\nline two",
        "cr\rlf\r\n",
        "  leading and trailing  ",
        " ",
        "\n",
        "",
    };
    return values;
}

#endif
