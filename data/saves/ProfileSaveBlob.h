// The bytes of a profile document ("PROFILE"): a save blob whose first
// little-endian word names its kind. The current kind holds the profile's
// JSON tree as zlib chunks of its text; two older kinds are still read (a
// plain text document, and a table of opaque byte chunks) and only tools
// write them.
//
// Current kind, all words little-endian:
//   u32 tag 0x12121212, u32 payload size (bytes after this header),
//   u32 chunk count, then each chunk: u32 plain length, u32 compressed
//   length, the zlib stream. A chunk holds at most kProfileBlobChunkText
//   bytes of text unless one piece the JSON writer emits is longer.
// Text kind: the whole blob, tag bytes included, is the text, ended by a
//   zero byte.
// Chunk-table kind: u32 tag 0x66669999, u32 total size, u32 count N, N u32
//   lengths, the chunks' bytes; the chunks this program makes are a u32 text
//   length followed by a zlib stream of the text.
//
// The text of the current kind is never held whole: packing compresses it
// piece by piece, unpacking inflates one chunk at a time into the parser.
// Every length read is checked against the bytes that remain, and plain
// lengths against SaveCompression.h's bounds, before anything is allocated.
//
// Any thread; a blob is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/saves/SaveCompression.h"
#include "tov/Strings/utf8string.h"

inline constexpr uint32_t kProfileBlobKindCurrent = 0x12121212;
inline constexpr uint32_t kProfileBlobKindText = 0x3C50726F;        // still read
inline constexpr uint32_t kProfileBlobKindChunkTable = 0x66669999;  // still read
// No kind: a null blob, or one of 4 bytes or fewer.
inline constexpr uint32_t kProfileBlobKindNone = 0;

// Text bytes per chunk of the current kind.
inline constexpr size_t kProfileBlobChunkText = 0x20000;

// The first four bytes as a little-endian word, or kProfileBlobKindNone.
uint32_t TQGetProfileBlobKind(const void* data, size_t size);
// The indentation of the blob's JSON text: none, only the writer's line breaks.
void TQProfileBlobNoIndent(JSONWriteFunc write, void* userData, int32_t depth);

// The byte chunks of the older kinds, kept by the profile save that read them.
using TQSaveChunkList = std::vector<TQSaveBytes, tov::StdAllocator<TQSaveBytes>>;

class TQProfileSaveBlob {
public:
    TOV_DECLARE_ALLOCATION

    // An empty blob of a known kind; null for any other tag.
    static std::unique_ptr<TQProfileSaveBlob> Create(uint32_t tag);
    ~TQProfileSaveBlob();
    TQProfileSaveBlob(const TQProfileSaveBlob&) = delete;
    TQProfileSaveBlob& operator=(const TQProfileSaveBlob&) = delete;

    uint32_t GetTag() const { return m_tag; }
    // The current kind's tree (null for the others, or none set).
    JSONObject* GetTree() const { return m_tree; }
    void SetTree(JSONObject* tree) { m_tree = tree; }
    // The text kind's text, without its terminator.
    const tov::utf8string& GetText() const { return m_text; }

    // The document of a current-kind blob with a tree; false for any other.
    [[nodiscard]] bool Pack(TQSaveBytes& document) const;

    // The blob the document holds, or null when its tag names no kind or its
    // bytes are bad. `chunks` is emptied, and takes the older kinds' chunks
    // (the text kind's text as one chunk made by TQCompressTextToChunk).
    static std::unique_ptr<TQProfileSaveBlob> Unpack(const uint8_t* document, size_t size,
                                                     TQSaveChunkList& chunks);

private:
    explicit TQProfileSaveBlob(uint32_t tag) : m_tag(tag) {}

    uint32_t m_tag;
    JSONObjectPtr m_tree;     // current kind
    tov::utf8string m_text;   // text kind
};

// A chunk {u32 text length, zlib stream (level 9) of the text}; false, with
// the chunk empty, when compression fails.
bool TQCompressTextToChunk(const char* text, size_t length, TQSaveBytes& chunk);
// The text of such a chunk; false for a chunk that is not one.
bool TQInflateTextChunk(const TQSaveBytes& chunk, tov::utf8string& text);

// The older kinds' layouts, for tools and tests.
void TQWriteTextKindBlob(const tov::utf8string& text, TQSaveBytes& document);
// False when the blob would not fit the kind's 32-bit sizes.
bool TQWriteChunkTableBlob(const TQSaveChunkList& chunks, TQSaveBytes& document);
