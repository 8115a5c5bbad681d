// Fuzz target: arbitrary bytes as a file, read by the one-pass get and by
// the tree with a path of the served form made from the input. Where the
// pass answers, its values and the library's reports must be the tree's,
// byte for byte; a well-formed document without a document type must be
// answered; and nothing may crash or leak either way.
#include <treeval/xmlloader.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <libxml/xmlerror.h>
#include <unistd.h>

#include "streaming.h"
#include "support.h"

namespace {

std::string reports;

// The scratch file the document is written to, removed at exit.
struct ScratchFile {
    std::string name;
    ~ScratchFile() {
        if (!name.empty()) unlink(name.c_str());
    }
} scratch;
const std::string& file = scratch.name;

// The library's reports are collected instead of printed, so that the two
// ways of reading can be compared.
void collect(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[4096];
    const int size = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (size > 0) reports.append(text, std::min<std::size_t>(size, sizeof text - 1));
}

// A path of the served form, mostly over the names the documents use.
std::string pathFrom(FuzzedDataProvider& input) {
    static const char* const names[] = {"a", "b", "c", "config", "item", "name"};
    auto name = [&input] {
        return input.ConsumeBool() ? std::string(names[input.ConsumeIntegralInRange(0, 5)])
                                   : input.ConsumeRandomLengthString(8);
    };
    std::string path;
    for (int steps = input.ConsumeIntegralInRange(1, 4); steps > 0; --steps) {
        path += "/" + name();
        switch (input.ConsumeIntegralInRange(0, 3)) {
            case 1:
                path += "[" + std::to_string(input.ConsumeIntegralInRange(1, 4)) + "]";
                break;
            case 2:
                path += "[@" + name() + "=\"" + input.ConsumeRandomLengthString(8) + "\"]";
                break;
            default:
                break;
        }
    }
    if (input.ConsumeBool()) path += "/@" + name();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, collect);
    char name[] = "/tmp/treeval-fuzz-streaming-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    scratch.name = name;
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
