// The default file hooks: what the foundation's file access reaches when the
// program has not routed it elsewhere.
#pragma once

#include <cstdint>

namespace tov {

class File;

// The defaults of the file hooks (tov/Files/File.h).
File* DefaultGetFile(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite);
// Read modes 0 and 3 need an existing file that opens for reading; other modes
// one that opens for reading and writing, or a missing file or folder (it can
// be created). A directory is not a file here.
bool DefaultAccess(const char* path, int32_t mode);
bool DefaultDirectoryExists(const char* path);
bool DefaultCreateDirectory(const char* path);

}  // namespace tov
