// Debug strings: lines of text describing an object, one block of
// tov::Malloc per line. Each formatter sizes its block as the label's length
// plus a margin that exactly fits the longest value of its format.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"

// The lines of one GetDebugStrings call. The array owns its lines and frees
// them when it is destroyed; Detach hands a line over.
class KyDebugStringArray {
public:
    KyDebugStringArray() : m_lines(0, 16) {}
    ~KyDebugStringArray();
    KyDebugStringArray(const KyDebugStringArray&) = delete;
    KyDebugStringArray& operator=(const KyDebugStringArray&) = delete;

    // Takes a line; a null line is ignored, and a line past 65,535 is freed.
    void Add(char* line);
    uint32_t GetSize() const { return m_lines.GetSize(); }
    const char* GetAt(uint32_t index) const { return m_lines.GetAt(index); }
    void RemoveAll();

private:
    KyTArray<char*> m_lines;
};

// "--- %s ---"
char* KyGetDebugStringHeader(const char* className);
// "%s = true" / "%s = false"
char* KyGetDebugStringBool(const char* label, bool value);
char* KyGetDebugStringChar(const char* label, char value);
// "%s = %u" of the low 8 bits.
char* KyGetDebugStringUInt8(const char* label, uint32_t value);
char* KyGetDebugStringInt16(const char* label, int16_t value);
char* KyGetDebugStringUInt16(const char* label, uint16_t value);
char* KyGetDebugStringInt(const char* label, int32_t value);
char* KyGetDebugStringUInt(const char* label, uint32_t value);
// "%s = %g" of the value widened.
char* KyGetDebugStringFloat(const char* label, float value);
// "%s = %p"
char* KyGetDebugStringPointer(const char* label, const void* value);
// "%s = %s", or "%s = NULL" for a null text.
char* KyGetDebugStringText(const char* label, const char* text);
// Any format; the caller gives the room the values need beyond the format.
char* KyGetDebugStringFormatted(uint32_t size, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
