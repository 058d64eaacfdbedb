// The logging entry points that every library calls. The process logger
// decides where each entry goes.
#pragma once

#include <cstdint>

namespace tov {

// Levels 0 to 3 are errors, 4 to 7 information.
enum LogLevel : uint8_t {
    kLogErr0 = 0,
    kLogErr1 = 1,
    kLogErr2 = 2,
    kLogErr3 = 3,
    kLogLvl0 = 4,
    kLogLvl1 = 5,
    kLogLvl2 = 6,
    kLogLvl3 = 7,
};

constexpr uint16_t kLogModuleUnknown = 0xFFFF;

// Whether an entry would reach anything (the process logger's answer; true
// while there is none, as entries go to the standard error stream then).
// Guards a log line whose arguments cost something to make.
bool LogTaken(uint16_t module, uint8_t level);
void LogText(uint16_t module, uint8_t level, const char* file, int line, const char* text);
void LogFormat(uint16_t module, uint8_t level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace tov

// TOV_LOG(tov::kLogErr1, "cannot open %s", path)
#define TOV_LOG(level, ...) \
    ::tov::LogFormat(::tov::kLogModuleUnknown, (level), __FILE__, __LINE__, __VA_ARGS__)
#define TOV_LOG_MODULE(module, level, ...) \
    ::tov::LogFormat((module), (level), __FILE__, __LINE__, __VA_ARGS__)
