// The game's logger and its "DejaOut" destination.
#include "Application/Win32/startup/FVLogger.h"

#include "tov/Log/LogTime.h"

// Keeps log entries made before the configuration is read and replays them once destinations
// exist. Log and LogEx both offer an entry to Hold before passing it on, and Configure ends the
// holding and dispatches what was kept. The flag and the buffer are shared by these paths, so
// m_holdLock guards both.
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
    Hold(module, level, file, line, text);
    Dispatch(module, level, file, line, text, true, extra);
}

void FVLogger::Log(uint16_t module, uint8_t level, const char* file, int32_t line,
                   const char* text) {
    Hold(module, level, file, line, text);
    tov::Logger::Log(module, level, file, line, text);
}

void FVLogger::HoldStartUpEntries() {
    std::lock_guard<std::mutex> hold(m_holdLock);
    m_holding = true;
}

bool FVLogger::Takes(uint16_t module, uint8_t level) {
    // While holding, this bypasses the base's level test, because the destinations that decide it
    // are not configured yet.
    return IsHoldingStartUpEntries() || tov::Logger::Takes(module, level);
}

bool FVLogger::IsHoldingStartUpEntries() {
    std::lock_guard<std::mutex> hold(m_holdLock);
    return m_holding;
}

void FVLogger::Hold(uint16_t module, uint8_t level, const char* file, int32_t line,
                    const char* text) {
    std::lock_guard<std::mutex> hold(m_holdLock);
    // When the buffer is full the newest entry is dropped, so the earliest 2000 survive.
    if (!m_holding || m_held.size() >= kHeldEntries) return;
    // The strings are copied because the caller's pointers need not outlive the call. Null becomes
    // "", as std::string cannot be built from null.
    m_held.push_back({module, level, file != nullptr ? file : "", line, text != nullptr ? text : ""});
}

bool FVLogger::Configure(tov::IConfigManager* configManager, tov::ILogEnumSource* enumSource) {
    // The base runs first so that its destinations exist before the replay.
    const bool configured = tov::Logger::Configure(configManager, enumSource);
    std::vector<HeldEntry> held;
    {
        std::lock_guard<std::mutex> hold(m_holdLock);
        m_holding = false;
        // Swapping under the lock and dispatching after it keeps a destination that logs from
        // deadlocking in Hold. The replay has no extra argument, since Hold never stored one.
        held.swap(m_held);
    }
    for (const HeldEntry& entry : held)
        Dispatch(entry.module, entry.level, entry.file.c_str(), entry.line, entry.text.c_str(),
                 true, nullptr);
    return configured;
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
    // Without a destination the report would otherwise be lost.
    if (!reported) PrintAssertToStandardError(message, stackTrace);
    Flush();
}
