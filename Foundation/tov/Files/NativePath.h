// Where a program path meets the operating system: %VAR% expansion, '/'
// separators and the case-insensitive match of names written for Windows.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov {

// Expands %NAME% references from the environment; a reference to an unset
// variable stays as written. False when the result is longer than maxLength bytes.
bool ExpandPathVariables(const char* path, uint32_t maxLength, utf8string& out);

// The operating-system form of an expanded program path: '\' becomes '/', and
// a component that does not exist under its exact name takes the name of an
// entry of its folder that matches it ignoring ASCII case (the first in byte
// order when several do), as content written for Windows expects. A component
// that matches nothing is kept as given, so a file or folder about to be
// created keeps its own name inside the matched folders.
utf8string ToNativePath(const char* path);

}  // namespace tov
