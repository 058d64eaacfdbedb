// Profile documents: the kinds, the current kind's chunks, the older kinds,
// and documents whose lengths lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "data/saves/ProfileSaveBlob.h"
#include "data/saves/tests/SaveTestSupport.h"
#include "data/tests/Support/JsonEnvironment.h"

namespace {



// Packs profile documents, unpacks them again and overwrites single length words to see that
// contradictions are refused. Parse and PackTree lead from JSON text to a document of the current
// kind, and Text turns a tree back into a string for comparison. In that kind the payload length
// is at 4, the chunk count at 8, and each chunk has its plain length, compressed length and bytes
// from 12 on. A chunk table instead has its whole length at 4 and the list of chunk lengths from
// 12.
JSONObjectPtr Parse(const char* text) {
    JSONValuePtr value = JSONParseText(&text, nullptr);
    return value != nullptr ? value->AsObject() : nullptr;
}

std::string Text(const JSONValue* value) {
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}

TQSaveBytes PackTree(JSONObject* tree) {
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
    blob->SetTree(tree);
    TQSaveBytes document;
    EXPECT_TRUE(blob->Pack(document));
    return document;
}

TEST(ProfileSaveBlob, KindIsTheFirstFourBytesOfALongerDocument) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t kind;
    };
    // The kind is read as a little-endian word, so 01 02 03 84 gives 0x84030201. An unknown word
    // is returned as it stands, and it is Create that answers it with null.
    const Case cases[] = {
        {"empty", {}, kProfileBlobKindNone},
        {"four bytes only", {0x12, 0x12, 0x12, 0x12}, kProfileBlobKindNone},
        {"current", {0x12, 0x12, 0x12, 0x12, 0x7B}, kProfileBlobKindCurrent},
        {"text", {0x6F, 0x72, 0x50, 0x3C, 0}, kProfileBlobKindText},
        {"chunk table", {0x99, 0x99, 0x66, 0x66, 0, 0}, kProfileBlobKindChunkTable},
        {"unknown", {0x01, 0x02, 0x03, 0x84, 0}, 0x84030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQGetProfileBlobKind(c.bytes.data(), c.bytes.size()), c.kind);
    }
    // The size alone would allow a kind; the null pointer has to be noticed as well.
    EXPECT_EQ(TQGetProfileBlobKind(nullptr, 16), kProfileBlobKindNone);
    EXPECT_EQ(TQProfileSaveBlob::Create(0x84030201), nullptr);
    TQSaveChunkList chunks;
    const uint8_t four[] = {0x12, 0x12, 0x12, 0x12};
    EXPECT_EQ(TQProfileSaveBlob::Unpack(four, sizeof(four), chunks), nullptr);
}

TEST(ProfileSaveBlob, ALargeTreePacksIntoBoundedChunksAndComesBack) {
    // About 300,000 bytes of text, written one small token at a time.
    JSONObjectPtr tree = new JSONObject();
    // An 11-character name and an 80-character value make 91 bytes, so 3000 members come to
    // 273,000 before quotes and commas. That is enough text to need the three chunks expected
    // below.
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Member%05d", i);
        tree->SetStringMember(JSONKey::Intern(name), std::string(80, 'a' + i % 26).c_str());
    }
    const std::string text = Text(tree);
    ASSERT_GT(text.size(), 270000u);

    const TQSaveBytes document = PackTree(tree);
    EXPECT_EQ(savetest::Word(document, 0), kProfileBlobKindCurrent);
    // The payload length leaves out the twelve bytes of kind, length and count.
    EXPECT_EQ(savetest::Word(document, 4), document.size() - 12);
    ASSERT_EQ(savetest::Word(document, 8), 3u);
    size_t at = 12;
    for (int chunk = 0; chunk < 3; ++chunk) {
        EXPECT_LE(savetest::Word(document, at), kProfileBlobChunkText);
        // Eight bytes for the chunk's two lengths, then its compressed bytes. The walk must end
        // exactly at the document's end, with nothing left over.
        at += 8 + savetest::Word(document, at + 4);
    }
    EXPECT_EQ(at, document.size());

    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> read =
        TQProfileSaveBlob::Unpack(document.data(), document.size(), chunks);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetTree(), nullptr);
    EXPECT_EQ(Text(read->GetTree()), text);
    // The current kind hands back a tree, unlike the text and chunk table kinds below, which fill
    // this list.
    EXPECT_TRUE(chunks.empty());
}

TEST(ProfileSaveBlob, RefusesADocumentWhoseLengthsLie) {
    const TQSaveBytes good = PackTree(Parse(R"({"Name" : "Alice", "Score" : 12})"));
    // The small tree fits one chunk, so offset 12 is its plain length, 16 its compressed length,
    // and its bytes start at 20.
    const uint32_t compressed = savetest::Word(good, 16);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // The true payload length is good.size() - 12, so good.size() - 13 leaves the chunk's last
    // byte outside. The factor 1033 is one more than kMaxInflateRatio allows.
    const Case cases[] = {
        {"payload past the end", 4, static_cast<uint32_t>(good.size())},
        {"payload short of the chunks", 4, static_cast<uint32_t>(good.size() - 13)},
        {"one chunk too many", 8, 2},
        {"compressed bytes past the payload", 16, compressed + 1},
        {"plain length one more", 12, savetest::Word(good, 12) + 1},
        {"plain length beyond any inflate", 12, compressed * 1033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQSaveBytes lying = good;
        savetest::PutWord(lying, c.offset, c.value);
        TQSaveChunkList chunks;
        EXPECT_EQ(TQProfileSaveBlob::Unpack(lying.data(), lying.size(), chunks), nullptr);
    }
    TQSaveChunkList chunks;
    TQSaveBytes damaged = good;
    // Flips the third compressed byte. All the lengths still agree, so the damage can show only
    // when the chunk is inflated.
    damaged[22] ^= 0xFF;
    EXPECT_EQ(TQProfileSaveBlob::Unpack(damaged.data(), damaged.size(), chunks), nullptr);
    // Eleven bytes end inside the chunk count.
    EXPECT_EQ(TQProfileSaveBlob::Unpack(good.data(), 11, chunks), nullptr);
    // The untouched document unpacks, so the refusals above come from the changes made to it.
    EXPECT_NE(TQProfileSaveBlob::Unpack(good.data(), good.size(), chunks), nullptr);
}

TEST(ProfileSaveBlob, ATextDocumentBecomesOneCompressedChunk) {
    // The first four characters are themselves the kind bytes 6F 72 50 3C, so GetText must give
    // them back as part of the text.
    const tov::utf8string text("orP<file version=\"3\"/>");
    TQSaveBytes document;
    TQWriteTextKindBlob(text, document);
    EXPECT_EQ(document.back(), 0);
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob =
        TQProfileSaveBlob::Unpack(document.data(), document.size(), chunks);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->GetTag(), kProfileBlobKindText);
    EXPECT_EQ(blob->GetText(), text);
    ASSERT_EQ(chunks.size(), 1u);
    // The chunk's plain length leaves out the zero byte that ends the document.
    EXPECT_EQ(savetest::Word(chunks[0], 0), text.size());
    tov::utf8string inflated;
    ASSERT_TRUE(TQInflateTextChunk(chunks[0], inflated));
    EXPECT_EQ(inflated, text);
}

TEST(ProfileSaveBlob, AChunkTableKeepsItsChunksAndRefusesLengthsOutsideIt) {
    TQSaveChunkList written(2);
    ASSERT_TRUE(TQCompressTextToChunk("{\"a\" : 1}", 9, written[0]));
    // Not a compressed chunk at all: unpacking a table copies out the chunks without inflating
    // them.
    written[1] = TQSaveBytes{1, 2, 3};
    TQSaveBytes document;
    ASSERT_TRUE(TQWriteChunkTableBlob(written, document));
    // Counts the whole document, where the current kind counts only what follows its first twelve
    // bytes.
    EXPECT_EQ(savetest::Word(document, 4), document.size());
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob =
        TQProfileSaveBlob::Unpack(document.data(), document.size(), chunks);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->GetTag(), kProfileBlobKindChunkTable);
    EXPECT_EQ(chunks, written);

    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // 12 + 4N and the lengths' sum would wrap in 32 bits.
    const Case cases[] = {
        {"count past the end", 8, 3},
        {"table wrapping 32 bits", 8, 0x40000000},
        {"length past the end", 12, savetest::Word(document, 12) + 4},
        {"lengths wrapping 32 bits", 16, 0xFFFFFFFFu - savetest::Word(document, 12) + 1},
    };
    // In 32 bits 0x40000000 entries of 4 bytes wrap to 0, and the table would seem to end at 12.
    // In the last row the second length is 2^32 minus the first, so their sum would wrap to 0 and
    // seem to fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQSaveBytes lying = document;
        savetest::PutWord(lying, c.offset, c.value);
        EXPECT_EQ(TQProfileSaveBlob::Unpack(lying.data(), lying.size(), chunks), nullptr);
    }
}

}  // namespace
