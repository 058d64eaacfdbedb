// The entry sequence every destination shares.
#include "tov/Log/ILogDestination.h"

namespace tov {

// Turns one entry into a begin, a single write of the whole text and an end, so a destination
// implementing those parts needs no LogMessage of its own.
void ILogDestination::LogMessage(bool isAssert, const char* timeStamp, const char* module,
                                 const char* level, const char* file, int32_t line,
                                 const char* text) {
    BeginMessage(isAssert, timeStamp, module, level, file, line);
    Write(text);
    EndMessage();
}

// Goes through the virtual LogMessage, so an override of that receives these entries too.
void ILogDestination::LogMessageEx(bool isAssert, const char* timeStamp, const char* module,
                                   const char* level, const char* file, int32_t line,
                                   const char* text, const void*) {
    LogMessage(isAssert, timeStamp, module, level, file, line, text);
}

}  // namespace tov
