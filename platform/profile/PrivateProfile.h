// The private-profile functions: settings in an ini file ("[Section]" lines
// and "Key=Value" lines; ';' starts a comment). Sections and keys match
// ignoring ASCII case. Paths are the operating system's own.
//
// A line that is none of these (no '=', an unclosed '[', a zero byte) is
// damaged: readers skip it and tell the problem observer; writers keep it as
// it stands. A file above kMaxProfileFileSize is damaged as a whole: readers
// answer the defaults and writers refuse to touch it.
#pragma once

#include <cstdint>

namespace win32 {

inline constexpr uint32_t kMaxProfileFileSize = 1024 * 1024;

// Copies the value (or the default when the file, section or key is
// missing) into the buffer, cut to fit; answers the characters copied.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path);
// The value's leading decimal number (optional sign), 0 when it has none;
// the default when the key is missing.
int32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                              const char* path);
// Sets a key, creating the file and the section when missing (the section
// goes at the end). A null value deletes the key; a null key deletes the
// section. The file is replaced in one rename, so a reader never sees half.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// Asked by both readers before the file: true with the text of a value that
// stands above the file's (cut to fit `size`), for that file, section and
// key. A program answers the settings given on its command line for its own
// settings file, so that they reach every reader the file's values do.
using ProfileOverride = bool (*)(const char* path, const char* section, const char* key,
                                 char* value, uint32_t size);
void SetProfileOverride(ProfileOverride override);

// Told of each damaged line (line 0: the whole file) a reader skipped.
using ProfileProblemObserver = void (*)(const char* path, uint32_t line, const char* problem);
void SetProfileProblemObserver(ProfileProblemObserver observer);

}  // namespace win32
