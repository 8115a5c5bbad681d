// Small namespaced documents shaped like the files users keep them in: a
// build descriptor with a default namespace, a web application descriptor,
// a schema with a prefix on its root, a root with a prefix and no default
// namespace, a document declaring the prefix "_" itself, default namespaces
// redeclared deeper, and attributes in namespaces. Each is written in the
// indented layout the store saves, so a saved file differs from it only
// where a set changed something.
#ifndef TREEVAL_TEST_NAMESPACED_H
#define TREEVAL_TEST_NAMESPACED_H

namespace namespaced {

const char* const POM =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<project xmlns=\"http://maven.apache.org/POM/4.0.0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 "
    "https://maven.apache.org/xsd/maven-4.0.0.xsd\">\n"
    "  <modelVersion>4.0.0</modelVersion>\n"
    "  <groupId>org.example</groupId>\n"
    "  <artifactId>demo</artifactId>\n"
    "  <version>3.12.0</version>\n"
    "  <dependencies>\n"
    "    <dependency>\n"
    "      <groupId>junit</groupId>\n"
    "      <artifactId>junit</artifactId>\n"
    "      <version>4.13.2</version>\n"
    "    </dependency>\n"
    "  </dependencies>\n"
    "</project>\n";

const char* const WEB_XML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<web-app xmlns=\"https://jakarta.ee/xml/ns/jakartaee\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"https://jakarta.ee/xml/ns/jakartaee "
    "https://jakarta.ee/xml/ns/jakartaee/web-app_5_0.xsd\" version=\"5.0\">\n"
    "  <display-name>Demo</display-name>\n"
    "  <servlet>\n"
    "    <servlet-name>default</servlet-name>\n"
    "    <servlet-class>org.example.DefaultServlet</servlet-class>\n"
    "  </servlet>\n"
    "  <session-config>\n"
    "    <session-timeout>30</session-timeout>\n"
    "  </session-config>\n"
    "</web-app>\n";

const char* const XSD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "targetNamespace=\"urn:example:table\" elementFormDefault=\"qualified\">\n"
    "  <xsd:element name=\"table\" type=\"xsd:string\"/>\n"
    "  <xsd:element name=\"row\" type=\"xsd:int\"/>\n"
    "</xsd:schema>\n";

// A root with a prefix and no default namespace anywhere.
const char* const PREFIXED =
    "<?xml version=\"1.0\"?>\n"
    "<x:conf xmlns:x=\"urn:x\">\n"
    "  <x:a>1</x:a>\n"
    "</x:conf>\n";

// Declares "_" itself, beside a default namespace: its own "_" wins.
const char* const OWN_UNDERSCORE =
    "<?xml version=\"1.0\"?>\n"
    "<root xmlns=\"urn:default\" xmlns:_=\"urn:underscore\">\n"
    "  <_:item>underscore</_:item>\n"
    "  <item>default</item>\n"
    "</root>\n";

// The root's default namespace, redeclared to another one deeper.
const char* const REDECLARED =
    "<?xml version=\"1.0\"?>\n"
    "<config xmlns=\"urn:outer\">\n"
    "  <name>outer</name>\n"
    "  <plugin xmlns=\"urn:inner\">\n"
    "    <name>inner</name>\n"
    "  </plugin>\n"
    "</config>\n";

// No default namespace on the root: "_" takes the first one declared.
const char* const DEEP_DEFAULT =
    "<?xml version=\"1.0\"?>\n"
    "<doc>\n"
    "  <title>plain</title>\n"
    "  <section xmlns=\"urn:s\">\n"
    "    <title>in s</title>\n"
    "  </section>\n"
    "  <section xmlns=\"urn:t\">\n"
    "    <title>in t</title>\n"
    "  </section>\n"
    "</doc>\n";

// One prefix declared twice for different namespaces: the first
// declaration in document order binds it.
const char* const TWO_BINDINGS =
    "<?xml version=\"1.0\"?>\n"
    "<a>\n"
    "  <b xmlns:p=\"urn:1\">\n"
    "    <p:x>one</p:x>\n"
    "  </b>\n"
    "  <c xmlns:p=\"urn:2\">\n"
    "    <p:x>two</p:x>\n"
    "  </c>\n"
    "</a>\n";

// Attributes in namespaces, on elements in the default namespace.
const char* const SVG =
    "<?xml version=\"1.0\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\">\n"
    "  <use xlink:href=\"#dot\" x=\"1\"/>\n"
    "</svg>\n";

}  // namespace namespaced

#endif
