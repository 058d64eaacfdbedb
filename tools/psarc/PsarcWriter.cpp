// The package archive writer.
#include "tools/psarc/PsarcWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "files/PathRules.h"
#include "files/PsarcFormat.h"
#include "tools/common/ToolCli.h"

namespace {

// Builds the archive in memory and writes it out in one go. PackFolder lists and sorts the files,
// reads each into a PsarcWriter through AddMember, and calls WriteFile, which calls Build. Build
// runs the manifest and then each member through EncodeMember, which returns the stored bytes and
// extends one block-size table shared by all. Only when everything is encoded are the table length
// and offsets known, so the header, entries, block sizes and data are emitted last, with numbers
// in big-endian order.
void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int width) {
    // The highest byte goes first: 0x0102 at width 2 gives 01 then 02. Bits above the width are
    // dropped, so callers must pass values that fit.
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct EncodedMember {
    // An index into the shared block-size table, not a byte offset.
    uint32_t firstBlock = 0;
    std::vector<uint8_t> stored;  // the member's blocks as written
};

// Splits the data into blocks and appends each block's stored size to the
// block-size table.
EncodedMember EncodeMember(const std::vector<uint8_t>& data, const PsarcWriterOptions& options,
                           std::vector<uint32_t>& blockSizes) {
    EncodedMember encoded;
    // Taken before any block is added. An empty member adds none, so its index equals that of the
    // next member.
    encoded.firstBlock = static_cast<uint32_t>(blockSizes.size());
    // Without blocks there is nothing to record in the table, and the data stays raw even when
    // compress is set.
    if (options.blockSize == 0) {
        encoded.stored = data;
        return encoded;
    }
    std::vector<uint8_t> compressed(compressBound(options.blockSize));
    // With 65,536-byte blocks, 150,000 bytes split into 65,536, 65,536 and 18,928. Each block is
    // compressed on its own, so one member can mix packed and raw blocks.
    for (size_t start = 0; start < data.size(); start += options.blockSize) {
        size_t expected = std::min<size_t>(options.blockSize, data.size() - start);
        // Reset for each block: compress2 reads it as the room available and overwrites it with
        // the size produced.
        uLongf packedSize = compressed.size();
        bool packed = options.compress &&
                      compress2(compressed.data(), &packedSize, data.data() + start, expected,
                                options.compressionLevel) == Z_OK &&
                      packedSize < expected;
        // Packed means strictly smaller, so a packed block's table value never equals its unpacked
        // size. A raw block has exactly that size, or 0 when full, which keeps the two kinds apart
        // without a flag.
        if (packed) {
            encoded.stored.insert(encoded.stored.end(), compressed.begin(),
                                  compressed.begin() + static_cast<ptrdiff_t>(packedSize));
            blockSizes.push_back(static_cast<uint32_t>(packedSize));
        } else {
            encoded.stored.insert(encoded.stored.end(),
                                  data.begin() + static_cast<ptrdiff_t>(start),
                                  data.begin() + static_cast<ptrdiff_t>(start + expected));
            // A full raw block is written as 0: two bytes cannot hold 65,536.
            blockSizes.push_back(expected == options.blockSize ? 0
                                                               : static_cast<uint32_t>(expected));
        }
    }
    return encoded;
}

}  // namespace

// Copies the bytes, so the caller may free its buffer at once. Paths are not compared: one added
// twice gets two entries.
void PsarcWriter::AddMember(const std::string& path, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_members.push_back({path, std::vector<uint8_t>(bytes, bytes + size)});
}

std::vector<uint8_t> PsarcWriter::Build() const {
    std::vector<uint8_t> manifest;
    for (size_t i = 0; i < m_members.size(); ++i) {
        // Newlines go between paths only, with none after the last.
        if (i != 0) manifest.push_back('\n');
        manifest.insert(manifest.end(), m_members[i].path.begin(), m_members[i].path.end());
    }

    std::vector<uint32_t> blockSizes;
    std::vector<EncodedMember> encoded;
    std::vector<uint64_t> lengths;
    // The manifest is entry 0, which shifts the rest: encoded[i] and lengths[i] belong to
    // m_members[i - 1].
    encoded.push_back(EncodeMember(manifest, m_options, blockSizes));
    lengths.push_back(manifest.size());
    for (const Member& member : m_members) {
        encoded.push_back(EncodeMember(member.data, m_options, blockSizes));
        lengths.push_back(member.data.size());
    }

    const uint32_t width = PsarcBlockSizeWidth(m_options.blockSize);
    const uint64_t entryCount = encoded.size();
    // The data starts right after the tables, so this sum must match the bytes emitted before the
    // data loop exactly; a field added below has to be counted here too.
    const uint64_t tableLength =
        kPsarcHeaderSize + entryCount * kPsarcEntrySize + blockSizes.size() * width;
    uint64_t dataSize = 0;
    for (const EncodedMember& member : encoded) dataSize += member.stored.size();
    for (uint64_t length : lengths) {
        if (length > UINT32_MAX) return {};
    }
    // Both terms are 64-bit, so the sum cannot wrap before it is compared. Passing it also makes
    // the 32-bit table length in the header exact.
    if (tableLength + dataSize > UINT32_MAX) return {};

    std::vector<uint8_t> out;
    out.reserve(tableLength + dataSize);
    const uint32_t header[] = {
        kPsarcMagic,           kPsarcVersion,
        kPsarcCompressionZlib, static_cast<uint32_t>(tableLength),
        kPsarcEntrySize,       static_cast<uint32_t>(entryCount),
        m_options.blockSize,   m_options.lowerCasePaths ? kPsarcFlagLowerCasePaths : 0,
    };
    for (uint32_t field : header) PutBigEndian(out, field, 4);

    // Advances by stored size, not unpacked size, in the same order as the data loop at the end.
    uint64_t offset = tableLength;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // The manifest is never looked up: its digest stays zero.
        FileNameDigest digest;
        if (i != 0)
            digest = ArchivePathDigest(m_members[i - 1].path.c_str(), m_options.lowerCasePaths);
        out.insert(out.end(), digest.bytes, digest.bytes + sizeof(digest.bytes));
        PutBigEndian(out, encoded[i].firstBlock, 4);
        PutBigEndian(out, lengths[i], 5);
        PutBigEndian(out, offset, 5);
        offset += encoded[i].stored.size();
    }
    for (uint32_t size : blockSizes) PutBigEndian(out, size, static_cast<int>(width));
    for (const EncodedMember& member : encoded) {
        out.insert(out.end(), member.stored.begin(), member.stored.end());
    }
    return out;
}

bool PsarcWriter::WriteFile(const std::string& archivePath, std::string* reason) const {
    std::vector<uint8_t> bytes = Build();
    // Empty can only mean refusal: even without members, a successful build contains the header
    // and the manifest's entry.
    if (bytes.empty()) {
        if (reason != nullptr) *reason = "a member or the archive outgrows the format's 32-bit sizes";
        return false;
    }
    return toolcli::WriteFile(archivePath, bytes, reason);
}

bool PackFolder(const std::string& folder, const std::string& archivePath,
                const PsarcWriterOptions& options, std::string* error, PsarcPackSummary* summary) {
    namespace fs = std::filesystem;
    std::error_code code;
    fs::path root(folder);
    std::vector<fs::path> files;
    // The error_code forms are used so that a missing or unreadable folder ends the loop and is
    // reported below instead of throwing.
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
         it.increment(code)) {
        if (it->is_regular_file(code)) files.push_back(it->path());
    }
    if (code) {
        if (error != nullptr) *error = folder + ": cannot be listed (" + code.message() + ")";
        return false;
    }
    // Directory iteration has no specified order; sorting gives the same member order for the same
    // files.
    std::sort(files.begin(), files.end());

    PsarcWriter writer(options);
    for (const fs::path& file : files) {
        std::string relative = file.lexically_relative(root).generic_string();
        FILE* stream = std::fopen(file.c_str(), "rb");
        if (stream == nullptr) {
            if (error != nullptr) *error = file.string() + ": cannot be read";
            return false;
        }
        std::vector<uint8_t> data;
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), stream)) != 0) {
            data.insert(data.end(), chunk, chunk + got);
        }
        // fread returns 0 both at the end and on an error, so the stream has to be asked, and
        // before it is closed.
        bool failed = std::ferror(stream) != 0;
        std::fclose(stream);
        if (failed) {
            if (error != nullptr) *error = file.string() + ": cannot be read";
            return false;
        }
        // Added to whatever is there, so the caller passes a fresh summary. The manifest's bytes
        // are not counted.
        if (summary != nullptr) summary->inputBytes += data.size();
        writer.AddMember(relative, data);
    }
    std::string reason;
    if (!writer.WriteFile(archivePath, &reason)) {
        if (error != nullptr) *error = archivePath + ": " + reason;
        return false;
    }
    if (summary != nullptr) {
        summary->members = files.size();
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(archivePath, sizeError);
        // The archive is already written by now, so a failed size query reports 0 and does not
        // fail the packing.
        summary->archiveBytes = sizeError ? 0 : size;
    }
    return true;
}
