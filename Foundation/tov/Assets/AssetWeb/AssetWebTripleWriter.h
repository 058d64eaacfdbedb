// Writes triple files, one statement per line, and deletes them.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class File;

class AssetWebTripleWriter {
public:
    static constexpr uint32_t kFileBufferSize = 0x8000;

    AssetWebTripleWriter() = default;
    ~AssetWebTripleWriter();
    AssetWebTripleWriter(const AssetWebTripleWriter&) = delete;
    AssetWebTripleWriter& operator=(const AssetWebTripleWriter&) = delete;

    // Opens `path` for writing; with createFolder, a file that cannot be
    // opened makes the folder that contains it (one level) and is tried once
    // more.
    bool Open(const utf8string& path, bool createFolder);
    void Write(const AssetWebTriple& triple);
    // True when every line reached the file.
    bool Close();

    // True when no file is left at `path`; an empty path names no file.
    static bool DeleteFile(const utf8string& path);

private:
    File* m_file = nullptr;
    bool m_good = false;
    utf8string m_line;
};

}  // namespace tov
