// Bank writing, source descriptions, tone media and the bank lister.
//
// [SECTION] Chunks     every chunk body from its description
// [SECTION] Bodies     source descriptions and tone media
// [SECTION] Listing    what a bank's bytes hold
#include "tools/common/ToolCli.h"
#include "tools/bankgen/BankWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/SongBank.h"
#include "tools/bankgen/VorbisEncoder.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

// ---------------------------------------------------------------- [SECTION] Chunks

void AppendChunk(BankBytes& out, uint32_t tag, const std::vector<uint8_t>& body) {
    // The next tag follows directly after the body, with no padding between chunks, which is what
    // DescribeBank expects when it skips from one chunk to the next.
    out.U32(tag);
    // The size counts the body alone, not the eight bytes of tag and size in front of it.
    out.U32(static_cast<uint32_t>(body.size()));
    out.Bytes(body);
}

std::vector<uint8_t> HeaderBody(const BankDescription& bank) {
    BankBytes body;
    body.U32(bank.version);
    body.U32(bank.bankId);
    body.U32(bank.headerWord);
    body.U32(bank.motionData);
    // The extra bytes go last and carry no length of their own, so only the chunk size tells a
    // reader where they end.
    body.Bytes(bank.headerExtra);
    return body.Take();
}

std::vector<uint8_t> StringsBody(const std::vector<BankNameGroup>& groups) {
    BankBytes body;
    for (const BankNameGroup& group : groups) {
        body.U32(group.kind);
        body.U32(static_cast<uint32_t>(group.names.size()));
        for (const BankName& entry : group.names) {
            // The length is stored in one byte, so a longer name is cut to its first 255 bytes.
            // Without the clamp a 256-byte name would be given length 0, and the reader would take
            // its text for the next entry.
            const size_t length = entry.name.size() > 255 ? 255 : entry.name.size();
            body.U32(entry.bankId);
            body.U8(static_cast<uint8_t>(length));
            body.Bytes(entry.name.data(), length);
        }
    }
    return body.Take();
}

namespace {

// Writes the points without a count. The caller has to write it first, in the width its own block
// uses; CurvesBody writes 16 bits.
void AppendCurvePoints(BankBytes& body, const std::vector<CurvePoint>& points) {
    for (const CurvePoint& point : points) {
        body.F32(point.x);
        body.F32(point.y);
        body.U32(point.shape);
    }
}

}  // namespace

// Three lists follow the two global values: state groups, switch groups and parameter defaults.
// Each is led by a 32-bit count that is written even when it is 0, because a reader finds the next
// list only by walking through the one before it.
std::vector<uint8_t> GameSyncsBody(const GameSyncs& syncs) {
    BankBytes body;
    body.F32(syncs.volumeThreshold);
    body.U16(syncs.maxVoices);
    body.U32(static_cast<uint32_t>(syncs.stateGroups.size()));
    for (const StateGroup& group : syncs.stateGroups) {
        body.U32(group.groupId);
        body.U32(group.defaultTimeMs);
        body.U32(static_cast<uint32_t>(group.transitions.size()));
        for (const StateTransition& transition : group.transitions) {
            body.U32(transition.fromState);
            body.U32(transition.toState);
            body.U32(transition.timeMs);
        }
    }
    body.U32(static_cast<uint32_t>(syncs.switchGroups.size()));
    for (const SwitchGroup& group : syncs.switchGroups) {
        body.U32(group.groupId);
        body.U32(group.rtpcId);
        body.U32(static_cast<uint32_t>(group.points.size()));
        for (const SwitchPoint& point : group.points) {
            body.F32(point.x);
            body.U32(point.switchId);
            body.U32(point.shape);
        }
    }
    body.U32(static_cast<uint32_t>(syncs.defaults.size()));
    for (const GameParameterDefault& entry : syncs.defaults) {
        body.U32(entry.rtpcId);
        body.F32(entry.value);
    }
    return body.Take();
}

// No count of curves is written, so a reader must know how many there are and in what order. A
// disabled curve still writes its flag, scaling and point count, which keeps the later curves in
// their place.
std::vector<uint8_t> CurvesBody(const ObstructionCurves& curves) {
    BankBytes body;
    for (const ObstructionCurve& curve : curves.curves) {
        body.U8(curve.enabled ? 1 : 0);
        body.U8(curve.scaling);
        body.U16(static_cast<uint16_t>(curve.points.size()));
        AppendCurvePoints(body, curve.points);
    }
    return body.Take();
}

void MediaBodies(const std::vector<Media>& media, uint32_t alignment, std::vector<uint8_t>& index,
                 std::vector<uint8_t>& data) {
    BankBytes indexBytes;
    BankBytes dataBytes;
    // An alignment of 0 means packed media; it becomes 1 so that the modulo below doesn't divide
    // by zero.
    const uint32_t align = alignment == 0 ? 1 : alignment;
    for (const Media& entry : media) {
        while (dataBytes.Size() % align != 0) dataBytes.U8(0);
        // Padding goes in before the offset is taken, so the offset is that of the media's first
        // byte, counted from the start of the data body. With alignment 16 and a first media of 20
        // bytes, the second is put at 32. InMemorySource repeats this arithmetic, so the two must
        // change together.
        indexBytes.U32(entry.mediaId);
        indexBytes.U32(static_cast<uint32_t>(dataBytes.Size()));
        indexBytes.U32(static_cast<uint32_t>(entry.bytes.size()));
        dataBytes.Bytes(entry.bytes);
    }
    index = indexBytes.Take();
    data = dataBytes.Take();
}

std::vector<uint8_t> HierarchyBody(const std::vector<Item>& items) {
    BankBytes body;
    body.U32(static_cast<uint32_t>(items.size()));
    for (const Item& item : items) {
        body.U8(item.type);
        // The item length includes the four bytes of the id that follows but not the type byte or
        // the length itself: a 10-byte body gives 14. DescribeItems therefore treats a length
        // below 4 as damage.
        body.U32(static_cast<uint32_t>(4 + item.body.size()));
        body.U32(item.id);
        body.Bytes(item.body);
    }
    return body.Take();
}

// The header chunk is written first whatever the order says, since DescribeBank takes bytes that
// start with another tag for no bank. The other chunks follow bank.order: a section not listed
// there is not written, and one with nothing in it leaves no empty chunk behind.
std::vector<uint8_t> WriteBank(const BankDescription& bank) {
    BankBytes out;
    AppendChunk(out, AuBankChunk_Header, HeaderBody(bank));
    std::vector<uint8_t> index;
    std::vector<uint8_t> data;
    // Index and data are built together before the loop, so their offsets agree wherever the order
    // puts the two chunks.
    MediaBodies(bank.media, bank.mediaAlignment, index, data);
    for (Section section : bank.order) {
        switch (section) {
            case Section::Strings:
                if (!bank.names.empty())
                    AppendChunk(out, AuBankChunk_Strings, StringsBody(bank.names));
                break;
            case Section::GameSyncs:
                if (bank.gameSyncs)
                    AppendChunk(out, AuBankChunk_GameSyncs, GameSyncsBody(*bank.gameSyncs));
                break;
            case Section::Environments:
                if (bank.curves)
                    AppendChunk(out, AuBankChunk_Environments, CurvesBody(*bank.curves));
                break;
            case Section::MediaIndex:
                if (!bank.media.empty()) AppendChunk(out, AuBankChunk_MediaIndex, index);
                break;
            case Section::MediaData:
                if (!bank.media.empty()) AppendChunk(out, AuBankChunk_MediaData, data);
                break;
            case Section::Hierarchy:
                if (!bank.items.empty())
                    AppendChunk(out, AuBankChunk_Hierarchy, HierarchyBody(bank.items));
                break;
            case Section::Extra:
                for (const RawChunk& chunk : bank.extraChunks)
                    AppendChunk(out, chunk.tag, chunk.body);
                break;
        }
    }
    return out.Take();
}

uint32_t BankIdFromName(const std::string& fileName) {
    // With no dot in the name, find gives npos and substr keeps the whole string. "Tones.bnk" and
    // "Tones" therefore give the same id, and so does "Tones.old.bnk".
    const std::string stem = fileName.substr(0, fileName.find('.'));
    return AU::SoundEngine::GetIDFromString(stem.c_str());
}

BankDescription NamedBank(const std::string& name) {
    BankDescription bank;
    bank.bankId = BankIdFromName(name);
    // The name is stored as it was passed, extension included, although the id comes from the part
    // before the first dot.
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, name}}});
    return bank;
}

// ---------------------------------------------------------------- [SECTION] Bodies

void AppendSourceDescription(BankBytes& out, const SourceDescription& source) {
    out.U32(source.pluginKey);
    out.U32(source.streamType);
    out.U32(source.mediaId);
    out.U32(source.fileId);
    // A source streamed from a file leaves both fields out altogether, so the flags byte moves up
    // by eight bytes. A reader must look at the stream type before it can find the rest.
    if (source.streamType != AuBankStream_File) {
        out.U32(source.fileOffset);
        out.U32(source.inMemorySize);
    }
    out.U8(source.flags);
    // The type is the low four bits of the key. The PCM key 0x00010001 gives 1, so no parameter
    // block follows; a key ending in 2 or 5 gets a size word even when there are no parameters.
    const uint32_t pluginType = source.pluginKey & 0xF;
    if (pluginType == 2 || pluginType == 5) {
        out.U32(static_cast<uint32_t>(source.pluginParams.size()));
        out.Bytes(source.pluginParams);
    }
}

std::vector<uint8_t> MakeToneWave(float frequency, uint32_t frames, uint32_t sampleRate,
                                  float amplitude) {
    return WriteWave(
        MakeSineWave(WaveEncoding::Pcm16, frequency, frames, sampleRate, 1, amplitude));
}

uint32_t CodecKeyOfWave(const std::vector<uint8_t>& wave) {
    // The first chunk starts at byte 12, after "RIFF", the file size and the form type.
    size_t at = 12;
    if (wave.size() < at || std::memcmp(wave.data(), "RIFF", 4) != 0) return 0;
    // Ten bytes are the chunk head plus the two-byte format tag, the most that is read in one
    // pass, so no read goes past the end.
    while (at + 10 <= wave.size()) {
        const uint8_t* head = wave.data() + at;
        const uint32_t size =
            head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<uint32_t>(head[7]) << 24);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            const uint16_t tag = static_cast<uint16_t>(head[8] | (head[9] << 8));
            if (tag == 1 || tag == kWaveTagExtensible) return kCodecPcm;
            if (tag == kWaveTagAdpcm) return kCodecAdpcm;
            if (tag == kWaveTagVorbis) return kCodecVorbis;
            return 0;
        }
        // at + 8 cannot exceed the wave's size here, so the subtraction doesn't wrap. A chunk that
        // claims more bytes than are left ends the search with 0.
        if (size > wave.size() - at - 8) return 0;
        // RIFF chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
        // moves on by 14.
        at += 8 + size + (size % 2);
    }
    return 0;
}

// Finds the offset by walking the media as MediaBodies lays them out, so it holds only while the
// media before this one and the alignment stay as they are. The first media with the id wins. When
// none matches, source is left untouched.
bool InMemorySource(const BankDescription& bank, uint32_t mediaId, SourceDescription& source) {
    const uint32_t align = bank.mediaAlignment == 0 ? 1 : bank.mediaAlignment;
    uint32_t offset = 0;
    for (const Media& media : bank.media) {
        // Rounds up to the next multiple: offset 20 with alignment 16 gives 35 / 16 * 16 = 32,
        // while 32 stays 32.
        offset = (offset + align - 1) / align * align;
        if (media.mediaId == mediaId) {
            source = SourceDescription{};
            source.pluginKey = CodecKeyOfWave(media.bytes);
            source.streamType = AuBankStream_InMemory;
            source.mediaId = mediaId;
            // For media in memory the file is the bank itself, so its id goes here.
            source.fileId = bank.bankId;
            source.fileOffset = offset;
            source.inMemorySize = static_cast<uint32_t>(media.bytes.size());
            return true;
        }
        offset += static_cast<uint32_t>(media.bytes.size());
    }
    return false;
}

// Offset and size stay 0, and AppendSourceDescription doesn't write them for this stream type.
SourceDescription StreamedSource(uint32_t fileId, uint32_t codecKey) {
    SourceDescription source;
    source.pluginKey = codecKey;
    source.streamType = AuBankStream_File;
    source.mediaId = fileId;
    source.fileId = fileId;
    return source;
}

// ---------------------------------------------------------------- [SECTION] Listing

namespace {

// Reads forward through bytes it does not own, so they must outlive it. m_at never passes m_size,
// which keeps the subtraction in the bounds checks from wrapping. A read that fails leaves the
// position where it was. Copies move independently, so a helper that takes a cursor by value
// cannot move its caller's.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool U8(uint8_t& value) { return Take(&value, 1); }
    bool U32(uint32_t& value) {
        uint8_t bytes[4];
        if (!Take(bytes, 4)) return false;
        // The lowest byte comes first: 01 02 00 80 reads as 0x80000201. The top byte is widened
        // before the shift because 0x80 << 24 doesn't fit a signed int.
        value =
            bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return true;
    }
    bool Skip(size_t count) {
        if (m_size - m_at < count) return false;
        m_at += count;
        return true;
    }
    const uint8_t* Here() const { return m_data + m_at; }
    size_t Left() const { return m_size - m_at; }

private:
    bool Take(void* out, size_t count) {
        if (m_size - m_at < count) return false;
        std::memcpy(out, m_data + m_at, count);
        m_at += count;
        return true;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

std::string TagText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Takes the lowest byte first, the order the tag has in the file, so 0x44434241 shows as
        // "ABCD". Unprintable bytes become '?', which keeps a damaged tag from upsetting the
        // listing.
        const char c = static_cast<char>(tag >> (8 * i));
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...) {
    // vsnprintf cuts text that doesn't fit, so a listed line holds at most 511 characters.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    out += line;
    out += '\n';
}

using ItemNames = std::vector<std::pair<uint32_t, std::string>>;

std::string NameOf(const ItemNames& names, uint32_t id) {
    for (const auto& [known, name] : names) {
        // The leading space and quotes are part of the result, so an unknown id adds nothing to
        // the line it is printed in.
        if (known == id) return " \"" + name + "\"";
    }
    return "";
}

// Lists the bank names and adds to `names` what its items may be called:
// the names its kind of bank gives (a song bank names its song's events).
void DescribeStrings(std::string& out, ByteCursor body, ItemNames& names, std::string& damage) {
    uint32_t kind = 0;
    uint32_t count = 0;
    // Groups carry no overall count, so they are read until the body is used up.
    while (body.Left() != 0 && body.U32(kind) && body.U32(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            uint8_t length = 0;
            // The length is checked against what is left before Here() is used, so the string
            // below stays inside the body and the Skip after it cannot fail.
            if (!body.U32(id) || !body.U8(length) || body.Left() < length) {
                Line(out, "  (names cut short)");
                if (damage.empty()) damage = "its bank names are cut short";
                return;
            }
            const std::string bank(reinterpret_cast<const char*>(body.Here()), length);
            Line(out, "  bank %u: \"%.*s\"", id, int(bank.size()), bank.data());
            body.Skip(length);
            // Only names that begin with "Song_" lead to item names: "Song_Intro" passes "Intro"
            // to SongBankNames. Each name it returns is hashed just as item ids are, so
            // DescribeItems can look it up by id.
            if (bank.rfind("Song_", 0) != 0) continue;
            for (const std::string& name : SongBankNames(bank.substr(5)))
                names.emplace_back(BankIdFromName(name), name);
        }
    }
}

void DescribeIndex(std::string& out, ByteCursor body) {
    AuMediaIndexEntry entry;
    // Checking for a whole entry first means a partial one is not begun, and its bytes are still
    // there to be counted below.
    while (body.Left() >= sizeof(entry) && body.U32(entry.mediaId) && body.U32(entry.offset) &&
           body.U32(entry.size)) {
        Line(out, "  media %u: %u bytes at %u", entry.mediaId, entry.size, entry.offset);
    }
    if (body.Left() != 0) Line(out, "  (%zu bytes beyond the last whole entry)", body.Left());
}

void DescribeItems(std::string& out, ByteCursor body, const ItemNames& names, std::string& damage) {
    uint32_t count = 0;
    if (!body.U32(count)) return;
    Line(out, "  %u items", count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        uint32_t length = 0;
        uint32_t id = 0;
        // The type and length bytes are read before the check, so Left() is what remains for the
        // id and body together.
        if (!body.U8(type) || !body.U32(length) || body.Left() < length || length < 4) {
            Line(out, "  (items cut short)");
            if (damage.empty()) damage = "its items are cut short";
            return;
        }
        // The item gets a cursor of its own, so wrong counts inside it can't read into the next
        // item. The id read cannot fail, as the length is at least 4.
        ByteCursor item(body.Here(), length);
        item.U32(id);
        std::string what;
        uint32_t typeWord = 0;
        uint32_t target = 0;
        uint32_t actions = 0;
        if (type == AuBankItem_Action && item.U32(typeWord) && item.U32(target)) {
            char text[64];
            std::snprintf(text, sizeof(text), ": action 0x%05X on %u", typeWord, target);
            what = text;
        } else if (type == AuBankItem_Event && item.U32(actions)) {
            what = ": event of " + std::to_string(actions) + " actions";
            // Stops when the item's bytes run out, so an absurd action count doesn't keep the loop
            // going.
            for (uint32_t a = 0; a < actions && item.U32(target); ++a)
                what += (a == 0 ? " (" : ", ") + std::to_string(target);
            if (actions != 0) what += ")";
        }
        Line(out, "  item type %u id %u%s, %u bytes%s", type, id, NameOf(names, id).c_str(), length,
             what.c_str());
        // Moves by the stated length, not by what was read, so item types that aren't decoded are
        // passed over correctly.
        body.Skip(length);
    }
}

}  // namespace

// Walks the chunks once, front to back. Item names come from the strings chunk, so items are named
// only when that chunk stands before the hierarchy.
std::string DescribeBank(const std::vector<uint8_t>& bytes, std::string* damage) {
    std::string out;
    std::string firstDamage;
    ByteCursor cursor(bytes.data(), bytes.size());
    ItemNames names;
    bool first = true;
    while (cursor.Left() != 0) {
        uint32_t tag = 0;
        uint32_t size = 0;
        if (!cursor.U32(tag) || !cursor.U32(size)) {
            Line(out, "(a chunk head cut short)");
            firstDamage = "is cut short: a chunk head ends the file";
            break;
        }
        // Only the first tag decides whether the bytes are a bank; the empty result is how the
        // caller learns that they aren't.
        if (first && tag != AuBankChunk_Header) return "";
        first = false;
        const bool whole = cursor.Left() >= size;
        Line(out, "%s %u bytes%s", TagText(tag).c_str(), size, whole ? "" : " (cut short)");
        if (!whole && firstDamage.empty()) {
            firstDamage = "is cut short: its " + TagText(tag) + " chunk promises " +
                          std::to_string(size) + " bytes and " + std::to_string(cursor.Left()) +
                          " are there";
        }
        // A chunk cut short is still listed from the bytes that are there, and the loop then stops
        // because no next chunk can be found.
        ByteCursor body(cursor.Here(), whole ? size : cursor.Left());
        if (tag == AuBankChunk_Header) {
            uint32_t version = 0;
            uint32_t id = 0;
            if (body.U32(version) && body.U32(id)) Line(out, "  version %u, bank %u", version, id);
        } else if (tag == AuBankChunk_Strings) {
            DescribeStrings(out, body, names, firstDamage);
        } else if (tag == AuBankChunk_MediaIndex) {
            DescribeIndex(out, body);
        } else if (tag == AuBankChunk_Hierarchy) {
            DescribeItems(out, body, names, firstDamage);
        }
        if (!whole) break;
        cursor.Skip(size);
    }
    if (damage != nullptr) *damage = firstDamage;
    return out;
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return toolcli::WriteFile(path, bytes, nullptr);
}

bool ReadBytesFromFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code error;
    // The overload with an error code returns false for a missing path instead of throwing. On
    // either failure, bytes keeps its old content; an empty file succeeds and leaves it empty.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace bankgen
