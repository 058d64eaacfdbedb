// The game's logger and its "DejaOut" destination.
#include "Application/Win32/startup/FVLogger.h"

#include "tov/Log/LogTime.h"

TOV_IMPLEMENT_CLASS(FVDejaOutDestination, tov::DebugOutDestination)
TOV_IMPLEMENT_CLASS(FVLogger, tov::Logger)

tov::ILogDestination* FVDejaOutDestination::Create(const char* name, const tov::ConfigSection*) {
    return new FVDejaOutDestination(name);
}

FVLogger::FVLogger() {
    AddDestinationType("DejaOut", &FVDejaOutDestination::Create);
}

void FVLogger::LogEx(uint16_t module, uint8_t level, const char* file, int32_t line,
                     const char* text, const void* extra) {
    Dispatch(module, level, file, line, text, true, extra);
}

void FVLogger::AssertMessage(const char* file, int32_t line, const char* function,
                             const char* predicate, const char* message, const char* stackTrace) {
    if (message == nullptr) message = predicate;
    char timeStamp[tov::kLogTimeStampSize];
    tov::FormatLogTimeStamp(timeStamp);
    bool reported = false;
    for (uint32_t slot = 0; slot < tov::kLogDestinationSlots; ++slot) {
        if (tov::ILogDestination* destination = GetDestination(slot)) {
            WriteAssert(destination, timeStamp, file, line, function, predicate, message,
                        stackTrace);
            reported = true;
        }
    }
    if (!reported) PrintAssertToStandardError(message, stackTrace);
    Flush();
}
