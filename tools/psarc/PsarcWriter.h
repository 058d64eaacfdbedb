// Writes package archives: members split into blocks, each block compressed
// with zlib unless that does not make it smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PsarcWriterOptions {
    // 0 stores every member whole and uncompressed.
    uint32_t blockSize = 65536;
    // Paths are hashed lower-cased, and the archive's flag says so.
    bool lowerCasePaths = true;
    // False stores every block raw.
    bool compress = true;
    int compressionLevel = 6;
};

class PsarcWriter {
public:
    explicit PsarcWriter(const PsarcWriterOptions& options = {}) : m_options(options) {}

    // The path is listed in the manifest as given and hashed as the reader
    // normalizes it.
    void AddMember(const std::string& path, const void* data, size_t size);
    void AddMember(const std::string& path, const std::vector<uint8_t>& data) {
        AddMember(path, data.data(), data.size());
    }

    // The archive's bytes; empty when a member or the archive would not fit
    // the format's 32-bit sizes.
    std::vector<uint8_t> Build() const;
    // Written whole or not at all; false with the reason.
    bool WriteFile(const std::string& archivePath, std::string* reason = nullptr) const;

private:
    struct Member {
        std::string path;
        std::vector<uint8_t> data;
    };

    PsarcWriterOptions m_options;
    std::vector<Member> m_members;
};

struct PsarcPackSummary {
    size_t members = 0;
    uint64_t inputBytes = 0;    // the members' own sizes
    uint64_t archiveBytes = 0;  // the archive written
};

// Packs every regular file below the folder under its relative path with '/'
// separators, in sorted order. False with a message on failure. The archive
// is written whole under a temporary name and then renamed.
bool PackFolder(const std::string& folder, const std::string& archivePath,
                const PsarcWriterOptions& options, std::string* error,
                PsarcPackSummary* summary = nullptr);
