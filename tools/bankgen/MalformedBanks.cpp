// The sample bank, the damaged variants and the fuzz corpus.
#include "tools/bankgen/MalformedBanks.h"

#include <cstring>
#include <random>

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

namespace {

// The wave variants use only kSuccess and kInvalidFile; the other three results are expected of
// bank variants alone.
constexpr int32_t kSuccess = 1;
constexpr int32_t kFail = 2;
constexpr int32_t kInvalidFile = 7;
constexpr int32_t kReadShort = 56;
constexpr int32_t kWrongVersion = 64;

// Works on its own copy, so one good bank can be cut in several ways. `size` must not exceed the
// length, or resize would append zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A bank of the header and one chunk.
std::vector<uint8_t> HeaderAnd(uint32_t tag, const std::vector<uint8_t>& body,
                               uint32_t bankId = 7) {
    BankDescription bank;
    bank.bankId = bankId;
    BankBytes out;
    AppendChunk(out, AuBankChunk_Header, HeaderBody(bank));
    AppendChunk(out, tag, body);
    return out.Take();
}

// A bank whose chunk announces `announced` bytes but holds `body`.
std::vector<uint8_t> HeaderAndLying(uint32_t tag, const std::vector<uint8_t>& body,
                                    uint32_t announced) {
    // The tag and length are written by hand because AppendChunk takes only a body and leaves no
    // room for a different length.
    BankDescription bank;
    bank.bankId = 7;
    BankBytes out;
    AppendChunk(out, AuBankChunk_Header, HeaderBody(bank));
    out.U32(tag);
    out.U32(announced);
    out.Bytes(body);
    return out.Take();
}

// Entries are not checked against `dataSize`, so a caller can describe media that overruns the
// data chunk. Each entry takes 12 bytes: id, offset, size.
std::vector<uint8_t> MediaBank(const std::vector<AuMediaIndexEntry>& entries, uint32_t dataSize,
                               uint32_t indexSize) {
    BankBytes index;
    for (const AuMediaIndexEntry& entry : entries) {
        index.U32(entry.mediaId);
        index.U32(entry.offset);
        index.U32(entry.size);
    }
    std::vector<uint8_t> indexBody = index.Take();
    // Forces the index to exactly `indexSize` bytes: one entry with a size of 13 gives its 12
    // bytes and a single 0xAB. A size below the entries' total would drop the tail.
    indexBody.resize(indexSize, 0xAB);
    BankDescription bank;
    bank.bankId = 7;
    BankBytes out;
    AppendChunk(out, AuBankChunk_Header, HeaderBody(bank));
    AppendChunk(out, AuBankChunk_MediaIndex, indexBody);
    AppendChunk(out, AuBankChunk_MediaData, std::vector<uint8_t>(dataSize, 0x5A));
    return out.Take();
}

}  // namespace

// Bank and item ids are derived from `name`, while the state, switch and parameter ids come from
// fixed strings and are the same in every sample bank. The media take `firstMediaId` and the id
// after it, 1001 and 1002 by default, so banks that must not share media need starting ids at
// least 2 apart.
BankDescription MakeSampleBank(const std::string& name, uint32_t firstMediaId) {
    BankDescription bank;
    bank.bankId = BankIdFromName(name);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, name}}});

    GameSyncs syncs;
    syncs.volumeThreshold = -70.0f;
    syncs.maxVoices = 48;
    syncs.stateGroups.push_back(
        StateGroup{BankIdFromName("Music_State"),
                   500,
                   {StateTransition{BankIdFromName("Menu"), BankIdFromName("Song"), 1500}}});
    syncs.switchGroups.push_back(SwitchGroup{
        BankIdFromName("Crowd_Mood"),
        BankIdFromName("Crowd_Excitement"),
        {SwitchPoint{0.0f, BankIdFromName("Calm")}, SwitchPoint{50.0f, BankIdFromName("Wild")}}});
    syncs.defaults.push_back(GameParameterDefault{BankIdFromName("P1_NoiseFloor"), -60.0f});
    bank.gameSyncs = syncs;

    ObstructionCurves curves;
    // The enum value is the slot in the curve table; slots not assigned here keep their default.
    curves.curves[AuCurveObstructionVolume] =
        ObstructionCurve{true, 2, {CurvePoint{0.0f, 0.0f}, CurvePoint{100.0f, -12.0f}}};
    curves.curves[AuCurveOcclusionLowPass] =
        ObstructionCurve{true, 0, {CurvePoint{0.0f, 0.0f}, CurvePoint{100.0f, 60.0f}}};
    bank.curves = curves;

    bank.media.push_back(Media{firstMediaId, MakeToneWave(440.0f, 480)});
    bank.media.push_back(Media{firstMediaId + 1, MakeToneWave(660.0f, 240)});

    // Opaque bodies: the items' own layouts belong to their objects.
    bank.items.push_back(Item{AuBankItem_Sound, BankIdFromName(name + "_Sound"), {1, 2, 3, 4}});
    bank.items.push_back(Item{AuBankItem_Event, BankIdFromName("Play_" + name), {0, 0, 0, 0}});
    bank.items.push_back(Item{AuBankItem_MusicSwitch, BankIdFromName(name + "_Music"), {9, 9}});
    return bank;
}

// Variants start from a valid image or from hand-built bytes and mostly carry one defect, so the
// expected result points at one check. MakeBankFuzzCorpus copies the list to its front; a new
// variant lengthens that corpus but does not disturb the seeded damage.
std::vector<BankVariant> MakeMalformedBanks() {
    std::vector<BankVariant> variants;
    // `bytes` is taken by value: passing a named vector copies it, and only the copy is moved
    // away, so the original can serve later variants.
    auto add = [&](const char* name, std::vector<uint8_t> bytes, int32_t expected,
                   const char* what) {
        variants.push_back(BankVariant{name, std::move(bytes), expected, what});
    };

    BankDescription bare;
    bare.bankId = 7;
    const std::vector<uint8_t> bareBytes = WriteBank(bare);
    add("header-only", bareBytes, kSuccess, "the 24-byte bank: a header and nothing else");
    BankDescription longer = bare;
    longer.headerExtra = {1, 2, 3, 4};
    const std::vector<uint8_t> longerBytes = WriteBank(longer);
    add("header-20-bytes", longerBytes, kSuccess, "a 20-byte header body, 4 bytes skipped");
    // 26 is the 8-byte chunk head plus 18 of the 20 body bytes.
    add("header-20-bytes-cut", Cut(longerBytes, 26), kReadShort,
        "a 20-byte header body that ends after 18");
    BankDescription old = bare;
    old.version = 55;
    add("version-55", WriteBank(old), kWrongVersion, "version 55");
    {
        // The version and id are good and all 8 announced bytes are present, so nothing is cut:
        // the length itself is the defect, hence kInvalidFile and not kReadShort.
        BankBytes out;
        out.U32(AuBankChunk_Header);
        out.U32(8);
        out.U32(AU_BANK_VERSION);
        out.U32(7);
        add("header-8-bytes", out.Take(), kInvalidFile, "a header announcing 8 bytes");
    }
    add("empty", {}, kInvalidFile, "no bytes at all");
    // 18 is the 8-byte chunk head plus 10 of the 16 body bytes.
    add("header-cut", Cut(bareBytes, 18), kReadShort, "a header body cut after 10 bytes");
    {
        // As long as the bare bank, so length cannot be the reason for refusal. The zeroed body
        // holds no valid version either, yet the expected answer is about the tag.
        BankBytes out;
        out.Text("RIFF");
        out.U32(16);
        out.Zeros(16);
        add("not-a-bank", out.Take(), kInvalidFile, "a first chunk that is not the header");
    }

    const std::vector<uint8_t> sample = WriteBank(MakeSampleBank("Sample"));
    add("sample", sample, kSuccess, "every chunk");
    {
        std::vector<uint8_t> cut = sample;
        // The complete sample comes first, so the defect shows only when the next 8-byte chunk
        // head is read.
        cut.insert(cut.end(), {'H', 'I', 'R'});
        add("chunk-head-cut", cut, kInvalidFile, "a bank that ends 3 bytes into a chunk head");
    }
    {
        BankDescription unknown = MakeSampleBank("Unknown");
        unknown.extraChunks.push_back(
            RawChunk{AuChunkTag('P', 'L', 'A', 'T'), std::vector<uint8_t>(12, 1)});
        // The extra chunk stands before the game syncs, so a load has to skip exactly 12 bytes to
        // find the chunks behind it.
        unknown.order = {Section::Strings,      Section::Extra,      Section::GameSyncs,
                         Section::Environments, Section::MediaIndex, Section::MediaData,
                         Section::Hierarchy};
        add("unknown-chunk", WriteBank(unknown), kSuccess, "a 12-byte chunk of an unknown tag");
        add("unknown-chunk-cut", HeaderAndLying(AuChunkTag('P', 'L', 'A', 'T'), {1, 2, 3}, 12),
            kInvalidFile, "an unknown chunk longer than the file");
    }

    add("index-13-bytes", MediaBank({{11, 0, 8}}, 16, 13), kSuccess,
        "an index of one entry and one stray byte");
    // The first entry fits; the second ends at 8 + 9 = 17, one byte past the 16 bytes of data.
    add("index-past-data", MediaBank({{11, 0, 8}, {12, 8, 9}}, 16, 24), kInvalidFile,
        "an index entry that ends past the data");
    // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, exactly the data size, so a bounds check that adds
    // the two in 32 bits would accept the entry.
    add("index-offset-past-data", MediaBank({{11, 0xFFFFFFF0u, 32}}, 16, 12), kInvalidFile,
        "an index entry whose offset and size wrap around");
    // The six bytes present are an id and half an offset, where two whole entries are announced.
    add("index-cut", HeaderAndLying(AuBankChunk_MediaIndex, {11, 0, 0, 0, 0, 0}, 24), kReadShort,
        "an index longer than the file");
    // The sum walks the file: header head and body, index head and body, data head, then 20 of the
    // 64 data bytes. The one entry needs only the first 8 bytes, so it is the chunk's length that
    // fails, not the entry.
    add("data-cut", Cut(MediaBank({{11, 0, 8}}, 64, 12), 8 + 16 + 8 + 12 + 8 + 20), kInvalidFile,
        "media data longer than the file");

    // The acceptable name comes last, so the four refused ones must be stepped over without ending
    // the chunk.
    add("names-unsafe",
        HeaderAnd(AuBankChunk_Strings,
                  StringsBody({BankNameGroup{
                      1,
                      {BankName{31, "../Secrets"}, BankName{32, "a/b"}, BankName{33, "c\\d"},
                       BankName{34, ".."}, BankName{35, "Safe"}}}})),
        kSuccess, "bank names with separators and \"..\": refused, the bank loads");
    {
        std::vector<uint8_t> body = StringsBody({BankNameGroup{1, {BankName{21, "One"}}}});
        body[4] = 2;  // two entries announced, one present
        // HeaderAnd frames the body with its real length; only the count inside, whose low byte is
        // at offset 4, is wrong.
        add("names-past-chunk", HeaderAnd(AuBankChunk_Strings, body), kReadShort,
            "more bank names than the chunk holds");
    }
    {
        // The dereference relies on MakeSampleBank setting the game syncs. The temporary bank
        // lives until the end of this statement, by when the body has been built.
        std::vector<uint8_t> body = GameSyncsBody(*MakeSampleBank("Syncs").gameSyncs);
        // The announced 20 bytes match the 20 that are kept, so the shortfall appears only while
        // the fields are read.
        add("game-syncs-cut", HeaderAndLying(AuBankChunk_GameSyncs, Cut(body, 20), 20), kReadShort,
            "game syncs cut inside a state group");
    }
    // The one variant that expects kFail.
    add("curves-empty", HeaderAnd(AuBankChunk_Environments, {}), kFail,
        "an environments chunk of size 0");
    {
        BankBytes body;
        // The count fills the whole chunk, leaving no bytes for even the first item.
        body.U32(1000);
        add("items-count-past-chunk", HeaderAnd(AuBankChunk_Hierarchy, body.Take()), kInvalidFile,
            "1000 items announced in a 4-byte chunk");
    }
    {
        // The body is a 4-byte count, then for each item a type byte, a 4-byte length and the
        // bytes it covers, starting with the id. Offset 5 is thus the low byte of the first
        // length, which is 8 here: the id and four bytes.
        std::vector<uint8_t> body = HierarchyBody({Item{AuBankItem_Sound, 5, {1, 2, 3, 4}}});
        body[5] = 200;  // the item claims 200 bytes
        add("item-past-chunk", HeaderAnd(AuBankChunk_Hierarchy, body), kInvalidFile,
            "an item longer than its chunk");
        // Here the chunk and item lengths stay true to the full item and the file loses its last 3
        // bytes, leaving 5 of the item's 8.
        std::vector<uint8_t> cut = HeaderAnd(
            AuBankChunk_Hierarchy, HierarchyBody({Item{AuBankItem_Sound, 5, {1, 2, 3, 4}}}));
        add("item-cut", Cut(cut, cut.size() - 3), kInvalidFile, "a file that ends inside an item");
        std::vector<uint8_t> noId = HierarchyBody({Item{AuBankItem_Sound, 5, {}}});
        noId[5] = 2;  // shorter than the id every item starts with
        // Dropping two of the four id bytes makes the item's length and the chunk's agree with
        // what is there, so only the missing half of the id is wrong.
        noId.resize(noId.size() - 2);
        add("item-without-id", HeaderAnd(AuBankChunk_Hierarchy, noId), kInvalidFile,
            "an item of 2 bytes, too short for its id");
        std::vector<uint8_t> headCut =
            HierarchyBody({Item{AuBankItem_Sound, 5, {}}, Item{AuBankItem_Sound, 6, {}}});
        headCut.resize(4 + 9 + 3);  // the second head is 3 bytes of 5
        // 16 of the 22 bytes of two items remain, and the chunk announces 16, so the cut is
        // visible only to the item loop.
        add("item-head-cut", HeaderAnd(AuBankChunk_Hierarchy, headCut), kReadShort,
            "an item head cut inside its chunk");
    }
    return variants;
}

namespace {

// Where the first chunk of `tag` starts in a WAVE file we wrote (its head),
// the chunks of a LIST included; 0 when there is none.
size_t FindWaveChunk(const std::vector<uint8_t>& wave, const char* tag) {
    // Skips "RIFF", the file size and the form type.
    size_t at = 12;
    while (at + 8 <= wave.size()) {
        if (std::memcmp(wave.data() + at, tag, 4) == 0) return at;
        // Steps over only the LIST's tag, size and list type, so its subchunks are visited like
        // top-level ones. The test for `tag` comes first, which lets a search for "LIST" itself
        // succeed.
        if (std::memcmp(wave.data() + at, "LIST", 4) == 0) {
            at += 12;
            continue;
        }
        // Little-endian. The top byte is cast before the shift, since shifting a promoted int by
        // 24 could reach the sign bit.
        const uint32_t size = wave[at + 4] | (wave[at + 5] << 8) | (wave[at + 6] << 16) |
                              (static_cast<uint32_t>(wave[at + 7]) << 24);
        // RIFF pads chunks to an even length: a body of 5 bytes moves the search on by 8 + 5 + 1 =
        // 14.
        at += 8 + size + size % 2;
    }
    // No chunk can start at 0, as the search begins at 12. Callers add offsets to the result
    // without testing it, so they must ask only for chunks the file has.
    return 0;
}

// A "fmt " chunk cut to `size` bytes, the rest of the file moved up.
std::vector<uint8_t> WithShortFormat(std::vector<uint8_t> wave, uint32_t size) {
    // `size` must not exceed the current length, or the erase range below would be reversed. It
    // should also be even, as no pad byte is added.
    const size_t fmt = FindWaveChunk(wave, "fmt ");
    const uint32_t old = wave[fmt + 4] | (wave[fmt + 5] << 8);
    wave.erase(wave.begin() + static_cast<std::ptrdiff_t>(fmt + 8 + size),
               wave.begin() + static_cast<std::ptrdiff_t>(fmt + 8 + old));
    // Both the chunk's length and the RIFF size are brought in line with the shortened file,
    // leaving the missing fields as the only defect.
    PutU32(wave, fmt + 4, size);
    PutU32(wave, 4, static_cast<uint32_t>(wave.size() - 8));
    return wave;
}

}  // namespace

// Good files come first; the damaged ones are mostly copies of them with one field patched in
// place. FindWaveChunk gives a chunk's head, so its length is at +4 and its body at +8.
std::vector<WaveVariant> MakeMalformedWaves() {
    std::vector<WaveVariant> variants;
    // WaveVariant stores the name as a std::string, so the temporary names built further down may
    // die after the call.
    auto add = [&](const char* name, std::vector<uint8_t> bytes, int32_t expected,
                   const char* what) {
        variants.push_back(WaveVariant{name, std::move(bytes), expected, what});
    };
    WaveDescription pcm = MakeSineWave(WaveEncoding::Pcm16, 440.0f, 3000, 48000);
    pcm.loop = WaveLoop{1000, 1999};
    pcm.markers = {{1, 100, "Verse"}, {2, 2000, "Chorus"}};
    // Copied after the loop and markers are set, so both encodings carry the same ones.
    WaveDescription adpcm = pcm;
    adpcm.encoding = WaveEncoding::Adpcm;
    adpcm.sampleRate = 44100;
    const std::vector<uint8_t> goodPcm = WriteWave(pcm);
    const std::vector<uint8_t> goodAdpcm = WriteWave(adpcm);
    add("pcm", goodPcm, kSuccess, "48 kHz mono PCM with a loop and two labelled markers");
    add("adpcm", goodAdpcm, kSuccess, "44.1 kHz mono ADPCM with a loop and two labelled markers");
    add("adpcm-5.1", WriteWave(MakeSineWave(WaveEncoding::Adpcm, 440.0f, 256, 44100, 6)), kSuccess,
        "44.1 kHz ADPCM in six channels, mask 0x3F");

    {
        std::vector<uint8_t> bytes = goodPcm;
        // The count is the first field of the body. Three points need 4 + 3 x 24 = 76 bytes, but
        // the chunk has 4 + 48 = 52.
        PutU32(bytes, FindWaveChunk(bytes, "cue ") + 8, 3);  // two cue points of 24 bytes
        add("cue-count-past-chunk", bytes, kInvalidFile, "3 cue points in a chunk of 2");
        bytes = goodPcm;
        // 0x0AAAAAAB x 24 is 2^32 + 8, which 32 bits hold as 8, a size that would seem to fit the
        // chunk.
        PutU32(bytes, FindWaveChunk(bytes, "cue ") + 8, 0x0AAAAAAB);  // x 24 wraps 32 bits
        add("cue-count-wraps", bytes, kInvalidFile,
            "a cue count whose size in bytes wraps around 32 bits");
    }
    {
        std::vector<uint8_t> bytes = goodPcm;
        // The offset stays valid after `bytes` is reset to goodPcm below, because patching a
        // length moves nothing.
        const size_t labl = FindWaveChunk(bytes, "labl");
        PutU32(bytes, labl + 4, static_cast<uint32_t>(bytes.size()));
        add("labl-past-chunk", bytes, kInvalidFile, "a labl longer than its LIST and the file");
        bytes = goodPcm;
        PutU32(bytes, labl + 4, 2);
        add("labl-without-id", bytes, kInvalidFile, "a labl of 2 bytes, too short for its cue id");
    }
    // The first 14 bytes end with the block align; bits per sample would follow at 14 and, in the
    // extensible layout, the channel mask at 20.
    add("fmt-14-bytes", WithShortFormat(goodPcm, 14), kInvalidFile,
        "a fmt of 14 bytes: no bits per sample");
    add("fmt-extensible-18-bytes", WithShortFormat(goodPcm, 18), kInvalidFile,
        "an extensible fmt of 18 bytes: no channel mask");
    add("fmt-adpcm-16-bytes", WithShortFormat(goodAdpcm, 16), kInvalidFile,
        "an ADPCM fmt of 16 bytes: no channel mask");
    for (const auto& [name, base] : {std::pair{"pcm", &goodPcm}, std::pair{"adpcm", &goodAdpcm}}) {
        // Offset of the fmt body, not its head: channels are at +2, the rate at +4 and the block
        // align at +12. Each patch starts again from `*base`, so defects do not add up.
        const size_t fmt = FindWaveChunk(*base, "fmt ") + 8;
        std::vector<uint8_t> bytes = *base;
        PutU32(bytes, fmt + 4, 0);
        add((std::string(name) + "-rate-0").c_str(), bytes, kInvalidFile, "a sample rate of 0");
        bytes = *base;
        PutU16(bytes, fmt + 12, 0);
        add((std::string(name) + "-block-align-0").c_str(), bytes, kInvalidFile,
            "a block align of 0");
        bytes = *base;
        PutU16(bytes, fmt + 2, 7);
        add((std::string(name) + "-7-channels").c_str(), bytes, kInvalidFile,
            "7 channels (block align and mask left as they were)");
        bytes = *base;
        const size_t data = FindWaveChunk(bytes, "data");
        // What follows the data head, plus 2: with the head at 100 in a file of 1108 bytes, 1000
        // bytes remain and 1002 are announced.
        PutU32(bytes, data + 4, static_cast<uint32_t>(bytes.size() - data - 8 + 2));
        add((std::string(name) + "-data-past-media").c_str(), bytes, kInvalidFile,
            "a data chunk 2 bytes longer than the media");
    }
    {
        std::vector<uint8_t> bytes = goodAdpcm;
        PutU16(bytes, FindWaveChunk(bytes, "fmt ") + 8 + 12, 34);
        add("adpcm-block-align-34", bytes, kInvalidFile, "an ADPCM block align of 34, not 36");
        // 36 is the right block align for mono, so this fails only if the check multiplies by the
        // channel count.
        bytes = WriteWave(MakeSineWave(WaveEncoding::Adpcm, 440.0f, 256, 44100, 2));
        PutU16(bytes, FindWaveChunk(bytes, "fmt ") + 8 + 12, 36);
        add("adpcm-stereo-block-align-36", bytes, kInvalidFile,
            "a stereo ADPCM block align of 36, not 72");
    }
    {
        // The cue chunk moved before the fmt.
        WaveDescription marked = MakeSineWave(WaveEncoding::Pcm16, 440.0f, 100, 48000);
        marked.markers = {{1, 10, ""}};
        const std::vector<uint8_t> good = WriteWave(marked);
        const size_t fmt = FindWaveChunk(good, "fmt ");
        const size_t cue = FindWaveChunk(good, "cue ");
        const size_t list = FindWaveChunk(good, "LIST");
        // Joins the pieces in the order start, cue, fmt up to cue, LIST to end. This relies on the
        // writer placing fmt before cue and cue before LIST. No byte is added or lost, so the RIFF
        // size stays right.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(fmt));
        bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(cue),
                     good.begin() + static_cast<std::ptrdiff_t>(list));
        bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(fmt),
                     good.begin() + static_cast<std::ptrdiff_t>(cue));
        bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(list), good.end());
        add("cue-before-fmt", bytes, kInvalidFile, "a cue chunk before the fmt");
    }
    {
        std::vector<uint8_t> bytes = goodPcm;
        // Drops the data chunk and whatever follows it; the RIFF size is then rewritten so that
        // the file does not look merely cut.
        bytes.resize(FindWaveChunk(bytes, "data"));
        PutU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
        add("no-data", bytes, kInvalidFile, "no data chunk");
        bytes = goodPcm;
        // The form type is at offset 8, behind "RIFF" and the size.
        std::memcpy(bytes.data() + 8, "AVI ", 4);
        add("not-wave", bytes, kInvalidFile, "a RIFF form that is not WAVE");
    }
    return variants;
}

// Returns every variant, one intact event bank and `damagedCount` damaged banks. The generator's
// output for a seed is fixed by the C++ standard, and plain remainders are used because the
// library's distributions may differ between implementations. Adding, removing or reordering a
// draw changes the damage for existing seeds.
std::vector<std::vector<uint8_t>> MakeBankFuzzCorpus(uint32_t seed, size_t damagedCount) {
    std::vector<std::vector<uint8_t>> corpus;
    for (const BankVariant& variant : MakeMalformedBanks()) corpus.push_back(variant.bytes);
    std::mt19937 random(seed);
    const std::vector<uint8_t> bases[] = {WriteBank(MakeSampleBank("Fuzz")),
                                          WriteBank(MakeEventBank("FuzzEvents"))};
    corpus.push_back(bases[1]);
    for (size_t i = 0; i < damagedCount; ++i) {
        // Even rounds damage the sample bank, odd rounds the event bank.
        std::vector<uint8_t> bytes = bases[i % 2];
        switch (random() % 3) {
            case 0:  // flipped bytes
                // One to four flips. The XOR value is 1 to 255, never 0, so each flip changes its
                // byte, though two that hit the same byte can cancel out.
                for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
                    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
                break;
            case 1:  // a cut
                // The new length is 0 to size - 1: always shorter, possibly empty.
                bytes.resize(random() % bytes.size());
                break;
            default: {  // an extreme word
                // Picks a whole word at a multiple of 4 from the start of the file: in 26 bytes
                // there are 6 words, so `at` is at most 20.
                const size_t at = (random() % (bytes.size() / 4)) * 4;
                // As signed numbers these are -1 and a value just below the 32-bit maximum, to
                // strain counts, lengths and offsets.
                const uint32_t word = random() % 2 != 0 ? 0xFFFFFFFFu : 0x7FFFFFF0u;
                for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                    bytes[at + b] = static_cast<uint8_t>(word >> (8 * b));
                break;
            }
        }
        corpus.push_back(std::move(bytes));
    }
    return corpus;
}

}  // namespace bankgen
