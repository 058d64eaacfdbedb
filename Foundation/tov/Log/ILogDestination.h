// The interface of a log destination: one entry arrives as a begin, any number
// of writes and an end, so that a destination can keep an entry's parts
// together.
#pragma once

#include <cstdint>

#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ILogDestination : public IBase {
    TOV_DECLARE_INTERFACE(ILogDestination, 0xE0000001, IBase)
public:
    explicit ILogDestination(const char* name) : m_name(name) {}

    virtual utf8string GetName() const { return m_name; }
    // Every destination of the program accepts.
    virtual bool Open() { return true; }
    // module and level arrive as names; the text is already formatted.
    virtual void LogMessage(bool isAssert, const char* timeStamp, const char* module,
                            const char* level, const char* file, int32_t line, const char* text);
    // The extra argument is for destinations that want it; the base drops it.
    virtual void LogMessageEx(bool isAssert, const char* timeStamp, const char* module,
                              const char* level, const char* file, int32_t line, const char* text,
                              const void* extra);
    virtual void BeginMessage(bool isAssert, const char* timeStamp, const char* module,
                              const char* level, const char* file, int32_t line) = 0;
    virtual void Write(const char* text) = 0;
    virtual void EndMessage() = 0;
    virtual void Flush() = 0;

    // The name without a copy, for the logger's slot lookups.
    const utf8string& Name() const { return m_name; }

private:
    utf8string m_name;
};

}  // namespace tov
