// Logging entry points: every entry goes to the process logger, or to the
// standard error stream while there is none to reach.
#include "tov/Log/Log.h"

#include <cstdarg>
#include <cstdio>

#include "tov/Log/Logger.h"
#include "tov/System/TextHelpers.h"

namespace tov {

namespace {

constexpr size_t kLogTextSize = 1024;

}  // namespace

void LogText(uint16_t module, uint8_t level, const char* file, int line, const char* text) {
    if (text == nullptr) text = "";
    if (Logger* logger = GetLogger()) {
        logger->Log(module, level, file, line, text);
        return;
    }
    static const char* const kLevelNames[] = {"Err0", "Err1", "Err2", "Err3",
                                              "Lvl0", "Lvl1", "Lvl2", "Lvl3"};
    std::fprintf(stderr, "%s\t%s\n", level < 8 ? kLevelNames[level] : "Unknown", text);
}

bool LogTaken(uint16_t module, uint8_t level) {
    Logger* logger = GetLogger();
    return logger == nullptr || logger->Takes(module, level);
}

void LogFormat(uint16_t module, uint8_t level, const char* file, int line, const char* format,
               ...) {
    // Formatting is most of an entry's cost: none for one that reaches nothing.
    if (!LogTaken(module, level)) return;
    char buffer[kLogTextSize];
    va_list arguments;
    va_start(arguments, format);
    Vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    LogText(module, level, file, line, buffer);
}

}  // namespace tov
