// The save container and its cipher: every check of a read in its order, the
// padding of the last block, and lengths that lie.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/saves/SaveContainer.h"
#include "data/saves/tests/SaveTestSupport.h"
#include "files/Aes256.h"

namespace {

// Packs small texts, changes one field or byte at a time and checks which result the read gives,
// then tests the cipher on its own. The Pack and Unpack helpers fill in the default key and this
// user, so a test states only what differs. Offsets follow the header: version at 4, owner at 8,
// plain length at 16, payload from 20. The last test switches an AES engine setting that outlives
// it, and so has to switch it back.
const uint64_t kUser = 0x0110000100ABCDEFull;

TQSaveBytes Bytes(const std::string& text) {
    return TQSaveBytes(text.begin(), text.end());
}

// Bytes that zlib hardly shrinks.
TQSaveBytes Noise(size_t size, uint32_t seed) {
    TQSaveBytes bytes(size);
    // A linear congruential step for each byte, wrapping in 32 bits. The top byte is taken because
    // the low bits of such a generator repeat after short periods. The same seed gives the same
    // bytes on every run.
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

size_t CompressedLength(const TQSaveBytes& bytes) {
    TQSaveBytes out;
    EXPECT_TRUE(TQCompressLevel9(bytes.data(), bytes.size(), out));
    return out.size();
}

TQSaveBytes Pack(const TQSaveBytes& plain, uint64_t user = kUser) {
    TQSaveBytes file;
    EXPECT_TRUE(TQSaveContainer::Pack(TQSaveCipher(TQDefaultSaveKey()), user, plain.data(),
                                      static_cast<uint32_t>(plain.size()), file));
    return file;
}

// Takes the file by value because the container deciphers in place; the caller's copy stays as
// packed and can be read again.
SaveLoadResult Unpack(TQSaveBytes file, TQSaveBytes* plain = nullptr) {
    TQSaveBytes out;
    const SaveLoadResult result = TQSaveContainer::Unpack(
        TQSaveCipher(TQDefaultSaveKey()), &kUser, file.data(), file.size(), out);
    // Handed over on failure too, so a test can check that nothing was left in it.
    if (plain != nullptr) *plain = out;
    return result;
}


TEST(SaveContainer, KeepsTheBytesAndNamesItsWriter) {
    const TQSaveBytes plain = Bytes("{\"Profiles\" : []}");
    TQSaveBytes file = Pack(plain);
    TQSaveContainerHeader header;
    ASSERT_TRUE(TQSaveContainer::ReadHeader(file.data(), file.size(), header));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "EVAS");
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.userId, kUser);
    EXPECT_EQ(header.plainLength, plain.size());
    // The plain text is not readable in the file.
    EXPECT_EQ(std::string(file.begin(), file.end()).find("Profiles"), std::string::npos);
    TQSaveBytes read;
    EXPECT_EQ(Unpack(file, &read), kSaveLoadSuccess);
    EXPECT_EQ(read, plain);
}

TEST(SaveContainer, RoundTripsEmptyAndTinyTexts) {
    // Even the empty text has a payload: its zlib stream is 8 bytes long and is padded to one
    // block of 16.
    for (const std::string& text : {std::string(), std::string("x"), std::string("{}")}) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
        const TQSaveBytes plain = Bytes(text);
        TQSaveBytes read = Bytes("stale");
        EXPECT_EQ(Unpack(Pack(plain), &read), kSaveLoadSuccess);
        EXPECT_EQ(read, plain);
    }
}

TEST(SaveContainer, ChecksEachPartOfTheFileInOrder) {
    const TQSaveBytes good = Pack(Bytes("profile"));
    struct Case {
        const char* name;
        TQSaveBytes file;
        SaveLoadResult result;
    };
    std::vector<Case> cases;
    // One byte short of the end of the owner id, which is the least the first check accepts.
    cases.push_back({"15 bytes", TQSaveBytes(good.begin(), good.begin() + 15), kSaveLoadInvalid});
    TQSaveBytes magic = good;
    magic[0] = 'X';
    cases.push_back({"another magic", magic, kSaveLoadInvalid});
    TQSaveBytes version0 = good;
    savetest::PutWord(version0, 4, 0);
    cases.push_back({"version 0", version0, kSaveLoadInvalid});
    TQSaveBytes version2 = good;
    savetest::PutWord(version2, 4, 2);
    cases.push_back({"version 2", version2, kSaveLoadNewerVersion});
    // A newer version is told apart before the owner.
    TQSaveBytes newerOther = Pack(Bytes("profile"), kUser + 1);
    savetest::PutWord(newerOther, 4, 7);
    cases.push_back({"newer and foreign", newerOther, kSaveLoadNewerVersion});
    cases.push_back({"another user", Pack(Bytes("profile"), kUser + 1), kSaveLoadOtherUser});
    // Passes the magic, version and owner checks and fails at the layout check, which wants the
    // whole 20-byte header.
    cases.push_back({"16 bytes", TQSaveBytes(good.begin(), good.begin() + 16), kSaveLoadInvalid});
    TQSaveBytes ragged(good.begin(), good.begin() + 20);
    // An honest header followed by one byte more than a block, so it is refused before any
    // deciphering.
    ragged.resize(20 + 17, 0);
    cases.push_back({"payload of 17 bytes", ragged, kSaveLoadInvalid});
    // The seven letters compress to 15 bytes, a single block, so this cut leaves the bare header.
    // A payload of 0 bytes is still a whole number of blocks; the refusal comes from the claimed 7
    // plain bytes, which nothing can inflate to.
    cases.push_back({"cut after a block", TQSaveBytes(good.begin(), good.end() - 16),
                     kSaveLoadInvalid});
    TQSaveBytes longer = good;
    // The true length is 7. With 8 the stream ends one byte short, and with 6 further down it
    // would run past the end; both are plausible lengths, so it is the inflate that refuses them.
    savetest::PutWord(longer, 16, 8);
    cases.push_back({"plain length one more", longer, kSaveLoadInvalid});
    TQSaveBytes shorter = good;
    savetest::PutWord(shorter, 16, 6);
    cases.push_back({"plain length one less", shorter, kSaveLoadInvalid});
    TQSaveBytes damaged = good;
    // Offset 25 lies in the first payload block. One flipped bit garbles that whole block once
    // deciphered, and the inflate fails on it.
    damaged[25] ^= 0x40;
    cases.push_back({"damaged payload", damaged, kSaveLoadInvalid});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQSaveBytes plain;
        EXPECT_EQ(Unpack(c.file, &plain), c.result);
        // Holds for the early refusals and for a failed inflate alike, since no partly inflated
        // bytes may reach the caller.
        EXPECT_TRUE(plain.empty());
    }
}

TEST(SaveContainer, RefusesPlainLengthsThePayloadCannotHold) {
    TQSaveBytes file = Pack(Bytes("profile"));
    const size_t payload = file.size() - TQSaveContainer::kHeaderSize;
    // The payload is 16 bytes, so the first length is 16 * 1032 + 1 = 16513, just past the ratio.
    // The other two exceed both limits.
    for (uint64_t length : {uint64_t(payload * kMaxInflateRatio + 1), kMaxSavePlainLength + 1,
                            uint64_t(UINT32_MAX)}) {
        SCOPED_TRACE(length);
        TQSaveBytes lying = file;
        savetest::PutWord(lying, 16, static_cast<uint32_t>(length));
        EXPECT_EQ(Unpack(lying), kSaveLoadInvalid);
    }
    // Both limits are inclusive: 64 MiB itself may be claimed, and one compressed byte may stand
    // for 1032 plain bytes but not 1033.
    EXPECT_TRUE(TQIsPlausiblePlainLength(kMaxSavePlainLength, kMaxSavePlainLength));
    EXPECT_FALSE(TQIsPlausiblePlainLength(1033, 1));
}

TEST(SaveContainer, PadsOnlyAShortLastBlock) {
    // Noise whose compressed lengths are 32 and 33 bytes.
    auto noiseCompressingTo = [](size_t compressed) {
        // Tries growing sizes until one compresses to the wanted length. If none does, the empty
        // result stops the test at the asserts below.
        for (size_t size = 1; size < 64; ++size) {
            TQSaveBytes bytes = Noise(size, 7);
            if (CompressedLength(bytes) == compressed) return bytes;
        }
        return TQSaveBytes();
    };
    const TQSaveBytes exact = noiseCompressingTo(32);
    const TQSaveBytes oneMore = noiseCompressingTo(33);
    ASSERT_FALSE(exact.empty());
    ASSERT_FALSE(oneMore.empty());
    // A stream of 32 bytes fills two blocks and gains no third one; 33 bytes need 48.
    EXPECT_EQ(Pack(exact).size(), 20u + 32u);
    EXPECT_EQ(Pack(oneMore).size(), 20u + 48u);
    TQSaveBytes read;
    EXPECT_EQ(Unpack(Pack(oneMore), &read), kSaveLoadSuccess);
    EXPECT_EQ(read, oneMore);
}

TEST(SaveCipher, EnciphersEachBlockAloneAndPadsWithAZeroByte) {
    const TQSaveCipher cipher(TQDefaultSaveKey());
    uint8_t buffer[32];
    // Counts from 1 so that no plain byte is zero and the padding byte at 20 stands out. The
    // buffer has 32 bytes because enciphering fills up the second block.
    for (uint32_t i = 0; i < 20; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
    uint32_t length = 20;
    cipher.EncipherInPlace(buffer, length);
    EXPECT_EQ(length, 32u);
    // The length goes first here and the buffer second, the reverse of EncipherInPlace.
    ASSERT_TRUE(cipher.DecipherInPlace(length, buffer));
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], i + 1);
    EXPECT_EQ(buffer[20], 0);

    uint8_t blocks[32];
    std::memset(blocks, 0xA5, sizeof(blocks));
    uint32_t whole = 32;
    cipher.EncipherInPlace(blocks, whole);
    EXPECT_EQ(whole, 32u);
    // No chaining: the same plain block enciphers to the same bytes.
    EXPECT_EQ(std::memcmp(blocks, blocks + 16, 16), 0);
    // Twenty bytes are not a whole number of blocks, so deciphering refuses them, while
    // enciphering would have padded them.
    EXPECT_FALSE(cipher.DecipherInPlace(20, blocks));

    TQSaveCipher::Key key;
    // A key is 64 hex digits. The first text is too short, the second has the right length but
    // ends in a letter that is no digit, and the third shows that either case is read.
    EXPECT_FALSE(TQParseKeyText("00", key));
    EXPECT_FALSE(TQParseKeyText(std::string(63, '0').append("g").c_str(), key));
    ASSERT_TRUE(TQParseKeyText(std::string(62, '0').append("aF").c_str(), key));
    EXPECT_EQ(key[31], 0xAF);
}

TEST(SaveCipher, GivesTheSameBytesThroughEitherEngine) {
    // Twenty whole blocks (two groups in flight and a tail) and a short chunk.
    const TQSaveBytes plain = Noise(20 * 16 + 5, 11);
    const uint32_t wholeBytes = 20 * 16;
    uint32_t schedule[Aes256::kScheduleWords];
    const int rounds = Aes256::ExpandEncryptKey(schedule, TQDefaultSaveKey());
    // The reference is made one block at a time. As blocks do not depend on each other, the cipher
    // must give the same bytes however it groups them.
    TQSaveBytes expected(wholeBytes);
    for (uint32_t offset = 0; offset < wholeBytes; offset += 16)
        Aes256::EncryptBlock(schedule, rounds, plain.data() + offset, expected.data() + offset);

    // The instruction engine is tried only where the processor has it; the tables run everywhere.
    std::vector<Aes256::Engine> engines = {Aes256::Engine::kTables};
    if (Aes256::HasInstructions()) engines.push_back(Aes256::Engine::kInstructions);
    for (Aes256::Engine engine : engines) {
        SCOPED_TRACE(engine == Aes256::Engine::kTables ? "tables" : "instructions");
        Aes256::ForceTables(engine == Aes256::Engine::kTables);
        // Without this, a switch that did not take effect would run one engine twice and compare
        // nothing new.
        ASSERT_EQ(Aes256::ActiveEngine(), engine);
        const TQSaveCipher cipher(TQDefaultSaveKey());
        TQSaveBytes buffer = plain;
        // Makes room for the padding before enciphering: 325 bytes become 336, the 320 of the
        // whole blocks plus 16.
        buffer.resize(TQSaveCipher::RoundUp(uint32_t(plain.size())));
        uint32_t length = uint32_t(plain.size());
        cipher.EncipherInPlace(buffer.data(), length);
        EXPECT_EQ(length, wholeBytes + 16);
        EXPECT_EQ(TQSaveBytes(buffer.begin(), buffer.begin() + wholeBytes), expected);
        // The padded block has no reference bytes above, so it is checked by deciphering it again.
        ASSERT_TRUE(cipher.DecipherInPlace(length, buffer.data()));
        EXPECT_EQ(TQSaveBytes(buffer.begin(), buffer.begin() + plain.size()), plain);
        EXPECT_EQ(buffer[plain.size()], 0);
    }
    Aes256::ForceTables(false);
}

}  // namespace
