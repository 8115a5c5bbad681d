// Composing one log line: the time stamp, the level's tag, the message and
// its suffix. The functors (functor.cpp) decide whether a line is written
// and Logger::output (output.cpp) writes it.
#include "line.h"

#include <treeval/trace.h>

#include <cstddef>
#include <ctime>
#include <string>

std::string formatTimeStamp(const std::tm& when) {
    char stamp[80];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "[%d.%m.%Y %I:%M:%S]", &when);
    return std::string(stamp, length);
}

const char* levelTag(unsigned int level) {
    switch (level) {
        case LOG_I:
            return "     I| ";
        case LOG_ERR:
            return "   ERR| ";
        case LOG_W:
            return "     W| ";
        case LOG_D:
            return "     D| ";
        case LOG_T:
            return "     T| ";
        case LOG_C:
            return "     C| ";
        case LOG_SEVERE:
            return "SEVERE| ";
        default:
            return "";
    }
}

std::string composeLine(unsigned int level, const std::string& text, const char* suffix) {
    const std::time_t now = std::time(nullptr);
    std::tm when{};
    if (const std::tm* local = std::localtime(&now)) when = *local;
    std::string line = formatTimeStamp(when);
    line += ' ';
    line += levelTag(level);
    line += text;
    line += suffix;
    return line;
}

const char* resultSuffix(unsigned int level) {
    return level == LOG_ERR || level == LOG_W ? " failed." : " successful.";
}
