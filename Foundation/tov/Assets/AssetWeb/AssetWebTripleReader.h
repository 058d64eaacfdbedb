// The reader of triple files: a byte-driven state machine fed in 512-byte
// chunks, which hands each finished statement to a graph or an instance.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class AssetWebGraph;
class AssetWebInstance;

class AssetWebTripleReader {
public:
    static constexpr uint32_t kChunkSize = 512;
    // The token buffer holds this many bytes and a terminating zero.
    static constexpr uint32_t kMaxTokenBytes = 511;
    static constexpr uint32_t kFileBufferSize = 0x8000;

    // A graph takes statements as they are read (no duplicate test); an
    // instance takes them through its Add. `path` only names the file in logs.
    AssetWebTripleReader(AssetWebGraph& target, const utf8string& path);
    AssetWebTripleReader(AssetWebInstance& target, const utf8string& path);

    // Parses the bytes of one chunk, keeping the state across chunks so that
    // statements may span them; a zero byte ends the chunk early. In a chunk
    // marked last, a statement whose object is complete is taken without its
    // line end. False when the chunk is rejected: a line end inside a token,
    // an unexpected byte between tokens or a token longer than kMaxTokenBytes.
    bool ParseChunk(const char* bytes, uint32_t count, bool last);

    // Reads the file at `path` chunk by chunk until the end or the first
    // rejected chunk; with markLast the chunk that reaches the end of the
    // file is marked last. A file that cannot be opened reads as empty (true).
    bool ReadFile(const utf8string& path, bool markLast);

private:
    bool Reject(const char* reason);
    void Emit();

    AssetWebGraph* m_graph = nullptr;
    AssetWebInstance* m_instance = nullptr;
    utf8string m_path;
    int32_t m_state = 0;
    AssetWebTriple m_triple;
    char m_token[kMaxTokenBytes + 1] = {};
    uint32_t m_tokenLength = 0;
};

}  // namespace tov
