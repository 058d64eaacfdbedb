// Helpers on Windows-form paths ('\' separators, '/' accepted), and the
// folders the program works in.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

// A namespace rather than a class, so that other headers of the foundation
// can add path helpers of their own to tov::FilePath.
namespace tov::FilePath {

// In place: every '/' becomes '\' and a '\' that follows another is removed
// unless it stands within the first two characters (a leading "\\" stays).
// Answers whether anything changed; a null text answers false.
bool Standardize(char* path);
// A copy with every '/' replaced by '\'.
utf8string ToNativeSeparators(const utf8string& path);
// a and b joined with exactly one separator; none is added when either is empty.
utf8string Combine(const utf8string& a, const utf8string& b);
// Appends '.' unless ext begins with one, then ext.
utf8string AddExtension(const utf8string& path, const utf8string& extension);
// The text after the last '.' when no separator follows it; else empty.
utf8string GetExtension(const utf8string& path);
// The text before that '.', or the whole path.
utf8string RemoveExtension(const utf8string& path);
// The text before the last separator (without it); empty when there is none.
utf8string GetDirectory(const utf8string& path);
// The text after the last separator; the whole path when there is none.
utf8string GetFileName(const utf8string& path);
// Removes every ".." with the name before it (a ".." with no name before it
// stays) and joins the parts with '\'; a leading "\\" or separator stays.
utf8string Normalize(const utf8string& path);
// False for a relative path; else true when no ".." follows the root part.
bool IsAbsoluteAndClean(const utf8string& path);
// A path that stays below the folder it is joined to: not empty, no leading
// separator, no drive or other ':' and no ".." part. For names that come
// from content and scripts.
bool IsSafeRelativePath(const char* path);
// Combine(base, path) with "\.\" reduced to "\", then normalised; an empty
// base is the working directory.
utf8string MakeAbsolute(const utf8string& path, const utf8string& base = utf8string());
// base (the current directory when empty) + '\' when missing + relative,
// standardised, with "\.\" reduced and "name\.." removed after the root part.
// Answers the length, or 0 with an empty output when it does not fit.
uint32_t ConvertToAbsolute(char* out, uint32_t size, const char* relative, const char* base);

// ---- Folders. Each asks its path hook first (tov/Files/PathHooks.h); with a
// hook installed, the hook's answer is the answer. Folders are given in the
// Windows form.

// The current directory, without a trailing separator.
bool GetCurrentDirectory(char* buffer, uint32_t size);
// The executable's folder with its trailing separator; false when it cannot be
// found, does not fit, or holds no separator.
bool GetExecutableDirectory(char* buffer, uint32_t size);
// The log and report folder; by default the executable's folder.
bool GetLogDirectory(char* buffer, uint32_t size);
// The working directory; empty when it cannot be read.
utf8string GetWorkingDirectory();

}  // namespace tov::FilePath
