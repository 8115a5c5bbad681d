// Documents and paths for comparing the one-pass reader and writer with
// the tree: fixtures that reach each place where they could part, paths
// read off a document's text, and documents of random shape.
#ifndef TREEVAL_TEST_STREAMCASES_H
#define TREEVAL_TEST_STREAMCASES_H

#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Candidate paths read off the document's text: for each start tag (up to
// a limit), the chain of names with positions, with an attribute predicate
// taken from its own attributes, and with each of its attributes at the end.
std::vector<std::string> pathsFrom(const std::string& xml, std::size_t limit = 60) {
    // Group 1 is the slash of an end tag, group 2 the name, group 3 the rest up to the bracket,
    // and group 4 the slash of an empty-element tag. Comments, processing instructions and
    // declarations never match, since a name must start with a letter or underscore. A prefixed
    // name such as p:b yields only p, with :b falling into group 3.
    static const std::regex tag(R"(<(/?)([A-Za-z_][\w.-]*)([^<>]*?)(/?)>)");
    // Only double-quoted values of printable ASCII without a double quote match, so single-quoted
    // values and values with tabs, line ends or other bytes give no paths. For p:k the search
    // matches from k, after the colon.
    static const std::regex attribute(R"re(([A-Za-z_][\w.-]*)\s*=\s*"([ -!#-~]*)")re");
    // One entry per open element, counting the children of each name seen so far, which gives the
    // next child its position.
    struct Open {
        std::string name;
        std::vector<std::pair<std::string, int>> counts;
    };
    // The unnamed first entry stands for the document level, so top-level elements are counted
    // too; the size check below never pops it.
    std::vector<Open> open{{"", {}}};
    std::vector<std::string> chain;
    std::set<std::string> paths;
    // The limit is checked before each tag, and one tag adds two paths plus two per matched
    // attribute, so the result can pass it: with limit 10 and nine paths so far, a tag with one
    // attribute ends with 13.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag);
         it != std::sregex_iterator() && paths.size() < limit; ++it) {
        const std::smatch& m = *it;
        // An end tag closes the innermost level whatever its name; a surplus end tag at document
        // level is skipped.
        if (m[1] == "/") {
            if (open.size() > 1) open.pop_back(), chain.pop_back();
            continue;
        }
        const std::string name = m[2];
        // For the third b under one parent the entry reads 2 and is raised to 3; a first b adds an
        // entry starting at 1.
        int position = 1;
        for (auto& count : open.back().counts)
            if (count.first == name) position = ++count.second;
        if (position == 1) open.back().counts.push_back({name, 1});
        std::string base;
        for (const std::string& step : chain)
            base += step;
        paths.insert(base + "/" + name);
        paths.insert(base + "/" + name + "[" + std::to_string(position) + "]");
        const std::string attributes = m[3];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            // The value goes into the predicate as written, so references such as &amp; stay
            // unexpanded.
            paths.insert(base + "/" + name + "[@" + (*a)[1].str() + "=\"" + (*a)[2].str() + "\"]");
            paths.insert(base + "/" + name + "/@" + (*a)[1].str());
        }
        if (m[4] != "/") {
            open.push_back({name, {}});
            chain.push_back("/" + name);
        }
    }
    return {paths.begin(), paths.end()};
}

// Documents that reach each place where the tree and a pass could part.
const char* const FIXTURES[] = {
    "<a>1</a>",
    "<a/>",
    "<a><b>1</b><b>2<c>3</c></b><b/></a>",
    "<?xml version=\"1.0\"?>\n<!--c--><?pi x?><a><b> </b><b>  x  </b><b>\n</b></a><!--t-->",
    "<a><b>big</b> <i>world</i></a>",
    "<a><b><c>1</c>  <c>2</c>\n</b><b xml:space=\"preserve\"> <c>3</c> </b></a>",
    "<a><b>x &amp; y &#38; &lt;&#x41;</b><b k=\"a&#38;b\" x=\"&lt;&amp;&quot;\">2</b></a>",
    "<a><b><![CDATA[<x>]]>t<![CDATA[]]><!--c-->u<?p d?></b></a>",
    "<a><b k=\"1\">1</b><b k=\"2\">2</b><b k=\"1\">3</b><b>4</b></a>",
    "<a xmlns=\"urn:d\"><b>1</b></a>",
    "<a><b xmlns=\"urn:d\">1</b><b>2</b><b xmlns=\"\">3</b></a>",
    "<a xmlns:p=\"urn:p\"><p:b>1</p:b><b p:k=\"1\" k=\"2\">2<p:c>3</p:c></b></a>",
    "<a><x:b>1</x:b><b x:k=\"1\">2</b></a>",
    "<a><b>1</b><x:y/><b x:z=\"1\">2</b></a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b k=\"\xe9\">caf\xe9</b></a>",
    "\xef\xbb\xbf<a><b>bom</b></a>",
    "<a>\r\n<b>x\r\ny</b>\r\n</a>",
    "<a><b>1</b></a><!--after-->\n",
    "<!DOCTYPE a [<!ATTLIST b k CDATA \"d\"><!ENTITY e \"E\">]><a><b>&e;</b></a>",
    "<a><b xml:id=\"i1\">1</b><b xml:id=\"1\">2</b></a>",
    "<a><b>1</b><b>2</a>",
    "<a><b>1</b>",
    "<a><b>1</b></a><a/>",
    "",
    "not xml",
    "<a><b k='1' k='2'>1</b></a>",
    "<?xml version=\"2.0\"?><a><b>1</b></a>",
    "<?xml version=\"1.0\" encoding=\"bogus\"?><a/>",
    "<a><b>\xff</b></a>",
    "<a><b>1</b>&undeclared;</a>",
    "<a xmlns:p=\"foo bar\"><b>1</b></a>",
    "<a><b a=\"1\" b=\"2\" c=\"3\">t</b><b c=\"3\"/></a>",
};

// A document of random shape over a few names: attributes, text with
// references, blanks, CDATA, comments, processing instructions, namespaces
// and xml:space, in any mixture.
class DocumentMaker {
public:
    // Documents and paths draw on one seeded engine, so a seed repeats its output only when
    // document and path are called in the same order.
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    std::string document() {
        std::string xml;
        if (pick(3) == 0) xml += "<?xml version=\"1.0\"?>\n";
        if (pick(6) == 0) xml += "<!--lead-->";
        if (pick(25) == 0) xml += "<!DOCTYPE a [<!ATTLIST b k CDATA \"1\">]>";
        element(xml, 0);
        if (pick(5) == 0) xml += "\n<?tail x?>\n";
        // One document in eight is cut to a random shorter length, and one in twelve has a byte
        // replaced, giving ill-formed input.
        if (pick(8) == 0 && !xml.empty()) xml.resize(pick(static_cast<int>(xml.size())));
        if (pick(12) == 0 && !xml.empty())
            xml[pick(static_cast<int>(xml.size()))] = "<>&\"x\xff"[pick(6)];
        return xml;
    }

    // One to four steps over a, b and c. The two empty predicates make a plain step twice as
    // likely as any other predicate, and one path in three ends with an attribute step.
    std::string path() {
        static const char* const predicates[] = {
            "", "", "[1]", "[2]", "[3]", "[@k=\"1\"]", "[@k=\"a&b\"]", "[@id=\"2\"]", "[@k=\"\"]"};
        std::string text;
        for (int steps = 1 + pick(4); steps > 0; --steps)
            text += std::string("/") + "abc"[pick(3)] + predicates[pick(9)];
        if (pick(3) == 0) text += std::string("/@") + (pick(2) ? "k" : "id");
        return text;
    }

private:
    // n must be positive; document checks for an empty string before its two size-based picks.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // Below depth 4 an element gets up to five children of seven kinds; from depth 4, at most one
    // child, so nesting ends quickly while element children stay possible.
    void element(std::string& xml, int depth) {
        static const char* const values[] = {"1", "2", "a&amp;b", "a&#38;b", "", " 1 ", "&lt;"};
        static const char* const texts[] = {"t", " ", "  \n  ", "x&amp;y", "&#65;", "1", "\r\n"};
        std::string name(1, "abc"[pick(3)]);
        // A prefixed name always gets its xmlns:p declaration below, since the plain names never
        // start with p.
        if (pick(15) == 0) name = "p:" + name;
        xml += "<" + name;
        if (name[0] == 'p' || pick(12) == 0) xml += " xmlns:p=\"urn:p\"";
        if (pick(15) == 0) xml += " xmlns=\"urn:d\"";
        if (pick(3) == 0) xml += std::string(" k=\"") + values[pick(7)] + "\"";
        if (pick(4) == 0) xml += std::string(" id=\"") + values[pick(7)] + "\"";
        // Binds p, on the element carrying p:k, to a namespace other than urn:p.
        if (pick(10) == 0) xml += " p:k=\"1\" xmlns:p=\"urn:q\"";
        if (pick(12) == 0) xml += " xml:space=\"preserve\"";
        if (pick(60) == 0) xml += " xml:id=\"x\"";
        // The root, at depth 0, is never self-closing.
        if (pick(5) == 0 && depth > 0) {
            xml += "/>";
            return;
        }
        xml += ">";
        for (int children = pick(depth < 4 ? 6 : 2); children > 0; --children) {
            switch (pick(depth < 4 ? 7 : 4)) {
                case 0:
                    xml += texts[pick(7)];
                    break;
                case 1:
                    xml += "<![CDATA[" + std::string(pick(2) ? "c" : "") + "]]>";
                    break;
                case 2:
                    xml += pick(2) ? "<!--m-->" : "<?q r?>";
                    break;
                default:
                    element(xml, depth + 1);
            }
        }
        xml += "</" + name + ">";
    }

    std::mt19937 random_;
};

}  // namespace

#endif
