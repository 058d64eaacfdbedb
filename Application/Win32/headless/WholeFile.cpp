// Program outputs written whole or not at all.
#include "Application/Win32/headless/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/ToolCli.h"

// Writes to the path the Output object supplies and commits only once write, flush and close have
// all succeeded.
bool TQWriteWholeFile(const std::string& path, const std::string& bytes, std::string& reason) {
    toolcli::Output output(path);
    std::FILE* file = std::fopen(output.Path().c_str(), "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    bool good = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    good = good && std::fflush(file) == 0;
    if (!good) reason = std::strerror(errno);
    // The file is closed even after a failed write, but a close error is reported only if nothing
    // failed earlier, so reason keeps the first cause.
    if (std::fclose(file) != 0 && good) {
        reason = std::strerror(errno);
        good = false;
    }
    return good && output.Commit(&reason);
}
