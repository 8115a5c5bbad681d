// What the one-pass fuzz targets share: the library's reports collected
// instead of printed, so that two ways of reading can be compared, a
// scratch file for the document, and paths of the served form.
#ifndef TREEVAL_FUZZ_ONEPASS_H
#define TREEVAL_FUZZ_ONEPASS_H

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <libxml/xmlerror.h>

#include "streamparse.h"

namespace {

std::string reports;

// The scratch file the document is written to, removed at exit; in memory
// where the system offers it, since sets sync what they write.
struct ScratchFile {
    std::string name;
    ~ScratchFile() {
        if (!name.empty()) unlink(name.c_str());
    }
} scratch;
const std::string& file = scratch.name;

// The library's reports are collected instead of printed, so that the two
// ways of reading can be compared; whole, as a pass hands on its held
// reports in one piece.
void collect(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(reports, format, args);
    va_end(args);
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

// Collects the library's reports and makes the scratch file.
void startOnePassTarget(const std::string& target) {
    xmlSetGenericErrorFunc(nullptr, collect);
    std::string name = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       std::string("/treeval-fuzz-") + target + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    scratch.name = name;
}

}  // namespace

#endif
