// Fuzz target: a document loaded, one value set at a path, the document
// saved to a file, and the file loaded again. A save that succeeds must
// leave a file that loads and holds the same document (saved again, it
// gives the same bytes) with the same values at the path; a save that fails
// must leave no file. The document,
// path and value all come from the input.
#include <treeval/xmlloader.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

namespace {

// One file in a directory of the run's own, written and removed per input.
std::string& fileName() {
    static std::string name;
    return name;
}

std::string contentOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string untilNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceLibrary();
    static XMLLoader keeper;
    char directory[] = "/tmp/treeval-fuzz-XXXXXX";
    if (!mkdtemp(directory)) fuzzsupport::broken("mkdtemp", __FILE__, __LINE__);
    fileName() = std::string(directory) + "/doc.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = untilNul(input.ConsumeRandomLengthString(64));
    const std::string value = untilNul(input.ConsumeRandomLengthString(32));
    const std::string document = input.ConsumeRemainingBytesAsString();
    // An empty value makes an empty text node, which has no form in a file
    // (it is written as nothing and read back as no node): left out here.
    if (value.empty()) return 0;
    const std::string& file = fileName();
    unlink(file.c_str());

    XMLLoader store(file);
    if (!store.loadArray(document.data(), static_cast<unsigned int>(document.size()))) return 0;
    if (!store.setOrCreateVector(path, std::vector<std::string>{value})) return 0;
    std::vector<std::string> values;
    store.getVector(path, values, 0);
    if (!store.saveFile()) {
        FUZZ_CHECK(access(file.c_str(), F_OK) != 0);
        return 0;
    }

    // The file holds the same document when saving what was loaded from it
    // writes the same bytes again.
    const std::string saved = contentOf(file);
    XMLLoader reloaded(file);
    FUZZ_CHECK(reloaded.loadFile(false));
    std::vector<std::string> again;
    reloaded.getVector(path, again, 0);
    FUZZ_CHECK(again == values);
    FUZZ_CHECK(reloaded.saveFile());
    FUZZ_CHECK(contentOf(file) == saved);
    unlink(file.c_str());
    return 0;
}
