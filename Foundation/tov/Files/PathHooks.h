// The callbacks through which the program supplies the folders it works in.
#pragma once

#include <cstdint>

namespace tov {

// Copies a folder into a caller's buffer; false when it does not fit.
using PathBufferCallback = bool (*)(char* buffer, uint32_t size);
// Answers a folder as text that stays valid.
using PathTextCallback = const char* (*)();

// A null callback leaves the helper's own default. The second and the sixth
// are kept for the program's entry point but nothing consults them.
void InstallPathHooks(PathBufferCallback logDirectory, PathTextCallback unusedFirst,
                      PathBufferCallback currentDirectory, PathTextCallback workingDirectory,
                      PathBufferCallback executableDirectory, PathTextCallback unusedSecond);

}  // namespace tov
