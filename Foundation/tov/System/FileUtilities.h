// Tests on Windows-form path text, a file's last-write time and directory
// creation.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov::FilePath {

// Past the path's root: after "\\server\" of a server path, after a leading
// '\', after "X:" or "X:\"; otherwise the path itself. Null for null.
const char* SkipRoot(const char* path);
// False when the text is longer than one character and starts with '\' or
// '/', or with a letter and ':'; true otherwise (also for "" and one character).
bool IsRelative(const char* path);
bool IsRelative(const utf8string& path);
// True when the text has two separators ('\' or '/') in front.
bool IsNetworkPath(const utf8string& path);
// The last-write time in 100-nanosecond steps since 1601-01-01 (UTC), the high
// 32 bits first; 0 and false when the file does not exist.
bool GetLastWriteTime(const char* path, uint64_t* out);

}  // namespace tov::FilePath

namespace tov {

// Creates one directory; 0 on success, -1 on failure.
int MakeDirectory(const char* path);

}  // namespace tov
