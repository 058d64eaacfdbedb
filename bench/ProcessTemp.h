// A path under the system's temporary folder that is this process's own, so
// that benchmark programs running at once (a sweep over several processors)
// never write, read or remove each other's files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace bench {

// <temp>/<stem>_<pid><extension>
inline std::filesystem::path ProcessTempPath(const std::string& stem,
                                             const std::string& extension = "") {
    return std::filesystem::temp_directory_path() /
           (stem + "_" + std::to_string(::getpid()) + extension);
}

}  // namespace bench
