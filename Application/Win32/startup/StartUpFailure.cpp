// The start-up's failure lines and the note that one was said.
#include "Application/Win32/startup/StartUpFailure.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Main thread only.
bool s_said = false;

}  // namespace

void SayStartUpFailure(const char* format, ...) {
    std::fputs("fretvault: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    s_said = true;
}

bool StartUpFailureSaid() {
    return s_said;
}
