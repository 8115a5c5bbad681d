// The two signal hooks, which have no effect, and the conversion behind
// Logger::decSignal, declared in signals.h so that it can be checked.
#include "signals.h"

#include <treeval/trace.h>

#include <cstdint>
#include <string>

unsigned int decimalDigitsAsHex(unsigned int code) {
    std::uint32_t hex = 0;
    unsigned int shift = 0;
    // A 64-bit power of ten ends the walk past a ten-digit code instead of
    // overflowing; digits beyond the eighth have no place in 32 bits.
    for (std::uint64_t power = 1; power <= code && shift < 32; power *= 10, shift += 4)
        hex |= static_cast<std::uint32_t>(code / power % 10) << shift;
    return hex;
}

void Logger::hexSignal(unsigned int, const std::string&) {}

void Logger::decSignal(unsigned int code, const std::string& text) {
    hexSignal(decimalDigitsAsHex(code), text);
}
