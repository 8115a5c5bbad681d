// Evaluation: counting the nodes an expression selects, and handing an
// evaluation's context and result over to the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "capture.h"
#include "store.h"
#include "xmlloaderimpl.h"

namespace {

// Fixture holding a parsed document whose root r has three i children.
class CountNodes : public ::testing::Test {
protected:
    CountNodes() {
        impl.adoptDocument(
            xmlReadMemory("<r><i/><i/><i/></r>", 20, nullptr, nullptr, XML_PARSE_NOBLANKS));
    }
    XMLLoaderImpl impl;
};

// Only node-set results are counted: count() yields a number, so it reports 0, as does the
// unparsable "/r/i[", the only case that also logs an error line.
TEST_F(CountNodes, CountsNodeSetsOnly) {
    struct Case {
        const char* expression;
        unsigned int count;
        bool errorLogged;
    } cases[] = {
        {"/r/i", 3, false},        {"/r", 1, false},   {"/r/none", 0, false},
        {"count(/r/i)", 0, false}, {"/r/i[", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Error-level logging stays on for each case, so a failed evaluation's message reaches the
        // captured standard output.
        TraceLevel levels(LOG_ERR);
        unsigned int count = 0;
        std::string out = captureStdout([&] { count = impl.countNodes(XString(c.expression)); });
        EXPECT_EQ(count, c.count);
        std::vector<std::string> expected;
        if (c.errorLogged)
            expected.push_back(std::string("   ERR| Failed to evaluate expression ") +
                               c.expression);
        EXPECT_EQ(logLines(out), expected);
    }
}

// Both out-pointers are filled on success; the test frees the result object itself but keeps the
// context, which the next call is handed.
TEST_F(CountNodes, EvaluationHandsOverContextAndResult) {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ASSERT_TRUE(impl.evalToContextAndObj(XString("/r/i"), context, object));
    ASSERT_NE(context, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->nodesetval->nodeNr, 3);
    xmlXPathFreeObject(object);

    // A context handed in is reused; on failure it is freed and cleared.
    EXPECT_FALSE(impl.evalToContextAndObj(XString("]["), context, object));
    // A failed evaluation leaves the caller nothing to free: both pointers come back null.
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
