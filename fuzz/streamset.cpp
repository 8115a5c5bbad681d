// Fuzz target: arbitrary bytes as a file, set by the one-pass writer and by
// the tree (load, set, save, as the command takes it) with a path of the
// served form and a value made from the input. Where the pass serves the
// set, the file's bytes, the library's reports and the outcome must be the
// tree's; where it does not, it must have written nothing and changed
// nothing; and nothing may crash or leak either way.
#include <treeval/xmlloader.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "onepass.h"
#include "streaming.h"
#include "support.h"

namespace {

enum class Ending { SAVED, NOT_FOUND, TOO_MANY, NOT_SET, NOT_SAVED, NOT_SERVED };

std::string contents() {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeDocument(const std::string& document) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document;
}

Ending setViaTree(const std::string& expression, const std::string& value) {
    XMLLoader store(file);
    if (!store.lockFile() || !store.loadFile(true)) return Ending::NOT_FOUND;
    std::vector<std::string> found;
    store.getVector(expression, found, 0);
    if (found.size() > 1 || store.attributeParentCount(expression) > 1) return Ending::TOO_MANY;
    if (!store.setOrCreateVector(expression, std::vector<std::string>{value}))
        return Ending::NOT_SET;
    return store.saveFile() ? Ending::SAVED : Ending::NOT_SAVED;
}

Ending setInOnePass(const std::string& expression, const std::string& value) {
    XMLLoader store(file);
    if (!store.lockFile()) return Ending::NOT_FOUND;
    switch (store.setInOnePass(expression, value)) {
        case XMLLoader::OnePassSet::SAVED: return Ending::SAVED;
        case XMLLoader::OnePassSet::FAILED: return Ending::NOT_SAVED;
        default: return Ending::NOT_SERVED;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startOnePassTarget("streamset");
    // Keeps the library started for the whole run.
    static XMLLoader keeper;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string expression = pathFrom(input);
    StreamPath path;
    if (!parseStreamPath(expression, path)) return 0;
    const std::string value = input.ConsumeRandomLengthString(12);
    const std::string document = input.ConsumeRemainingBytesAsString();

    writeDocument(document);
    reports.clear();
    const Ending pass = setInOnePass(expression, value);
    const std::string passReports = reports, passBytes = contents();
    if (pass == Ending::NOT_SERVED) {
        FUZZ_CHECK(passReports.empty());
        FUZZ_CHECK(passBytes == document);
        return 0;
    }
    writeDocument(document);
    reports.clear();
    const Ending tree = setViaTree(expression, value);
    if (pass != tree || passBytes != contents() || passReports != reports)
        std::fprintf(stderr, "set %s to \"%s\": one pass %d, tree %d\n--- one pass:\n%s\n%s--- tree:\n%s\n%s",
                     expression.c_str(), value.c_str(), static_cast<int>(pass),
                     static_cast<int>(tree), passBytes.c_str(), passReports.c_str(),
                     contents().c_str(), reports.c_str());
    FUZZ_CHECK(pass == tree);
    FUZZ_CHECK(passBytes == contents());
    FUZZ_CHECK(passReports == reports);
    return 0;
}
