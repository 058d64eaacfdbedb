// Logging entry points. Until the process logger exists, entries go to the
// standard error stream.
#include "tov/Log/Log.h"

#include <cstdarg>
#include <cstdio>

namespace tov {

void LogText(uint16_t module, uint8_t level, const char* file, int line, const char* text) {
    static const char* const kLevelNames[] = {"Err0", "Err1", "Err2", "Err3",
                                              "Lvl0", "Lvl1", "Lvl2", "Lvl3"};
    const char* levelName = level < 8 ? kLevelNames[level] : "Unknown";
    std::fprintf(stderr, "%s\t%s\n", levelName, text != nullptr ? text : "");
}

void LogFormat(uint16_t module, uint8_t level, const char* file, int line, const char* format,
               ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    LogText(module, level, file, line, buffer);
}

}  // namespace tov
