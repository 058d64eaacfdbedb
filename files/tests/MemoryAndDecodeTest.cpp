// Memory files, the memory overlay's configuration text, AES-256 and the
// decode file system's enciphered copies.
#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <sys/stat.h>

#include <cstring>

#include "FilesTestSupport.h"
#include "files/Aes256.h"
#include "files/DecodeFileSystem.h"
#include "files/EncipheredFile.h"
#include "files/FileSystemMountTable.h"
#include "files/MemoryOverlayFileSystem.h"
#include "files/NativeFileSystem.h"
#include "files/StdioFileOps.h"

using files_test::Bytes;
using files_test::MakeMemoryFile;
using files_test::PathSetFileSystem;
using files_test::ReadAll;
using files_test::ReadText;
using files_test::TempFolder;

namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector FromHex(const std::string& hex) {
    ByteVector bytes;
    // Stopping at i + 1 < size keeps the loop off an odd last digit, which is dropped, and runs no
    // pass at all for an empty string. "0a1f" gives the two bytes 0x0a and 0x1f.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Copies the enciphered buffer into a vector and hands the original straight back to tov::Free, so
// callers never own raw memory. The key pointer must address a whole AES-256 key of 32 bytes.
ByteVector Encipher(const ByteVector& plain, const uint8_t* key) {
    uint32_t size = 0;
    uint8_t* data = EncipherFileData(plain.data(), uint32_t(plain.size()), key, &size);
    ByteVector bytes(data, data + size);
    tov::Free(data);
    return bytes;
}

ByteVector DefaultKey() {
    ByteVector key(Aes256::kKeySize);
    GetDefaultFileKey(key.data());
    return key;
}

// Turns the refusal into a text of its own, so a table of expected names and a refused path can
// both be checked with EXPECT_EQ.
std::string EncodedName(const char* path) {
    char encoded[DecodeFileSystem::kMaxEncodedName + 1];
    return DecodeFileSystem::EncodeName(path, encoded, sizeof(encoded)) ? encoded : "<refused>";
}

}  // namespace

TEST(Aes256, MatchesThePublishedVectorsAndAnIndependentImplementation) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        // FIPS-197 appendix C.3.
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        // SP 800-38A, ECB-AES256.
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "6bc1bee22e409f96e93d7e117393172a", "f3eed1bdb5d2a03c064b5a7e3db181f8"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f69f2445df4f9b17ad2b417be66c3710", "23304b7a39f9f3ff067d8d8f9e24ecc7"},
    };
    for (const Case& test : cases) {
        ByteVector key = FromHex(test.key), plain = FromHex(test.plain),
                   cipher = FromHex(test.cipher);
        // One array serves both directions: ExpandDecryptKey overwrites the encryption schedule,
        // so encryption has to be finished before it runs.
        uint32_t schedule[Aes256::kScheduleWords];
        uint8_t out[16];
        // AES-256 uses 14 rounds. The expansion returns that count and the block functions take it
        // as an argument.
        ASSERT_EQ(Aes256::ExpandEncryptKey(schedule, key.data()), 14);
        Aes256::EncryptBlock(schedule, 14, plain.data(), out);
        EXPECT_EQ(ByteVector(out, out + 16), cipher) << test.plain;
        ASSERT_EQ(Aes256::ExpandDecryptKey(schedule, key.data()), 14);
        Aes256::DecryptBlock(schedule, 14, cipher.data(), out);
        EXPECT_EQ(ByteVector(out, out + 16), plain) << test.cipher;
    }
    // The key expansion's last word (FIPS-197 appendix A.3).
    uint32_t schedule[Aes256::kScheduleWords];
    // The vector from FromHex is a temporary that lives until the end of this statement, which is
    // long enough for the expansion to read the key.
    Aes256::ExpandEncryptKey(schedule, FromHex(cases[1].key).data());
    // 14 rounds need 15 round keys of 4 words each, 60 words in all, so index 59 is the last one
    // and depends on the whole chain before it.
    EXPECT_EQ(schedule[59], 0x706c631eu);

    // Generated keys and blocks against nettle's AES.
    uint32_t state = 99;
    // A linear congruential generator with a fixed seed, so a failing round comes back on every
    // run. The top byte is taken because the low bits of such a generator repeat after short
    // periods.
    auto next = [&] { return uint8_t((state = state * 1664525u + 1013904223u) >> 24); };
    for (int round = 0; round < 50; ++round) {
        uint8_t key[32], block[16], ours[16], theirs[16], back[16];
        for (uint8_t& byte : key) byte = next();
        for (uint8_t& byte : block) byte = next();
        aes256_ctx context;
        aes256_set_encrypt_key(&context, key);
        aes256_encrypt(&context, 16, theirs, block);
        uint32_t encrypt[Aes256::kScheduleWords], decrypt[Aes256::kScheduleWords];
        Aes256::EncryptBlock(encrypt, Aes256::ExpandEncryptKey(encrypt, key), block, ours);
        EXPECT_EQ(std::memcmp(ours, theirs, 16), 0);
        // Deciphers our own output rather than nettle's. Since the check above ties ours to
        // theirs, the two together cover both directions.
        Aes256::DecryptBlock(decrypt, Aes256::ExpandDecryptKey(decrypt, key), ours, back);
        EXPECT_EQ(std::memcmp(back, block, 16), 0);
    }
}

TEST(EncipheredFile, RoundTripsEveryLengthAndRefusesSizesTheFormatCannotHave) {
    ByteVector key = DefaultKey();
    // The lengths sit on both sides of the 16-byte block boundary, with nothing at all and a
    // longer run as the extremes.
    for (size_t length : {0, 1, 15, 16, 17, 1000}) {
        ByteVector plain = files_test::PatternBytes(length, uint32_t(length));
        ByteVector data = Encipher(plain, key.data());
        // The data is padded up to whole blocks and followed by 4 more bytes that carry the plain
        // length. 17 bytes become 32 + 4 = 36, 16 become 16 + 4 = 20, and 0 become just 4.
        ASSERT_EQ(data.size(), (length + 15) / 16 * 16 + 4);
        uint32_t plainLength = 0;
        ASSERT_TRUE(DecipherFileData(data.data(), uint32_t(data.size()), key.data(), &plainLength));
        // Deciphering happens in place, so the plain bytes are at the front of the same buffer.
        // What follows plainLength is padding and trailer and must not be compared.
        EXPECT_EQ(ByteVector(data.begin(), data.begin() + plainLength), plain);
    }
    // The text is exactly one block long, which puts the length field at offset 16, right behind
    // it.
    ByteVector tooLong = Encipher(Bytes("sixteen bytes!!!"), key.data());
    tooLong[16] = 17;  // plain length beyond the one block
    // 3 bytes cannot hold the length field, and 21 leave 17 after it, which is not a whole number
    // of blocks. Each case is copied into bad because deciphering needs writable data.
    for (ByteVector bad : {ByteVector(3), ByteVector(21), tooLong}) {
        uint32_t plainLength = 0;
        EXPECT_FALSE(DecipherFileData(bad.data(), uint32_t(bad.size()), key.data(), &plainLength))
            << bad.size();
    }
}

TEST(DecodeFileSystem, EncipheredCopiesLiveUnderTheFnv1HashOfTheirFileName) {
    EXPECT_EQ(HashNameFnv1_64(""), 0xCBF29CE484222325ULL);
    EXPECT_EQ(HashNameFnv1_64("abc"), 0xD8DCCA186BAFADCBULL);
    struct Case {
        const char* path;
        const char* encoded;
    };
    // Only the part after the last '/', '\' or ':' is replaced, by 16 lower-case hex digits. The
    // folder part is kept as written, mixed separators included. "Data/" has no name after its
    // separator, so it gets the hash's starting value.
    const Case cases[] = {
        {"Data/abc", "Data/d8dcca186bafadcb"},
        {"abc", "d8dcca186bafadcb"},
        {"C:abc", "C:d8dcca186bafadcb"},
        {"C:\\Game/Data\\abc", "C:\\Game/Data\\d8dcca186bafadcb"},
        {"Data/", "Data/cbf29ce484222325"},
    };
    for (const Case& test : cases) EXPECT_EQ(EncodedName(test.path), test.encoded);
    // The path is 1020 + 1 + 3 = 1024 characters, and hashing would stretch it to 1020 + 1 + 16 =
    // 1037. EncodeName has to report failure instead of cutting the name short.
    EXPECT_EQ(EncodedName((std::string(1020, 'd') + "/abc").c_str()), "<refused>");
}

TEST(MemoryFile, SeekReachesTheEndButAnOverlayFileRefusesIt) {
    IFilePtr memory = MakeMemoryFile(Bytes("0123456789"), 77);
    char byte;
    // Position 10 is one past the last byte. It is a valid place to stand, but a read there gives
    // 0 bytes.
    EXPECT_TRUE(memory->Seek(10));
    EXPECT_EQ(memory->Read(&byte, 1), 0u);
    EXPECT_FALSE(memory->Seek(11));
    // The refused seek to 11 must leave the position where the earlier one put it.
    EXPECT_EQ(memory->Tell(), 10u);
    EXPECT_EQ(memory->GetModificationTime(), 77u);
    EXPECT_FALSE(memory->Write("x", 1));
    memory->Close();
    EXPECT_EQ(memory->GetSize(), 0u);
    // Once closed, the file refuses even position 0, which was valid while it was open.
    EXPECT_FALSE(memory->Seek(0));

    CountedPtr<PathSetFileSystem> inner(new PathSetFileSystem("inner", 0, {}));
    CountedPtr<MemoryOverlayFileSystem> overlay(MemoryOverlayFileSystem::Create(inner, 0));
    // The text must come from tov::Malloc because the overlay takes the buffer over when
    // SetConfigText succeeds. The test therefore doesn't free it.
    void* text = tov::Malloc(10);
    std::memcpy(text, "0123456789", 10);
    ASSERT_TRUE(overlay->SetConfigText(text, 10));
    IFilePtr config = OpenFileCounted(overlay, "Config.ini");
    ASSERT_TRUE(config);
    // Unlike the plain memory file above, the overlay's file accepts only positions that hold a
    // byte: 0 to 9 for these 10 bytes.
    EXPECT_FALSE(config->Seek(10));
    EXPECT_TRUE(config->Seek(9));
    EXPECT_TRUE(config->Write("XXXX", 4));  // reported as written, changes nothing
    EXPECT_EQ(ReadText(overlay, "Config.ini"), "0123456789");
    EXPECT_EQ(config->GetModificationTime(), 0u);
}

TEST(MemoryOverlay, ServesConfigIniWhateverItsCaseOnlyAtTheTopAndOnlyOnce) {
    // Requests travel from frontend to overlay to backend to content. The content has a Config.ini
    // only inside Data, so an answer for the top-level name can come only from the overlay.
    CountedPtr<FileSystemMountTable> backend(FileSystemMountTable::Create(0));
    CountedPtr<PathSetFileSystem> content(new PathSetFileSystem("content", 0, {"Data/Config.ini"}));
    backend->Mount("", content);
    CountedPtr<MemoryOverlayFileSystem> overlay(MemoryOverlayFileSystem::Create(backend, 0));
    CountedPtr<FileSystemMountTable> frontend(FileSystemMountTable::Create(0));
    frontend->Mount("", overlay);

    void* text = tov::Malloc(12);
    std::memcpy(text, "Sleep=5\n;end", 12);
    ASSERT_TRUE(overlay->SetConfigText(text, 12));
    for (const char* path : {"Config.ini", "config.ini", "CONFIG.INI", "Config.INI"}) {
        EXPECT_TRUE(frontend->QueryFile(path)) << path;
        EXPECT_EQ(ReadText(frontend, path), "Sleep=5\n;end") << path;
    }
    // A PathSetFileSystem answers with its own name and the path it was asked for, which shows
    // that this request went through the overlay to the content.
    EXPECT_EQ(ReadText(frontend, "Data/Config.ini"), "content:Data/Config.ini");
    // The content matches paths by exact case. The overlay ignores case for its own file but
    // doesn't extend that to paths it passes on.
    EXPECT_FALSE(frontend->QueryFile("Data/config.ini"));

    void* again = tov::Malloc(4);
    std::memcpy(again, "new!", 4);
    EXPECT_FALSE(overlay->SetConfigText(again, 4));  // not taken: still ours to free
    tov::Free(again);
    EXPECT_EQ(ReadText(frontend, "config.ini"), "Sleep=5\n;end");
    frontend->UnmountAll();
}

namespace {

// Copies the text without its terminating zero into a tov::Malloc block, which the buffer releases
// through FreeMallocedData. The 5 is the modification time that files opened on it report.
MemoryBuffer* TextBuffer(const char* text) {
    const uint32_t size = uint32_t(std::strlen(text));
    void* data = tov::Malloc(size);
    std::memcpy(data, text, size);
    return MemoryBuffer::Create(data, size, 5, &MemoryBuffer::FreeMallocedData, nullptr);
}

}  // namespace

// A file replaced or removed while a reader has it open: the reader goes on
// with the bytes it opened, later opens see the new ones or the inner file.
TEST(MemoryOverlay, AReplacedOrRemovedFileLeavesItsOpenReadersTheirBytes) {
    CountedPtr<PathSetFileSystem> inner(
        new PathSetFileSystem("inner", 0, {"Data/Audio/Recorder.wav"}));
    CountedPtr<MemoryOverlayFileSystem> overlay(MemoryOverlayFileSystem::Create(inner, 0));
    const char* path = "Data\\Audio\\Recorder.wav";
    ASSERT_TRUE(overlay->SetFile(path, TextBuffer("first take")));
    // Stored with backslashes and opened with slashes and other casing: the overlay treats both
    // spellings as one file.
    IFilePtr first = OpenFileCounted(overlay, "data/audio/RECORDER.WAV");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetModificationTime(), 5u);

    ASSERT_TRUE(overlay->SetFile(path, TextBuffer("second")));
    EXPECT_EQ(ReadText(overlay, path), "second");
    // A null buffer removes the entry, after which the same path falls through to the inner file
    // system.
    ASSERT_TRUE(overlay->SetFile(path, nullptr));
    EXPECT_EQ(ReadText(overlay, "Data/Audio/Recorder.wav"), "inner:Data/Audio/Recorder.wav");
    EXPECT_TRUE(overlay->SetFile(path, nullptr));  // nothing left to remove
    EXPECT_FALSE(overlay->SetFile(nullptr, TextBuffer("refused")));

    char bytes[16] = {};
    // The entry has been replaced and then removed by now, yet the reader still gets its 10 bytes.
    // 16 were asked for, so the count also shows that the read stops at the end.
    ASSERT_EQ(first->Read(bytes, sizeof bytes), 10u);
    EXPECT_EQ(std::string(bytes, 10), "first take");
}

namespace {

// Serves one file that claims more bytes than it gives.
class ShortReadFileSystem : public IFileSystem {
public:
    explicit ShortReadFileSystem(ByteVector bytes) : m_bytes(std::move(bytes)) {}
    uint32_t GetPriority() override { return 0; }
    bool QueryFile(const char* path) override {
        // Answers only to the hashed name. A query for the plain "a.ini" fails, which makes the
        // decode file system turn to the enciphered copy.
        return std::strcmp(path, EncodedName("a.ini").c_str()) == 0;
    }
    bool OpenFile(const char* path, IFile** out) override {
        if (!QueryFile(path)) return false;
        *out = new ShortFile(m_bytes);
        return true;
    }

private:
    class ShortFile : public IFile {
    public:
        explicit ShortFile(ByteVector bytes) : m_file(MakeMemoryFile(bytes)) {}
        uint32_t Read(void* destination, uint32_t count) override {
            // Requests above 16 bytes come back 16 short, while GetSize still reports the full
            // length. Asking for 116 bytes yields 100; asking for 16 or fewer is served in full.
            return m_file->Read(destination, count > 16 ? count - 16 : count);
        }
        uint32_t GetSize() override { return m_file->GetSize(); }
        uint32_t Tell() override { return m_file->Tell(); }
        bool Seek(uint32_t position) override { return m_file->Seek(position); }
        uint64_t GetModificationTime() override { return 0; }
        bool IsOpen() override { return m_file->IsOpen(); }
        void Close() override { m_file->Close(); }
        bool Write(const void*, uint32_t) override { return false; }

    private:
        IFilePtr m_file;
    };
    ByteVector m_bytes;
};

}  // namespace

TEST(DecodeFileSystem, ServesPlainFilesFirstAndDeciphersCopiesUnderTheirHashedNames) {
    TempFolder folder;
    ByteVector key = DefaultKey();
    const std::string secret = "[Audio]\nVolume=7\n";
    folder.Write("Data/plain.txt", "plain");
    std::string secretPath =
        folder.Write("Data/" + EncodedName("secret.ini"), Encipher(Bytes(secret), key.data()));
    folder.Write("Data/both.txt", "the plain one");
    // Both a plain file and an enciphered copy exist for this name, with different texts, so the
    // result tells which of them was served.
    folder.Write("Data/" + EncodedName("both.txt"),
                 Encipher(Bytes("the enciphered one"), key.data()));
    folder.Write("Data/" + EncodedName("odd.ini"), ByteVector(21, 1));
    ByteVector overlong = Encipher(Bytes("x"), key.data());
    // The one-byte text fills one block, and offset 16 starts its length field. 200 claims far
    // more than the 16 bytes present.
    overlong[16] = 200;
    folder.Write("Data/" + EncodedName("overlong.ini"), overlong);

    CountedPtr<NativeFileSystem> native(
        NativeFileSystem::Create((folder.Path() + "/").c_str(), GetStdioFileOps(), nullptr, 0));
    CountedPtr<DecodeFileSystem> decode(DecodeFileSystem::Create(native));
    EXPECT_EQ(decode->GetPriority(), 20u);

    EXPECT_EQ(ReadText(decode, "Data/plain.txt"), "plain");
    EXPECT_EQ(ReadText(decode, "Data/both.txt"), "the plain one");
    EXPECT_TRUE(decode->QueryFile("Data/secret.ini"));
    IFilePtr file = OpenFileCounted(decode, "Data\\secret.ini");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file), Bytes(secret));
    struct stat status;
    ASSERT_EQ(stat(secretPath.c_str(), &status), 0);
    // The time reported is that of the enciphered copy on disk, under its hashed name.
    EXPECT_EQ(file->GetModificationTime(), uint64_t(status.st_mtime));
    EXPECT_FALSE(file->Write("x", 1));

    for (const char* refused : {"Data/odd.ini", "Data/overlong.ini", "Data/missing.ini"}) {
        // Starts as a non-null marker that is never dereferenced, so the check below proves that a
        // refused open sets the pointer to null rather than leaving it alone.
        IFile* out = reinterpret_cast<IFile*>(1);
        EXPECT_FALSE(decode->OpenFile(refused, &out)) << refused;
        EXPECT_EQ(out, nullptr) << refused;
    }
    EXPECT_EQ(ReadText(decode, "Data/secret.ini"), secret);  // unaffected by the refusals

    // Another key reads only what was enciphered with it.
    ByteVector otherKey(32, 0x42);
    folder.Write("Data/" + EncodedName("other.ini"), Encipher(Bytes("other key"), otherKey.data()));
    // Without a key argument, as for decode above, the default file key applies. Both objects
    // share the same native file system and differ only in the key.
    CountedPtr<DecodeFileSystem> otherDecode(DecodeFileSystem::Create(native, otherKey.data()));
    EXPECT_EQ(ReadText(otherDecode, "Data/other.ini"), "other key");
    // Asserts only that the text differs, not that opening with the wrong key is refused.
    EXPECT_NE(ReadText(decode, "Data/other.ini"), "other key");
}

TEST(DecodeFileSystem, AnEncipheredCopyThatReadsShortIsRefused) {
    ByteVector key = DefaultKey();
    // 100 plain bytes become 7 blocks and the length field, 112 + 4 = 116 bytes, well above the 16
    // at which reads start to fall short.
    CountedPtr<ShortReadFileSystem> inner(
        new ShortReadFileSystem(Encipher(files_test::PatternBytes(100, 1), key.data())));
    CountedPtr<DecodeFileSystem> decode(DecodeFileSystem::Create(inner));
    // The query succeeds because the name exists. The shortfall shows only when the open reads the
    // contents.
    EXPECT_TRUE(decode->QueryFile("a.ini"));
    EXPECT_FALSE(OpenFileCounted(decode, "a.ini"));
}
