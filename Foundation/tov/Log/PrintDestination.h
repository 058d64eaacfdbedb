// The log destinations over a standard stream ("Printf") and the one that
// drops everything ("DebugOut").
#pragma once

#include <cstdio>

#include "tov/Log/ILogDestination.h"

namespace tov {

class ConfigSection;

// Shared by the stream destinations; each comes from the destination's own
// configuration section.
struct PrintSettings {
    bool decorate = false;
    bool fileInfoWithMsg = false;
    bool fileInfoWithAssert = true;

    // `Decorate`, `FileInfoWithMsg` and `FileInfoWithAssert`; null keeps the defaults.
    static PrintSettings Read(const ConfigSection* section);
};

class PrintDestination : public ILogDestination {
    TOV_DECLARE_CLASS(PrintDestination, 0xE0000004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Writes to standard output unless a test hands it another stream, which
    // stays the caller's.
    PrintDestination(const char* name, const PrintSettings& settings, std::FILE* stream = nullptr);

    // The factory of the destination type "Printf".
    static ILogDestination* Create(const char* name, const ConfigSection* section);

    void BeginMessage(bool isAssert, const char* timeStamp, const char* module, const char* level,
                      const char* file, int32_t line) override;
    void Write(const char* text) override;
    void EndMessage() override;
    void Flush() override;

    const PrintSettings& GetSettings() const { return m_settings; }

private:
    PrintSettings m_settings;
    std::FILE* m_stream;
};

// Keeps the settings of a stream destination but shows nothing: the program
// has no debugger output channel.
class DebugOutDestination : public PrintDestination {
    TOV_DECLARE_CLASS(DebugOutDestination, 0xE0000004)
public:
    DebugOutDestination(const char* name, const PrintSettings& settings)
        : PrintDestination(name, settings) {}

    // The factory of the destination type "DebugOut".
    static ILogDestination* Create(const char* name, const ConfigSection* section);

    void BeginMessage(bool, const char*, const char*, const char*, const char*, int32_t) override {}
    void Write(const char*) override {}
    void EndMessage() override {}
    void Flush() override {}
};

}  // namespace tov
