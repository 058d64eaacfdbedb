// Packing and unpacking profile documents.
//
// Index: kinds and small helpers; packing the current kind; unpacking each
// kind; the older kinds' chunks.
#include "data/saves/ProfileSaveBlob.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"

//===--- Kinds and small helpers ---------------------------------------===//

namespace {

// Turns a profile's JSON tree into separately compressed chunks of text and back, and still reads
// two older layouts. Pack has the tree write its text into ChunkWriter, then lays out a header and
// the finished chunks. Unpack picks the layout by the first word: for the current kind
// ReadCurrentChunks checks the records and ChunkReader inflates them as the parser advances, while
// the older kinds hand their chunks to the caller's list. Sink and Current cannot return an error,
// so writer and reader keep it in a flag that must be checked once the JSON work is done.
constexpr size_t kHeaderSize = 12;

// One compressed chunk of the current kind, as the packer keeps it.
struct PackedChunk {
    uint32_t plainLength = 0;
    TQSaveBytes compressed;
};
using PackedChunks = std::vector<PackedChunk, tov::StdAllocator<PackedChunk>>;

// Gathers the writer's pieces into chunks of at most kProfileBlobChunkText
// bytes (a longer piece makes a chunk of its own) and compresses each.
struct ChunkWriter {
    tov::utf8string text;
    PackedChunks chunks;
    bool failed = false;

    ChunkWriter() { text.reserve(kProfileBlobChunkText); }

    // Closes the open chunk. Add calls it when the next piece will not fit, and Pack calls it once
    // more for the remainder, which would be lost otherwise. Empty text makes no chunk.
    void Flush() {
        if (text.empty() || failed) return;
        PackedChunk chunk;
        chunk.plainLength = static_cast<uint32_t>(text.size());
        if (!TQCompressLevel9(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              chunk.compressed)) {
            failed = true;
            return;
        }
        chunks.push_back(std::move(chunk));
        text.clear();
    }

    void Add(const char* piece, size_t length) {
        // A piece is never split between chunks. With 131,000 bytes held, a 100-byte piece would
        // pass the limit of 131,072, so the held text is flushed and the piece starts the next
        // chunk.
        if (!text.empty() && text.size() + length > kProfileBlobChunkText) Flush();
        text.append(piece, length);
    }

    static void Sink(void* userData, const char* format, ...) {
        auto* writer = static_cast<ChunkWriter*>(userData);
        char small[256];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(small, sizeof(small), format, arguments);
        va_end(arguments);
        if (length < 0) {
            writer->failed = true;
            return;
        }
        // vsnprintf returns the length without the terminator: 255 fits the 256-byte buffer, while
        // 256 was cut and is formatted again in full.
        if (static_cast<size_t>(length) < sizeof(small)) {
            writer->Add(small, static_cast<size_t>(length));
            return;
        }
        tov::utf8string large;
        // The first pass used up the argument list, so it has to be started again.
        va_start(arguments, format);
        large.vsprintf(format, arguments);
        va_end(arguments);
        writer->Add(large.data(), large.size());
    }
};

// Feeds the parser the chunks' texts in order, one inflated chunk at a time.
// The chunks were checked against the document before the parse starts.
class ChunkReader : public JSONTextReader {
public:
    struct Chunk {
        const uint8_t* compressed;
        uint32_t compressedLength;
        uint32_t plainLength;
    };
    using Chunks = std::vector<Chunk, tov::StdAllocator<Chunk>>;

    // Settling here makes the first chunk's text available before the first call to Current. The
    // reader holds a reference to the list, whose records point into the document, so both must
    // outlive it.
    explicit ChunkReader(const Chunks& chunks) : m_chunks(chunks) { Settle(); }

    void Advance(uint32_t count) override {
        m_position += count;
        Settle();
    }
    const char* Current() override {
        // An empty string stands for the end of the text, both after the last chunk and after a
        // failed inflate; Failed tells the two apart.
        if (m_failed || m_position >= m_length) return "";
        return reinterpret_cast<const char*>(m_text.data()) + m_position;
    }
    bool Failed() const { return m_failed; }

private:
    // Past the end of a chunk (or at an empty one) the next chunk is read.
    void Settle() {
        while (m_position >= m_length && !m_failed && m_next < m_chunks.size()) NextChunk();
    }

    // Overwrites the text buffer, so a pointer taken from Current must not be used after an
    // Advance.
    void NextChunk() {
        m_position = 0;
        m_length = 0;
        if (m_next >= m_chunks.size()) return;
        const Chunk& chunk = m_chunks[m_next++];
        // One byte more for the terminator the parser reads up to.
        m_text.assign(size_t(chunk.plainLength) + 1, 0);
        // A stream that yields more or fewer bytes than promised counts as failed. m_length is
        // still 0 then, so none of its partial output reaches the parser.
        if (!TQInflateExactly(chunk.compressed, chunk.compressedLength, m_text.data(),
                              chunk.plainLength)) {
            m_failed = true;
            return;
        }
        // A zero byte inside the text ends it there, as the parser would.
        m_length = std::strlen(reinterpret_cast<const char*>(m_text.data()));
    }

    const Chunks& m_chunks;
    size_t m_next = 0;
    TQSaveBytes m_text;
    size_t m_position = 0;
    size_t m_length = 0;
    bool m_failed = false;
};

// The current kind's chunk records, checked against the document: each
// header and its bytes inside the payload, the payload used up exactly, and
// every plain length believable.
bool ReadCurrentChunks(const uint8_t* document, size_t size, ChunkReader::Chunks& chunks) {
    if (size < kHeaderSize) return false;
    const uint64_t payload = TQReadSaveWord(document + 4);
    const uint32_t count = TQReadSaveWord(document + 8);
    if (payload > size - kHeaderSize) return false;
    const uint8_t* at = document + kHeaderSize;
    uint64_t left = payload;
    // The count sizes no allocation; one that is too large simply runs out of payload. A single
    // record of 50 compressed bytes needs a payload of 58: left goes from 58 to 50 to 0.
    for (uint32_t i = 0; i < count; ++i) {
        if (left < 8) return false;
        const uint32_t plain = TQReadSaveWord(at);
        const uint32_t compressed = TQReadSaveWord(at + 4);
        left -= 8;
        if (compressed > left || !TQIsPlausiblePlainLength(plain, compressed)) return false;
        chunks.push_back(ChunkReader::Chunk{at + 8, compressed, plain});
        at += 8 + uint64_t(compressed);
        left -= compressed;
    }
    return left == 0;
}

}  // namespace

uint32_t TQGetProfileBlobKind(const void* data, size_t size) {
    if (data == nullptr || size <= 4) return kProfileBlobKindNone;
    return TQReadSaveWord(static_cast<const uint8_t*>(data));
}

void TQProfileBlobNoIndent(JSONWriteFunc, void*, int32_t) {}

std::unique_ptr<TQProfileSaveBlob> TQProfileSaveBlob::Create(uint32_t tag) {
    // Unpack relies on this list to refuse unknown tags, and reads whatever passes and is neither
    // current nor text as a chunk table. A new kind therefore needs a branch there too.
    if (tag != kProfileBlobKindCurrent && tag != kProfileBlobKindText &&
        tag != kProfileBlobKindChunkTable) {
        return nullptr;
    }
    return std::unique_ptr<TQProfileSaveBlob>(new TQProfileSaveBlob(tag));
}

TQProfileSaveBlob::~TQProfileSaveBlob() = default;

//===--- Packing the current kind --------------------------------------===//

bool TQProfileSaveBlob::Pack(TQSaveBytes& document) const {
    document.clear();
    if (m_tag != kProfileBlobKindCurrent || m_tree == nullptr) return false;
    ChunkWriter writer;
    m_tree->WriteText(&ChunkWriter::Sink, &TQProfileBlobNoIndent, &writer, 0);
    writer.Flush();
    if (writer.failed) return false;
    uint64_t payload = 0;
    for (const PackedChunk& chunk : writer.chunks) payload += chunk.compressed.size() + 8;
    // The payload size is stored in 32 bits. Chunks of 100 and 50 compressed bytes give a payload
    // of 166 and a document of 178 bytes.
    if (payload > UINT32_MAX - kHeaderSize) return false;
    document.reserve(kHeaderSize + payload);
    TQAppendSaveWord(document, kProfileBlobKindCurrent);
    TQAppendSaveWord(document, static_cast<uint32_t>(payload));
    TQAppendSaveWord(document, static_cast<uint32_t>(writer.chunks.size()));
    for (const PackedChunk& chunk : writer.chunks) {
        TQAppendSaveWord(document, chunk.plainLength);
        TQAppendSaveWord(document, static_cast<uint32_t>(chunk.compressed.size()));
        document.insert(document.end(), chunk.compressed.begin(), chunk.compressed.end());
    }
    return true;
}

//===--- Unpacking ------------------------------------------------------===//

std::unique_ptr<TQProfileSaveBlob> TQProfileSaveBlob::Unpack(const uint8_t* document,
                                                             size_t size,
                                                             TQSaveChunkList& chunks) {
    chunks.clear();
    const uint32_t tag = TQGetProfileBlobKind(document, size);
    std::unique_ptr<TQProfileSaveBlob> blob = Create(tag);
    if (blob == nullptr) return nullptr;

    if (tag == kProfileBlobKindCurrent) {
        ChunkReader::Chunks records;
        if (!ReadCurrentChunks(document, size, records)) return nullptr;
        ChunkReader reader(records);
        JSONValuePtr value = JSONParseReader(reader, nullptr);
        // A failed inflate looks to the parser like the end of the text, so a value may still have
        // come out; the flag has to be checked as well.
        if (value == nullptr || reader.Failed()) return nullptr;
        blob->m_tree = value->AsObject();
        return blob;
    }

    if (tag == kProfileBlobKindText) {
        const char* text = reinterpret_cast<const char*>(document);
        const void* end = std::memchr(document, 0, size);
        const size_t length =
            end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - document)
                           : size;
        blob->m_text.assign(text, length);
        TQSaveBytes chunk;
        if (!TQCompressTextToChunk(text, length, chunk)) return nullptr;
        chunks.push_back(std::move(chunk));
        return blob;
    }

    // The chunk table: every length inside the blob, summed in 64 bits.
    if (size < kHeaderSize) return nullptr;
    const uint32_t count = TQReadSaveWord(document + 8);
    // Two chunks put the end of the table at 12 + 8 = 20. It is checked before the lengths are
    // read, as they lie inside the table. The stored total size is not consulted.
    const uint64_t tableEnd = kHeaderSize + 4 * uint64_t(count);
    if (tableEnd > size) return nullptr;
    uint64_t total = tableEnd;
    for (uint32_t i = 0; i < count; ++i) total += TQReadSaveWord(document + kHeaderSize + 4 * i);
    if (total > size) return nullptr;
    chunks.reserve(count);
    const uint8_t* at = document + tableEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = TQReadSaveWord(document + kHeaderSize + 4 * i);
        chunks.emplace_back(at, at + length);
        at += length;
    }
    return blob;
}

//===--- The older kinds' chunks ---------------------------------------===//

bool TQCompressTextToChunk(const char* text, size_t length, TQSaveBytes& chunk) {
    chunk.clear();
    if (length > kMaxSavePlainLength) return false;
    TQAppendSaveWord(chunk, static_cast<uint32_t>(length));
    // The compressor appends behind the length word already there. On failure it takes off only
    // what it appended, hence the clear below.
    if (!TQCompressLevel9(reinterpret_cast<const uint8_t*>(text), length, chunk)) {
        chunk.clear();
        return false;
    }
    return true;
}

bool TQInflateTextChunk(const TQSaveBytes& chunk, tov::utf8string& text) {
    text.clear();
    if (chunk.size() < 4) return false;
    const uint32_t length = TQReadSaveWord(chunk.data());
    // Checked before the resize, so a false length cannot cause a huge allocation.
    if (!TQIsPlausiblePlainLength(length, chunk.size() - 4)) return false;
    text.resize(length);
    if (!TQInflateExactly(chunk.data() + 4, chunk.size() - 4,
                          reinterpret_cast<uint8_t*>(text.data()), length)) {
        text.clear();
        return false;
    }
    return true;
}

// No tag is put in front: the text's own first four bytes must equal kProfileBlobKindText for
// Unpack to accept it. A zero byte inside the text would end it there on reading.
void TQWriteTextKindBlob(const tov::utf8string& text, TQSaveBytes& document) {
    document.assign(text.begin(), text.end());
    document.push_back(0);
}

bool TQWriteChunkTableBlob(const TQSaveChunkList& chunks, TQSaveBytes& document) {
    document.clear();
    // Unlike the current kind's payload size, this total counts the header and the table: chunks
    // of 10 and 20 bytes give 12 + 8 + 30 = 50.
    uint64_t total = kHeaderSize + 4 * uint64_t(chunks.size());
    for (const TQSaveBytes& chunk : chunks) total += chunk.size();
    if (total > UINT32_MAX) return false;
    TQAppendSaveWord(document, kProfileBlobKindChunkTable);
    TQAppendSaveWord(document, static_cast<uint32_t>(total));
    TQAppendSaveWord(document, static_cast<uint32_t>(chunks.size()));
    // All lengths come before the first chunk's bytes, hence two passes over the list.
    for (const TQSaveBytes& chunk : chunks) TQAppendSaveWord(document, static_cast<uint32_t>(chunk.size()));
    for (const TQSaveBytes& chunk : chunks) document.insert(document.end(), chunk.begin(), chunk.end());
    return true;
}
