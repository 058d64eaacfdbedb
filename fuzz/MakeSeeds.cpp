// Writes the starting corpus of every harness from the project's own writers:
//   fv_fuzz_seeds <folder>   makes <folder>/<harness>/seed-N files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/input/WavFile.h"
#include "data/json/JSON.h"
#include "data/json/JSONWriter.h"
#include "data/saves/LocalProfileList.h"
#include "data/saves/ProfileSaveBlob.h"
#include "data/saves/SaveContainer.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "files/DeltaFileSystem.h"
#include "files/EncipheredFile.h"
#include "files/PathRules.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MessageTypes.h"
#include "fuzz/SeedNames.h"
#include "platform/gpu/D3DX.h"
#include "tools/actionmap/ActionMapWriter.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerBank.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/MalformedBanks.h"
#include "tools/bankgen/MusicBank.h"
#include "tools/bankgen/MusicSwitchBank.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/PlaylistBank.h"
#include "tools/bankgen/PositioningItems.h"
#include "tools/bankgen/SegmentBank.h"
#include "tools/bankgen/WaveWriter.h"
#include "tools/font/FontWriter.h"
#include "tools/image/ImageWriters.h"
#include "tools/kyf/KyfBytes.h"
#include "tools/kyf/KyfLegacy.h"
#include "tools/kyf/MeshScene.h"
#include "tools/animgen/ActorScene.h"
#include "tools/animgen/AnimGen.h"
#include "tools/meshgen/MeshGen.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tools/psarc/PsarcWriter.h"
#include "tools/shadergen/KsbFiles.h"
#include "tools/particlegen/LegacyRecords.h"
#include "tools/songgen/MalformedCharts.h"
#include "tov/Memory/Memory.h"
#include "tov/Streams/DataStream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder is made on demand, so callers need no setup. An existing file of the same number is
// overwritten, so a caller that feeds one harness from several sources must carry a single running
// index through them.
void Save(const fs::path& folder, const std::string& harness, int index, const Bytes& bytes) {
    fs::create_directories(folder / harness);
    std::ofstream out(folder / harness / ("seed-" + std::to_string(index)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Copies byte for byte and adds no terminator, so the harness gets just the characters of the
// text.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Shifts the bytes out lowest first, so the result doesn't depend on the host's order: 0x14050001
// becomes 01 00 05 14.
void PutLittleEndian(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One patched block per member, raw or deflated by turns.
Bytes PatchDelta() {
    // The file is laid out as header, entries, records, then block data. The first three have
    // fixed sizes, so every offset can be worked out before anything is written.
    const uint32_t entryCount = static_cast<uint32_t>(fuzz::kMemberPathCount);
    // Offsets count from the start of the file. They hold only while the bytes written below match
    // the constants: four words or 16 bytes for the header, a 16-byte digest and three words or 28
    // bytes for an entry, and three words or 12 bytes for a record.
    const uint32_t recordsAt = kDeltaHeaderSize + entryCount * kDeltaEntrySize;
    const uint32_t dataAt = recordsAt + entryCount * kDeltaRecordSize;
    Bytes out, records, data;
    PutLittleEndian(out, kDeltaMagic0);
    PutLittleEndian(out, kDeltaMagic1);
    PutLittleEndian(out, kDeltaVersion);
    PutLittleEndian(out, entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        // Asks for number i + 1 where PackageArchives asks for number i under the same path. The
        // last pass asks for number kMemberPathCount, one past the end of the path table, so
        // MemberBytes has to accept that.
        Bytes block = fuzz::MemberBytes(i + 1);
        // Each entry gets exactly one record, so its contents may not exceed one block.
        if (block.size() > kDeltaBlockSize) block.resize(kDeltaBlockSize);
        FileNameDigest digest = ArchivePathDigest(fuzz::kMemberPaths[i], true);
        out.insert(out.end(), digest.bytes, digest.bytes + 16);
        PutLittleEndian(out, static_cast<uint32_t>(block.size()));
        PutLittleEndian(out, 1);
        // Record i belongs to entry i. The two are appended in the same pass, which keeps this
        // product right.
        PutLittleEndian(out, recordsAt + i * kDeltaRecordSize);
        PutLittleEndian(records, 0);
        PutLittleEndian(records, 0);  // stored raw
        // Must be taken before the block is appended, while data.size() is still the block's
        // start: the first record gets dataAt, the second dataAt plus the first block's size.
        PutLittleEndian(records, dataAt + static_cast<uint32_t>(data.size()));
        data.insert(data.end(), block.begin(), block.end());
    }
    // The append order has to follow the layout that recordsAt and dataAt assume: entries are
    // already in out, then records, then data.
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void PackageArchives(const fs::path& folder) {
    // Seed 0 keeps the writer's defaults. The others each change something: a block size of 0,
    // blocks of 1024, and members stored uncompressed under paths whose case is kept.
    PsarcWriterOptions layouts[4];
    layouts[1].blockSize = 0;
    layouts[2].blockSize = 1024;
    layouts[3].compress = false;
    layouts[3].lowerCasePaths = false;
    for (int i = 0; i < 4; ++i) {
        // A fresh writer for each layout, so every archive holds the same members once and differs
        // only by its options.
        PsarcWriter writer(layouts[i]);
        for (size_t m = 0; m < fuzz::kMemberPathCount; ++m)
            writer.AddMember(fuzz::kMemberPaths[m], fuzz::MemberBytes(m));
        Save(folder, "psarc", i, writer.Build());
    }
}

void SevenZipArchives(const fs::path& folder) {
    // 7zz packs files from disk, so the members are first written out as a real tree under the
    // output folder, then packed three times with different switches.
    const fs::path source = folder / "7z-source";
    for (size_t m = 0; m < fuzz::kMemberPathCount; ++m) {
        fs::path path = source / fuzz::kMemberPaths[m];
        fs::create_directories(path.parent_path());
        Bytes bytes = fuzz::MemberBytes(m);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // BCJ2 splits its input into four streams. The -mb switches bind the main one and two of the
    // others to the three LZMA coders, and the last stays unbound, which gives a folder with a
    // branching coder graph instead of a simple chain.
    const std::string bcj2 = "-ms=on -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3";
    const std::string switches[] = {"-ms=on -m0=LZMA2", "-ms=off -m0=LZMA", bcj2};
    // 7zz and mv write these files themselves, so the folder isn't made by Save and has to exist
    // first.
    fs::create_directories(folder / "sevenzip");
    for (int i = 0; i < 3; ++i) {
        const fs::path archive = folder / "sevenzip" / ("seed-" + std::to_string(i));
        // Changing into the source tree makes the stored names relative to it, which is why the
        // archive path must be absolute; main sees to that. The archive is built under a .7z name
        // and then renamed to the plain seed name. The rename also means that a later run's add
        // command starts a new archive instead of updating an old one.
        const std::string command = "cd '" + source.string() + "' && 7zz a -t7z -bso0 -bsp0 " +
                                    switches[i] + " '" + archive.string() + ".7z' . && mv '" +
                                    archive.string() + ".7z' '" + archive.string() + "'";
        // A failure is reported and the run goes on, so the other harnesses still get their seeds
        // on a machine without 7zz.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "fv_fuzz_seeds: 7zz is missing or failed; no 7z seeds\n");
    }
    // The tree sits beside the harness folders and would be mistaken for one if it stayed.
    fs::remove_all(source);
}

void EncipheredFiles(const fs::path& folder) {
    uint8_t key[Aes256::kKeySize];
    GetDefaultFileKey(key);
    for (size_t m = 0; m < fuzz::kMemberPathCount; ++m) {
        const Bytes plain = fuzz::MemberBytes(m);
        // Receives the length of the enciphered data, which is the length to save; the plain size
        // need not be the same.
        uint32_t size = 0;
        uint8_t* enciphered =
            EncipherFileData(plain.data(), static_cast<uint32_t>(plain.size()), key, &size);
        // The seed number is the member's own, so a member passed over here leaves a gap in the
        // numbering.
        if (enciphered == nullptr) continue;
        Save(folder, "enciphered", static_cast<int>(m), Bytes(enciphered, enciphered + size));
        // The buffer is handed over by EncipherFileData and goes back to the tov allocator once
        // Save has written a copy of it.
        tov::Free(enciphered);
    }
}

// Save files: containers of the list and of each document kind, and the
// documents themselves.
void SaveFiles(const fs::path& folder) {
    // The JSON library is up only while the documents are made.
    JSONLibraryStartup();
    const TQSaveCipher cipher(TQDefaultSaveKey());
    TQLocalProfileList list;
    TQLocalProfile entry;
    entry.uniqueId.bytes[0] = 1;
    entry.playerName = "Alice";
    entry.lastModified = 1700000000.0;
    list.Add(entry);
    TQSaveBytes listBytes;
    list.Serialize(listBytes);
    const char* text = R"({"SongsPlayed" : 3, "Nickname" : "Al", "Tones" : [1, 2]})";
    // The parser takes the address of its cursor, so text itself keeps pointing at the start of
    // the document for the two uses further down.
    const char* cursor = text;
    JSONValuePtr tree = JSONParseText(&cursor, nullptr);
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
    TQSaveBytes current;
    if (tree != nullptr && blob != nullptr) {
        blob->SetTree(tree->AsObject());
        // A blob that does not pack leaves no seed of the current kind.
        if (!blob->Pack(current)) current.clear();
    }
    TQSaveBytes textKind;
    TQWriteTextKindBlob(tov::utf8string("orP<") + text, textKind);
    // The first chunk is compressed text, the second three bare bytes that never went through the
    // compressor, so the table holds both sorts.
    TQSaveChunkList chunks(2);
    TQCompressTextToChunk(text, std::strlen(text), chunks[0]);
    chunks[1] = TQSaveBytes{1, 2, 3};
    TQSaveBytes table;
    TQWriteChunkTableBlob(chunks, table);
    int index = 0;
    // Each document gives its container and then its plain bytes: with every pack succeeding,
    // seeds 0 and 1 are the list and 6 and 7 the chunk table. A failed pack uses up no number, so
    // later seeds move down by one.
    for (const TQSaveBytes* plain : {&listBytes, &current, &textKind, &table}) {
        TQSaveBytes file;
        if (TQSaveContainer::Pack(cipher, 1, plain->data(), static_cast<uint32_t>(plain->size()), file))
            Save(folder, "save", index++, Bytes(file.begin(), file.end()));
        Save(folder, "save", index++, Bytes(plain->begin(), plain->end()));
    }
    // The blob and the tree hold JSON values, so both must be let go before the library shuts
    // down; left to the end of the function they would be destroyed after it.
    blob.reset();
    tree = nullptr;
    JSONLibraryShutdown();
}

void JsonDocuments(const fs::path& folder) {
    // Between them these cover nesting and the three literals, number forms such as -0 and 2E-2,
    // escapes, empty containers and a repeated key.
    const char* const documents[] = {
        R"({"name":"Song","tempo":120.5,"tags":["a","b"],"nested":{"on":true,"off":false,"none":null}})",
        R"([1,-0,1e3,2E-2,0.1,"\u00e9\n\"",[],{}])",
        R"({"a":"b","a":"c","z":[{"k":1},{"k":2}]})",
    };
    JSONLibraryStartup();
    int index = 0;
    for (const char* document : documents) {
        const char* cursor = document;
        // Declared inside the loop so that each value is gone before JSONLibraryShutdown runs.
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) continue;
        // The seed is the project's own rendering of the parsed value, not the text above, so
        // spacing and number forms are those of JSONWriteToString.
        tov::utf8string text;
        JSONWriteToString(value, text);
        Save(folder, "json", index++, Bytes(text.c_str(), text.c_str() + text.size()));
    }
    JSONLibraryShutdown();
}

void Messages(const fs::path& folder) {
    const fuzz::MessageTypes types;
    // The index is stored in one byte, hence the limit of 256. The message harness takes that byte
    // modulo its own type count, so it lands on type i as long as both programs see the types in
    // the same order.
    for (size_t i = 0; i < types.types.size() && i < 256; ++i) {
        tov::IMessagePtr message = types.Make(types.types[i]);
        if (message == nullptr) continue;
        for (uint8_t order = 0; order < 2; ++order) {
            tov::DataStream stream;
            // Has to be set before the message is written, since the order applies to what
            // ToStream puts out. The second seed byte repeats the choice: the harness reads its
            // low bit, 0 for host and 1 for the other order.
            stream.GetStreamInfo()->SetByteOrder(order != 0 ? tov::kByteOrderOther
                                                            : tov::kByteOrderHost);
            message->ToStream(stream);
            Bytes bytes = {static_cast<uint8_t>(i), order};
            bytes.insert(bytes.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
            // Two numbers are set aside per type: type 3 owns seeds 6 and 7. A type that can't be
            // made leaves its pair unused.
            Save(folder, "message", static_cast<int>(2 * i + order), bytes);
        }
    }
}

void WaveFiles(const fs::path& folder) {
    // 2000 samples at 48000 a second last about 42 ms, some 18 periods of the 440 Hz tone, which
    // keeps the files small. The peak of 0.5 stays well inside full scale for the 16-bit form.
    std::vector<float> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(6.283185307 * 440.0 * double(i) / 48000.0));
    const WavFile::SampleFormat formats[] = {WavFile::kPcm16, WavFile::kFloat32};
    for (int i = 0; i < 2; ++i) {
        // WavFile::Save opens the path itself, so the folder is made here instead of in the Save
        // helper.
        fs::create_directories(folder / "wav");
        const fs::path path = folder / "wav" / ("seed-" + std::to_string(i));
        WavFile::Save(path.c_str(), samples.data(), samples.size(), 48000, formats[i]);
    }
}

// Generated charts of both versions with their damaged forms, and the
// malformed variants of the reader's tests.
void ChartFiles(const fs::path& folder) {
    // One index runs through both loops; restarting it would overwrite the generated charts with
    // the malformed ones.
    int index = 0;
    for (const Bytes& bytes : songgen::MakeFuzzCorpus(1, 24)) Save(folder, "chart", index++, bytes);
    for (const songgen::ChartVariant& variant : songgen::MakeMalformedCharts())
        Save(folder, "chart", index++, variant.bytes);
}

// The sample banks, their damaged forms and the reader tests' variants.
void SoundBanks(const fs::path& folder) {
    int index = 0;
    for (const Bytes& bytes : bankgen::MakeBankFuzzCorpus(1, 24))
        Save(folder, "bank", index++, bytes);
    Save(folder, "bank", index++, bankgen::WriteBank(bankgen::MakePositioningItemsBank("Fuzz3D")));
}

// Banks to play: the sample banks and their damaged forms, and banks of
// every kind of object the engine plays (containers, music, positioning).
void PlayableBanks(const fs::path& folder) {
    int index = 0;
    for (const Bytes& bytes : bankgen::MakeBankFuzzCorpus(2, 8))
        Save(folder, "bankplay", index++, bytes);
    // Undamaged banks, written with default options where a generator takes any. They follow the
    // fuzz corpus in the numbering, so an entry added in the middle renumbers those after it.
    const bankgen::BankDescription banks[] = {
        bankgen::MakeFirstSoundBank(),
        bankgen::MakeContainerBank(),
        bankgen::MakeMusicBank(),
        bankgen::MakeMusicSwitchBank(),
        bankgen::MakePlaylistBank(bankgen::PlaylistBankOptions{}),
        bankgen::MakeSegmentBank(bankgen::SegmentBankOptions{}),
        bankgen::MakePathSineBank(),
        bankgen::MakePositioningItemsBank("FuzzPlay3D"),
    };
    for (const bankgen::BankDescription& bank : banks)
        Save(folder, "bankplay", index++, bankgen::WriteBank(bank));
}

// Behaviour runs: each statement kind with each of the first numbers.
void BehaviourRuns(const fs::path& folder) {
    int index = 0;
    for (uint8_t kind = 0; kind < 10; ++kind) {
        // A run is twelve bytes, six pairs of kind and number. The numbers step by three from the
        // kind itself: kind 4 is paired with 4, 7, 10, 13, 16 and 19.
        Bytes run;
        for (uint8_t number = 0; number < 6; ++number) {
            run.push_back(kind);
            run.push_back(static_cast<uint8_t>(number * 3 + kind));
        }
        Save(folder, "behavior", index++, run);
    }
}

// The common blocks of node items as the bank writer writes them, with the
// ids the node harness keeps loaded.
void NodeBlocks(const fs::path& folder) {
    // Left at its defaults, for the shortest block the writer produces from these three.
    bankgen::ActorNodeBase plain;
    bankgen::ActorNodeBase linked;
    linked.fx.overrideParent = true;
    linked.fx.bypass = 0x11;
    linked.fx.entries = {{0, 10, false, false}, {3, 10, false, true}};
    linked.outputBusId = 50;
    linked.parentId = 60;
    linked.params.volume = {-3.25f, -1.0f, 1.0f};
    linked.positioning.overrideParent = true;
    linked.positioning.centerPercent = 40;
    linked.positioning.threeD = true;
    linked.positioning.kind = 2;
    linked.positioning.vertices = {{0, 0, 0, 100}, {1, 0, 0, 100}, {1, 1, 0, 0}};
    linked.positioning.items = {{0, 2, 5, 6}, {1, 2, 0, 0}};
    linked.advanced.maxInstances = 3;
    linked.stateGroups = {{40, 3, {{400, 300}}}};
    linked.rtpcs = {{90, 2, 7, 0, {{0, 0, 4}, {100, 1200, 4}}}};
    linked.feedback.busId = 51;
    linked.feedback.volume = {-6.0f, 0.0f, 0.0f};
    // Copied once linked is complete, so it carries the same effects, links and curves and differs
    // only in the two positioning flags set below. Anything added to linked after this line would
    // be missing from it.
    bankgen::ActorNodeBase flat = linked;
    flat.positioning.threeD = false;
    flat.positioning.pannerEnabled = true;
    int index = 0;
    for (const bankgen::ActorNodeBase& base : {plain, linked, flat}) {
        // A new buffer for each block, so that every seed starts at its first byte.
        bankgen::BankBytes bytes;
        bankgen::AppendActorNodeBase(bytes, base, true);
        Save(folder, "node", index++, bytes.Take());
    }
}

// WAVE media for the sources: the bank writer's good and damaged files.
void SourceWaves(const fs::path& folder) {
    int index = 0;
    for (const bankgen::WaveVariant& variant : bankgen::MakeMalformedWaves())
        Save(folder, "wavesource", index++, variant.bytes);
    // Vorbis media with its seek table and a loop.
    bankgen::WaveDescription vorbis =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Vorbis, 440.0f, 9000, 22050, 2);
    // Both loop points lie inside the 9000 samples asked for above.
    vorbis.loop = bankgen::WaveLoop{1000, 7000};
    Save(folder, "wavesource", index++, bankgen::WriteWave(vorbis));
}

// A u32 length and the characters, as shader files store texts.
void PutText(Bytes& out, const char* text) {
    // The length leaves out the terminator, which isn't written either: "Ambient" becomes 7 and
    // seven characters. PutCacheString counts and writes it.
    const auto length = static_cast<uint32_t>(std::strlen(text));
    PutLittleEndian(out, length);
    out.insert(out.end(), text, text + length);
}

// The first byte chooses: even, description records; odd, adapter tables.
void ShaderRecords(const fs::path& folder) {
    // The braces matter: they make a vector of one byte with the value 0, where parentheses would
    // make an empty one and lose the selector.
    Bytes records{0};
    PutText(records, "Lighting");
    for (uint32_t value : {7u, 6u, 2u}) PutLittleEndian(records, value);
    PutText(records, "Ambient");
    // The largest 32-bit value stands in the second record to put an extreme number where the
    // first has a small one.
    for (uint32_t value : {0xFFFFFFFFu, 9u, 3u}) PutLittleEndian(records, value);
    for (uint32_t value : {0u, 4u, 1u, 2u}) PutLittleEndian(records, value);
    Save(folder, "shaderrecord", 0, records);
    Bytes tables{1};
    // The count of table entries, to be kept equal to the number of names in the loop below.
    PutLittleEndian(tables, 2);
    for (const char* name : {"POSITION", "TEXCOORD"}) {
        PutText(tables, name);
        PutText(tables, name);
        // Four single bytes, not words, close each entry after its two texts.
        tables.insert(tables.end(), {0, 1, 3, 0});
    }
    Save(folder, "shaderrecord", 1, tables);
}

// A string of a program cache file: its length with the terminator, then
// the bytes and the terminator.
void PutCacheString(Bytes& out, const char* text) {
    // The literal's own terminator is copied with the text: "DX9" becomes 4 and four bytes, and an
    // empty string 1 and a single zero byte.
    const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
    PutLittleEndian(out, length);
    out.insert(out.end(), text, text + length);
}

// Program cache files of ps_3_0 pixel programs: one program with a uniform
// and a failed key, and the header alone.
void ProgramCaches(const fs::path& folder) {
    const char* text = "float4 Tint;\nfloat4 Main(float4 c : COLOR0) : COLOR { return c * Tint; }\n";
    gpu::ID3DXBuffer* code = nullptr;
    // The cache needs real compiled code, so when the compiler fails neither seed is written, not
    // even the header alone.
    if (gpu::D3DXCompileShader(text, static_cast<gpu::UINT>(std::strlen(text)), nullptr, nullptr, "Main", "ps_3_0", 0,
                               &code, nullptr, nullptr) != gpu::D3D_OK || code == nullptr)
        return;
    Bytes header;
    // 23 characters and the terminator fill the array exactly, and sizeof brings all 24 bytes into
    // the file.
    const char magic[24] = "KyGPUProgram Cache File";
    header.insert(header.end(), magic, magic + sizeof(magic));
    header.push_back(1);
    PutLittleEndian(header, 7);
    for (const char* identity : {"DX9", "hlsl", "ps_3_0"}) PutCacheString(header, identity);
    // A copy, so that header stays as it is for the second seed while the entries are added to
    // file.
    Bytes file = header;
    // Counts stand before what they count: one program here, one uniform after its code, one
    // failed key at the end. Adding an entry means raising the count in front of it.
    PutLittleEndian(file, 1);
    PutCacheString(file, "00000001-00000002");
    file.push_back(0);
    PutCacheString(file, "KyD3DHLSLPixelShader");
    PutLittleEndian(file, code->GetBufferSize());
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    file.insert(file.end(), bytes, bytes + code->GetBufferSize());
    PutLittleEndian(file, 1);
    // The empty strings still take up five bytes each, a length of 1 and a terminator, and can't
    // be dropped without shifting the fields after them. Tint is the constant the program above
    // declares.
    for (const char* field : {"float4", "MaterialDiffuse", "", "Tint", ""}) PutCacheString(file, field);
    for (uint32_t value : {1u, 2u, 0u, 0u}) PutLittleEndian(file, value);
    PutLittleEndian(file, 1);
    PutCacheString(file, "00000003-00000004");
    file.push_back(1);
    // The bytes pointer looks into this buffer, so it is released only after the code has been
    // copied into file.
    code->Release();
    Save(folder, "programcache", 0, file);
    Save(folder, "programcache", 1, header);
}

// HLSL programs, the first byte the profile (0 vs_2_0, 1 vs_3_0, 2 ps_2_0,
// 3 ps_3_0): a bone palette handed to a function as the material fragments
// hand theirs, a textured and tinted pixel program, explicit registers,
// bool and int constants, a fog output below vs_3_0.
void ShaderTexts(const fs::path& folder) {
    const std::pair<char, const char*> programs[] = {
        {1, "float4x3 Bones[30]; float4x4 ViewProj;\n"
            "float4x3 Blend(int4 s, float3 w, float4x3 palette[30]) {\n"
            "  return w.x * palette[s.x] + w.y * palette[s.y] + w.z * palette[s.z]\n"
            "    + (1.0 - w.x - w.y - w.z) * palette[s.w]; }\n"
            "struct Out { float4 p : POSITION; float3 n : TEXCOORD0; };\n"
            "Out main(float3 p : POSITION, float3 w : BLENDWEIGHT, int4 s : BLENDINDICES, float3 n : NORMAL) {\n"
            "  Out o; float4x3 skin = Blend(s, w, Bones);\n"
            "  o.p = mul(float4(mul(float4(p, 1.0), skin), 1.0), ViewProj);\n"
            "  o.n = mul(n, (float3x3)skin); return o; }\n"},
        {2, "sampler2D Base : register(s1); float4 Tint;\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv) * Tint; }\n"},
        {3, "float4 A : register(c2); float4 B; float4 C[3]; bool Lit; int Steps;\n"
            "float4 main(float4 c : COLOR0) : COLOR { float4 r = A * B * C[2] * c;\n"
            "  for (int i = 0; i < Steps; ++i) r *= 0.5; return Lit ? r : 0; }\n"},
        {0, "float4x4 WorldViewProj; float4 Fog;\n"
            "struct Out { float4 p : POSITION; float f : FOG; float4 c : COLOR0; };\n"
            "Out main(float4 p : POSITION, float4 c : COLOR0) {\n"
            "  Out o; o.p = mul(p, WorldViewProj); o.f = o.p.z * Fog.x; o.c = c; return o; }\n"},
    };
    int index = 0;
    for (const auto& [profile, text] : programs) {
        // One selector byte, then the source without a terminator. With parentheses the first
        // argument is a count, so this is a single byte holding the profile.
        Bytes bytes(1, static_cast<uint8_t>(profile));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        Save(folder, "shader", index++, bytes);
    }
}

void Images(const fs::path& folder) {
    // Nine pixels across is deliberately awkward for formats that pad: a 24-bit BMP row takes 27
    // bytes and is padded to 28, a 4-bit row takes 5 and is padded to 8.
    const imagegen::Picture picture = imagegen::MakePicture(9, 5, 2, true);
    // Eight by eight divides evenly into the 4 by 4 blocks of the DXT layouts, two each way.
    const std::vector<uint8_t> gradient = imagegen::MakeGradient(8, 8);
    int index = 0;
    // The first number of each is the TGA image type: 1, 2 and 3 are colour-mapped, true-colour
    // and grey, and 9, 10 and 11 are their run-length forms.
    const imagegen::TgaOptions tgas[] = {{1, 8, 24}, {1, 4, 32}, {1, 16, 16, 3}, {2, 15}, {2, 32, 24, 0, true},
                                        {3, 8}, {9, 8, 15, 40}, {10, 24}, {11, 8}};
    for (const imagegen::TgaOptions& options : tgas) Save(folder, "tga", index++, imagegen::WriteTga(picture, options));
    index = 0;
    for (uint32_t channels : {1u, 2u, 4u})
        for (bool rle : {false, true})
            Save(folder, "sgi", index++, imagegen::WriteSgi(picture, channels, channels == 2 ? 2 : 1, rle));
    index = 0;
    for (imagegen::DdsLayout layout : {imagegen::DdsLayout::Dxt1, imagegen::DdsLayout::Dxt5, imagegen::DdsLayout::R16F,
                                       imagegen::DdsLayout::A1R5G5B5, imagegen::DdsLayout::R8G8B8,
                                       imagegen::DdsLayout::X8B8G8R8}) {
        // Worked out before the index moves on, so seeds 1, 3 and 5 are cube maps: Dxt5, A1R5G5B5
        // and X8B8G8R8.
        const bool cube = index % 2 == 1;
        Save(folder, "dds", index++, imagegen::WriteDds(gradient, 8, 8, layout, 0, cube));
    }
    index = 0;
    for (uint32_t bits : {4u, 8u, 24u, 32u}) Save(folder, "bmp", index++, imagegen::WriteBmp(picture, bits, bits == 8));
}

// A tree saved as a scene-graph file by the stream itself; empty when the
// save fails.
Bytes SceneFile(KyObject* top) {
    KyStream stream;
    stream.InsertObject(top);
    char* buffer = nullptr;
    uint32_t size = 0;
    Bytes bytes;
    if (stream.Save(buffer, size)) bytes.assign(buffer, buffer + size);
    // The stream hands over a buffer from the tov allocator, so it is released here after the
    // copy, on the failing path too.
    tov::Free(buffer);
    return bytes;
}

// Meshes for the scene-graph harness, from the writers the game's content
// and the tools use: `fv_kyf write --mesh`'s gem scene (glowing and lit),
// fv_meshgen's meshes of every primitive type, its skinned arms (software
// and hardware), its instanced cube field and its older skinned geometry.
// The morph grids are left out: their 130 targets make a file too large to
// mutate at speed.
std::vector<Bytes> MeshSceneFiles() {
    // Failed saves come back as empty entries and are dropped at the end, which spares every push
    // a check of its own.
    std::vector<Bytes> files;
    files.push_back(SceneFile(kyf::BuildMeshScene(false)));
    files.push_back(SceneFile(kyf::BuildMeshScene(true)));
    files.push_back(SceneFile(meshgen::BuildScene()));
    files.push_back(SceneFile(meshgen::BuildArms()));
    // Instancing is set up for the Direct3D 9 renderer's platform, as
    // fv_meshgen writes the field.
    KyMeshModifier::SetTargetPlatform(2);
    KyPointer<KyNode> field = meshgen::BuildCubeField();
    // The platform is shared static state. It is needed only while the field is built, so it is
    // cleared before the field is saved and before any other mesh is made.
    KyMeshModifier::ClearTargetPlatform();
    // A field without children has no instanced meshes to offer and is left out.
    if (field->GetArrayCount() != 0) files.push_back(SceneFile(field));
    files.push_back(meshgen::BuildOldGeometry());
    // With the empty entries gone, main numbers the files without gaps and writes no zero-length
    // seeds.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const Bytes& bytes) { return bytes.empty(); }),
                files.end());
    return files;
}

// Animation curves for the scene-graph harness: fv_animgen's three files
// (host order through the engine, big-endian and 20.5.0.1 through its record
// writer) and its damaged forms.
std::vector<Bytes> CurveFiles() {
    std::vector<Bytes> files;
    std::vector<KyPointer<KyObject>> curves = animgen::BuildCurves();
    // Without curves there is nothing to save, record or damage, so the list stays empty.
    if (curves.empty()) return files;
    KyStream stream;
    // All curves go into one stream, so they share a single file as separate top-level objects.
    for (const KyPointer<KyObject>& object : curves) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (stream.Save(buffer, size)) files.emplace_back(buffer, buffer + size);
    tov::Free(buffer);
    animgen::RecordForm bigEndian;
    bigEndian.bigEndian = true;
    animgen::RecordForm old;
    // One byte per part of the version: 0x14 is 20, then 5, 0 and 1. Only the version changes in
    // this form, as only the byte order does in the other.
    old.version = 0x14050001;
    files.push_back(animgen::WriteRecords(curves, bigEndian));
    files.push_back(animgen::WriteRecords(curves, old));
    for (Bytes& damaged : animgen::DamagedFiles(curves)) files.push_back(std::move(damaged));
    return files;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: fv_fuzz_seeds <folder>\n");
        return 2;
    }
    // Comes before every writer, because many of them build engine objects; the message harness
    // also calls it before it touches its input.
    fuzz::StartOnce();
    // Made absolute because SevenZipArchives changes directory in its shell command, where a
    // relative path would point somewhere else.
    const fs::path folder = fs::absolute(arguments[1]);
    PackageArchives(folder);
    SevenZipArchives(folder);
    Save(folder, "delta", 0, PatchDelta());
    // Five sources share this index and the one folder, so their order here decides the numbers.
    int kyfIndex = 0;
    for (const Bytes& bytes : kyf::MakeSeedFiles()) Save(folder, "kyf", kyfIndex++, bytes);
    for (const Bytes& bytes : kyf::MakeLegacySeedFiles()) Save(folder, "kyf", kyfIndex++, bytes);
    for (const Bytes& bytes : particlegen::LegacyParticleSeedFiles()) Save(folder, "kyf", kyfIndex++, bytes);
    for (const Bytes& bytes : MeshSceneFiles()) Save(folder, "kyf", kyfIndex++, bytes);
    for (const Bytes& bytes : CurveFiles()) Save(folder, "kyf", kyfIndex++, bytes);
    // The actor has to be filled before the samples are made from it, and the smart pointer keeps
    // it alive until main returns.
    KyPointer<KyKFMTool> actor = new KyKFMTool();
    animgen::BuildArmActor(*actor);
    int kfmIndex = 0;
    for (const animgen::KfmSample& sample : animgen::BuildKfmSamples(*actor))
        Save(folder, "kfm", kfmIndex++, sample.bytes);
    int kffIndex = 0;
    for (const Bytes& bytes : fontgen::MakeSeedFonts()) Save(folder, "kff", kffIndex++, bytes);
    ShaderRecords(folder);
    ProgramCaches(folder);
    int ksbIndex = 0;
    for (const Bytes& bytes : ksbgen::SeedFiles()) Save(folder, "ksb", ksbIndex++, bytes);
    ShaderTexts(folder);
    EncipheredFiles(folder);
    JsonDocuments(folder);
    SaveFiles(folder);
    // Puts many forms in one text: bracketed and braced sections, a $(...) reference, a trailing
    // note, an included path list, an alias, repeated Item# keys, and one carriage return among
    // bare line feeds.
    Save(folder, "config", 0,
         Text("App.Name = Fretvault\n[Renderer]\nWidth = 1280\n{ Window\n\tTitle = $(App.Name) "
              "window\r\n}\nDepth = 32 ; note\nPaths + Paths.ini\n[Alias > Renderer]\nMain > "
              "Renderer.Width\nItem# = first\nItem# = second\n"));
    // A single 0x40 byte goes ahead of the triples, which then show a quoted value, a blank node
    // as subject and a statement made of three addresses.
    Save(folder, "triple", 0,
         Text(std::string(1, '\x40') +
              "<http://fretvault.org/ns/aweb/1.0/a> <http://fretvault.org/ns/aweb/1.0/name> "
              "\"Song\" .\n_:b1 <http://fretvault.org/ns/aweb/1.0/llid> \"1234\" .\n"
              "<urn:x> <urn:y> <urn:z> .\n"));
    Save(folder, "profile", 0,
         Text("[Audio]\r\nEnableMicrophone=0\r\nLatencyBuffer=4\r\n[Renderer.Win32]\r\n"
              "ScreenWidth=1280\r\nFullscreen=1\r\n"));
    // The untidy counterpart of seed 0: an unclosed section, a line without an equals sign, a
    // note, padded names and a number with letters behind it.
    Save(folder, "profile", 1,
         Text("[Audio\nno equals\n; note\n[ audio ]\nLatencyBuffer = 12abc\n"));
    Save(folder, "actionmap", 0, Text(actionmap::WriteDemoActionMap()));
    Save(folder, "actionmap", 1, Text(actionmap::WriteBenchActionMap(21)));
    Save(folder, "inputscript", 0, Text(actionmap::WriteDemoInputScript()));
    Save(folder, "inputscript", 1, Text(actionmap::WriteBenchInputScript(12)));
    Messages(folder);
    Images(folder);
    WaveFiles(folder);
    ChartFiles(folder);
    SoundBanks(folder);
    PlayableBanks(folder);
    BehaviourRuns(folder);
    NodeBlocks(folder);
    SourceWaves(folder);
    return 0;
}
