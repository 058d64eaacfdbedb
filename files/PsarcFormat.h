// The package archive format, shared by the reader and our writer. Numbers are
// big-endian; offsets are positions in the archive file.
//
//   header (32 bytes): magic, version, compression code, table length (header,
//     entry table and block-size table together), entry size, entry count,
//     block size (0: members stored whole), flags
//   entries: {16-byte MD5 of the path, u32 first block, u40 length, u40 offset}
//   block-size table: one 2-, 3- or 4-byte stored size per block (0 stands for
//     the block size)
//   blocks: zlib streams, or raw bytes when a block's stored size is 0, equals
//     its uncompressed size or equals its member's whole length
// Entry 0 is the manifest, the list of member paths.
#pragma once

#include <cstdint>

constexpr uint32_t kPsarcHeaderSize = 32;
constexpr uint32_t kPsarcEntrySize = 30;
// Our writer's magic and version; the reader does not check them.
constexpr uint32_t kPsarcMagic = 0x46564B50;
constexpr uint32_t kPsarcVersion = 1;
constexpr uint32_t kPsarcCompressionZlib = 0x7A6C6962;  // "zlib"
// Paths are lower-cased before hashing.
constexpr uint32_t kPsarcFlagLowerCasePaths = 1;
// Members are read through a buffer of one block per open file, so a block
// size from a hostile archive must not ask for unbounded memory.
constexpr uint32_t kPsarcMaxBlockSize = 64u << 20;

// Width in bytes of a block-size table number for the block size.
constexpr uint32_t PsarcBlockSizeWidth(uint32_t blockSize) {
    return blockSize <= 65536u ? 2u : blockSize <= 16777216u ? 3u : 4u;
}

struct PsarcHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t compression = 0;
    uint32_t tableLength = 0;
    uint32_t entrySize = 0;
    uint32_t entryCount = 0;
    uint32_t blockSize = 0;
    uint32_t flags = 0;
};
