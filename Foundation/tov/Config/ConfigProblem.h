// Problems met while reading configuration (a line that is not understood, a
// file that cannot be read): each is logged and shown to an observer that
// tools and tests may install.
#pragma once

#include <cstdint>

namespace tov {

using ConfigProblemObserver = void (*)(const char* text);

// Null removes the observer; the log gets every problem either way.
void SetConfigProblemObserver(ConfigProblemObserver observer);
void ReportConfigProblem(uint8_t level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace tov
