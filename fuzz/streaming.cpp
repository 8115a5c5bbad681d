// Fuzz target: arbitrary bytes as a file, read by the one-pass get and by
// the tree with a path of the served form made from the input. Where the
// pass answers, its values and the library's reports must be the tree's,
// byte for byte; a well-formed document without a document type must be
// answered; and nothing may crash or leak either way.
#include <treeval/xmlloader.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <fstream>
#include <string>
#include <vector>


#include "onepass.h"
#include "streaming.h"
#include "support.h"


extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startOnePassTarget("streaming");
    // Keeps the library started for the whole run.
    static XMLLoader keeper;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string expression = pathFrom(input);
    StreamPath path;
    if (!parseStreamPath(expression, path)) return 0;
    const std::string document = input.ConsumeRemainingBytesAsString();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document;

    reports.clear();
    XMLLoader tree(file);
    std::vector<std::string> treeValues;
    const bool treeAnswered = tree.loadFile(false) && tree.getVector(expression, treeValues, 0);
    const std::string treeReports = reports;

    reports.clear();
    std::vector<std::string> passValues;
    const bool served = XMLLoader(file).getInOnePass(expression, passValues);
    if (!served) {
        FUZZ_CHECK(reports.empty());
        // Wide encodings hide the markup from this check.
        FUZZ_CHECK(!treeAnswered || document.find("<!DOCTYPE") != std::string::npos ||
                   document.find("xml:id") != std::string::npos ||
                   document.find('\0') != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(treeAnswered);
    FUZZ_CHECK(passValues == treeValues);
    FUZZ_CHECK(reports == treeReports);
    return 0;
}
