// The game's logger: the foundation's logger with the destination type
// "DejaOut", entries handed on with their extra argument, and assert reports
// sent to every destination.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tov/Log/Logger.h"
#include "tov/Log/PrintDestination.h"

// The game's own destination type; the program has nothing to show its
// entries on, so it drops them.
class FVDejaOutDestination : public tov::DebugOutDestination {
    TOV_DECLARE_CLASS(FVDejaOutDestination, 0xE0000004)
public:
    explicit FVDejaOutDestination(const char* name)
        : DebugOutDestination(name, tov::PrintSettings()) {}

    // The factory of the destination type "DejaOut"; it reads no settings.
    static tov::ILogDestination* Create(const char* name, const tov::ConfigSection* section);
};

// Installed by the program before anything logs; it starts without
// destinations, so entries reach none and assert reports go to the standard
// error stream until the configuration adds some. Entries of the start-up,
// logged before the configuration is read, are held and handed to the
// destinations it names, so that the terminal of a run with none stays
// quiet and a run with one misses nothing.
class FVLogger : public tov::Logger {
    TOV_DECLARE_CLASS(FVLogger, 0xE0000027)
public:
    // At most this many start-up entries are held; later ones are dropped.
    static constexpr size_t kHeldEntries = 2000;

    FVLogger();

    // Selects destinations as Log does and hands each the extra argument.
    void LogEx(uint16_t module, uint8_t level, const char* file, int32_t line, const char* text,
               const void* extra) override;
    void Log(uint16_t module, uint8_t level, const char* file, int32_t line,
             const char* text) override;
    // Every entry while holding (the configuration may name a destination).
    bool Takes(uint16_t module, uint8_t level) override;
    // Holds the entries from now until the next Configure.
    void HoldStartUpEntries();
    bool IsHoldingStartUpEntries();
    // The base's configuration, then the held entries to its destinations.
    bool Configure(tov::IConfigManager* configManager, tov::ILogEnumSource* enumSource) override;
    // The report goes to every destination in slot order, or once to the
    // standard error stream when there is none.
    void AssertMessage(const char* file, int32_t line, const char* function, const char* predicate,
                       const char* message, const char* stackTrace) override;

private:
    struct HeldEntry {
        uint16_t module;
        uint8_t level;
        std::string file;
        int32_t line;
        std::string text;
    };
    void Hold(uint16_t module, uint8_t level, const char* file, int32_t line, const char* text);

    std::mutex m_holdLock;
    bool m_holding = false;            // m_holdLock
    std::vector<HeldEntry> m_held;     // m_holdLock
};
