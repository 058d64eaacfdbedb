// Path rules shared by the file systems.
#include "files/PathRules.h"

#include <cstring>

#include "files/FileString.h"

// Walks paths as text, without touching a disk: one function tracks folder depth, the other
// normalises and digests.
bool PathClimbsOutside(const char* path) {
    if (path == nullptr) return false;
    int depth = 0;
    const char* cursor = path;
    for (;;) {
        const char* end = cursor;
        while (*end != '\0' && *end != '/' && *end != '\\') ++end;
        size_t length = static_cast<size_t>(end - cursor);
        if (length == 2 && cursor[0] == '.' && cursor[1] == '.') {
            // Tested at each step, not at the end: a/../../b goes 1, 0, -1 and is reported, though
            // b would bring it back to 0.
            if (--depth < 0) return true;
        } else if (length != 0 && !(length == 1 && cursor[0] == '.')) {
            // Empty components and a lone dot leave the depth alone, so a//./b counts 2.
            ++depth;
        }
        if (*end == '\0') return false;
        cursor = end + 1;
    }
}

FileNameDigest ArchivePathDigest(const char* path, bool lowerCase) {
    if (path == nullptr) path = "";
    FileString normalized(path);
    for (char& c : normalized) {
        if (c == '\\') {
            c = '/';
        } else if (lowerCase && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ComputeFileNameDigest(normalized.data(), normalized.size());
}
