// The debug-string formatters.
#include "engine/main/object/KyDebugStrings.h"

#include <cstdarg>
#include <cstring>

#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace {

// Builds one heap-allocated line of text per value and keeps such lines in an owning list. Each
// formatter adds the room its format needs to the label's length and leaves allocation and
// printing to KyGetDebugStringFormatted. That answers null when memory runs out, and Add ignores
// null, so the two can be chained without a check. A line belongs to its receiver until Add takes
// it.
uint32_t LabelLength(const char* label) {
    return label != nullptr ? static_cast<uint32_t>(std::strlen(label)) : 0;
}

}  // namespace

KyDebugStringArray::~KyDebugStringArray() {
    RemoveAll();
}

void KyDebugStringArray::Add(char* line) {
    if (line == nullptr) return;
    // An answer of kMaxSize means the line was not stored, so it is freed here or it would leak.
    // Callers must not use the pointer after Add.
    if (m_lines.Add(line) == KyTArray<char*>::kMaxSize) tov::Free(line);
}

void KyDebugStringArray::RemoveAll() {
    // The list holds plain pointers, so the blocks must be freed before it forgets them.
    for (uint32_t i = 0; i < m_lines.GetSize(); ++i) tov::Free(m_lines.GetAt(i));
    m_lines.RemoveAll();
}

char* KyGetDebugStringFormatted(uint32_t size, const char* format, ...) {
    // size includes the terminator and must be at least 1, since text[size - 1] is written below.
    char* text = static_cast<char*>(tov::Malloc(size));
    if (text == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, format);
    tov::Vsnprintf(text, size, format, arguments);
    va_end(arguments);
    text[size - 1] = '\0';
    return text;
}

char* KyGetDebugStringHeader(const char* className) {
    return KyGetDebugStringFormatted(LabelLength(className) + 9, "--- %s ---", className);
}

char* KyGetDebugStringBool(const char* label, bool value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 9, value ? "%s = true" : "%s = false",
                                     label);
}

char* KyGetDebugStringChar(const char* label, char value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 5, "%s = %c", label, value);
}

char* KyGetDebugStringUInt8(const char* label, uint32_t value) {
    // The mask keeps the number to three digits: 300 prints as 44.
    return KyGetDebugStringFormatted(LabelLength(label) + 7, "%s = %u", label, value & 0xFFu);
}

char* KyGetDebugStringInt16(const char* label, int16_t value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 10, "%s = %hd", label, value);
}

char* KyGetDebugStringUInt16(const char* label, uint16_t value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 9, "%s = %hu", label, value);
}

char* KyGetDebugStringInt(const char* label, int32_t value) {
    // Room for " = ", the 11 characters of -2147483648 and the terminator.
    return KyGetDebugStringFormatted(LabelLength(label) + 15, "%s = %d", label, value);
}

char* KyGetDebugStringUInt(const char* label, uint32_t value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 14, "%s = %u", label, value);
}

char* KyGetDebugStringFloat(const char* label, float value) {
    return KyGetDebugStringFormatted(LabelLength(label) + 20, "%s = %g", label,
                                     static_cast<double>(value));
}

char* KyGetDebugStringPointer(const char* label, const void* value) {
    // "0x" and sixteen digits of a 64-bit address, " = " and the terminator.
    return KyGetDebugStringFormatted(LabelLength(label) + 22, "%s = %p", label, value);
}

char* KyGetDebugStringText(const char* label, const char* text) {
    if (text == nullptr) return KyGetDebugStringFormatted(LabelLength(label) + 8, "%s = NULL", label);
    // The 4 covers " = " and the terminator.
    return KyGetDebugStringFormatted(LabelLength(label) + LabelLength(text) + 4, "%s = %s", label,
                                     text);
}
