// Triple files: any bytes are read or refused within bounds, and text reads
// the same statements in the file's 512-byte chunks and in chunks of a size
// the input's first byte picks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"

namespace {

struct Read {
    bool accepted = true;
    std::vector<std::string> statements;
};

std::string Describe(const tov::AssetWebTriple& triple) {
    return std::string(triple.subject.c_str(), triple.subject.size()) + "|" +
           std::string(triple.predicate.c_str(), triple.predicate.size()) + "|" +
           std::string(triple.object.c_str(), triple.object.size()) + "|" +
           std::to_string(triple.subjectKind) + std::to_string(triple.objectKind);
}

Read ReadInChunks(const uint8_t* data, size_t size, uint32_t chunk) {
    tov::AssetWebGraph graph;
    tov::AssetWebTripleReader reader(graph, "fuzz.nt");
    Read read;
    size_t at = 0;
    do {
        const size_t step = std::min<size_t>(chunk, size - at);
        read.accepted = reader.ParseChunk(reinterpret_cast<const char*>(data) + at,
                                          static_cast<uint32_t>(step), at + step == size);
        at += step;
    } while (read.accepted && at < size);
    for (const tov::AssetWebTriple& triple : graph.GetTriples())
        read.statements.push_back(Describe(triple));
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size < 1) return 0;
    const uint32_t chunk = 1 + data[0] % tov::AssetWebTripleReader::kChunkSize;
    // A zero byte ends the chunk it is in, as it ends the C string a chunk
    // once was: the file's own 512-byte chunks decide what such a file holds,
    // so only text without one must read the same in any chunking.
    if (std::memchr(data + 1, 0, size - 1) != nullptr) {
        ReadInChunks(data + 1, size - 1, tov::AssetWebTripleReader::kChunkSize);
        return 0;
    }
    const Read whole = ReadInChunks(data + 1, size - 1, tov::AssetWebTripleReader::kChunkSize);
    const Read pieces = ReadInChunks(data + 1, size - 1, chunk);
    FUZZ_CHECK(whole.accepted == pieces.accepted);
    FUZZ_CHECK(whole.statements == pieces.statements);
    return 0;
}
