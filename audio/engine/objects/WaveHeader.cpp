// WAVE header parsing and marker lists.
#include "audio/engine/objects/WaveHeader.h"

#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

// Walks the chunks of a RIFF file up to its sample data, noting where the format, loop and seek
// table lie and copying cue points and labels into a marker list. Numbers are put together byte by
// byte as little-endian, so the input needs no alignment. The parsed header points into the
// caller's bytes, which must stay alive while it is used, and AuReadWaveFormat later decodes the
// format from there. Markers own their memory and last until Term.
uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t ReadU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

bool IsTag(const uint8_t* at, const char* tag) {
    return std::memcmp(at, tag, 4) == 0;
}

constexpr uint32_t kCuePointSize = 24;
constexpr uint32_t kSmplHeaderSize = 36;
constexpr uint32_t kSmplLoopSize = 24;

}  // namespace

// The count is set only once every marker is cleared, so Term and SetLabel never meet an
// uninitialised label pointer. Zero markers succeed without an allocation.
bool CAuMarkerList::Allocate(uint32_t count) {
    Term();
    if (count == 0) return true;
    m_markers = static_cast<AuMarker*>(
        AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, count * sizeof(AuMarker)));
    if (m_markers == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) m_markers[i] = AuMarker{};
    m_count = count;
    return true;
}

// Where several markers share an id, the first one takes the label.
bool CAuMarkerList::SetLabel(uint32_t cueId, const uint8_t* text, uint32_t size) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_markers[i].identifier != cueId) continue;
        uint32_t length = 0;
        while (length < size && text[length] != 0) ++length;
        // The new copy is made before the old label is freed, so running out of memory leaves the
        // old one in place.
        auto* label = static_cast<char*>(AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, length + 1));
        if (label == nullptr) return false;
        std::memcpy(label, text, length);
        label[length] = 0;
        if (m_markers[i].label != nullptr) {
            AU::MemoryMgr::Free(g_LEngineDefaultPoolId, const_cast<char*>(m_markers[i].label));
        }
        m_markers[i].label = label;
        return true;
    }
    return true;
}

// The labels are separate allocations and must go before the array that holds their pointers.
void CAuMarkerList::Term() {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_markers[i].label != nullptr) {
            AU::MemoryMgr::Free(g_LEngineDefaultPoolId, const_cast<char*>(m_markers[i].label));
        }
    }
    if (m_markers != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_markers);
    m_markers = nullptr;
    m_count = 0;
}

AURESULT AuParseWaveHeader(const uint8_t* data, uint32_t size, AuWaveHeader& header,
                           CAuMarkerList* markers) {
    header = AuWaveHeader{};
    if (data == nullptr || size == 0) return AU_InvalidParameter;
    if (size < 12 || !IsTag(data, "RIFF") || (!IsTag(data + 8, "WAVE") && !IsTag(data + 8, "XWMA"))) {
        return AU_InvalidFile;
    }
    bool cueRead = false;
    uint32_t listEnd = 0;  // the end of the LIST whose sub-chunks are being read, or 0
    uint32_t at = 12;
    // `at` never passes `size`, so the subtraction cannot wrap, and eight bytes are enough for a
    // chunk's tag and size.
    while (size - at >= 8) {
        const uint8_t* chunk = data + at;
        const uint32_t chunkSize = ReadU32(chunk + 4);
        const uint32_t bodyAt = at + 8;
        const uint32_t remaining = size - bodyAt;
        if (IsTag(chunk, "data")) {
            // Samples are read in place as 16-bit words: chunks lie on even
            // offsets, and one that does not is damaged.
            if (header.fmt == nullptr || (bodyAt & 1) != 0) return AU_InvalidFile;
            // The size is taken as written and may exceed the bytes given. The walk ends here, so
            // chunks after the data are not read.
            header.dataSize = chunkSize;
            header.dataOffset = bodyAt;
            return AU_Success;
        }
        // This check also keeps the sums of bodyAt and chunkSize below from overflowing, as they
        // cannot pass `size`.
        if (chunkSize > remaining) return AU_InvalidFile;
        if (listEnd != 0 && bodyAt + chunkSize > listEnd) return AU_InvalidFile;
        const uint8_t* body = data + bodyAt;
        if (IsTag(chunk, "fmt ")) {
            if (header.fmt == nullptr) {
                header.fmt = body;
                header.fmtSize = chunkSize;
            }
        } else if (IsTag(chunk, "cue ")) {
            if (header.fmt == nullptr) return AU_InvalidFile;
            if (markers != nullptr && !cueRead) {
                if (chunkSize < 4) return AU_InvalidFile;
                const uint32_t count = ReadU32(body);
                // Dividing avoids the overflow that multiplying a huge count could cause. A chunk
                // of 52 bytes has 48 after the count, room for two points.
                if (count > (chunkSize - 4) / kCuePointSize) return AU_InvalidFile;
                if (!markers->Allocate(count)) return AU_InsufficientMemory;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* point = body + 4 + i * kCuePointSize;
                    (*markers)[i].identifier = ReadU32(point);
                    (*markers)[i].position = ReadU32(point + 4);
                }
                cueRead = true;
            }
        } else if (IsTag(chunk, "LIST")) {
            if (chunkSize < 4) return AU_InvalidFile;
            // Only the list type is passed over: its sub-chunks follow as chunks.
            listEnd = bodyAt + chunkSize;
            at = bodyAt + 4;
            continue;
        } else if (IsTag(chunk, "labl")) {
            // Labels before the cue points are passed over, as no marker exists to take them.
            // cueRead also proves that `markers` is not null.
            if (cueRead) {
                if (chunkSize < 4) return AU_InvalidFile;
                if (!markers->SetLabel(ReadU32(body), body + 4, chunkSize - 4)) {
                    return AU_InsufficientMemory;
                }
            }
        } else if (IsTag(chunk, "smpl")) {
            if (chunkSize < kSmplHeaderSize) return AU_InvalidFile;
            // The loop count stands at byte 28. A chunk with a loop needs at least 60 bytes, 36 of
            // header and 24 for the loop; one without a loop leaves hasLoop as it was.
            if (ReadU32(body + 28) != 0) {
                if (chunkSize < kSmplHeaderSize + kSmplLoopSize) return AU_InvalidFile;
                header.hasLoop = true;
                header.loopStart = ReadU32(body + kSmplHeaderSize + 8);
                header.loopEnd = ReadU32(body + kSmplHeaderSize + 12);
            }
        } else if (IsTag(chunk, "seek")) {
            header.seekTable = body;
            header.seekSize = chunkSize;
        }
        at = bodyAt + chunkSize;
        // RIFF pads odd chunks to an even offset. The extra byte is skipped only when it is zero,
        // so a file written without padding still parses: a tag's first letter is not taken for a
        // pad.
        if ((chunkSize & 1) != 0 && at < size && data[at] == 0) ++at;
        // Past the end of the list, chunks are bounded by the file alone again.
        if (listEnd != 0 && at >= listEnd) listEnd = 0;
    }
    return AU_InvalidFile;
}

AURESULT AuReadWaveFormat(const AuWaveHeader& header, AuWaveFormat& format) {
    format = AuWaveFormat{};
    if (header.fmt == nullptr || header.fmtSize < 16) return AU_InvalidFile;
    const uint8_t* fmt = header.fmt;
    format.formatTag = ReadU16(fmt);
    format.channels = ReadU16(fmt + 2);
    format.sampleRate = ReadU32(fmt + 4);
    format.bytesPerSecond = ReadU32(fmt + 8);
    format.blockAlign = ReadU16(fmt + 12);
    format.bitsPerSample = ReadU16(fmt + 14);
    // A chunk of 16 to 23 bytes is accepted, but its mask stays 0.
    if (header.fmtSize >= 24) format.channelMask = ReadU32(fmt + 20);
    return AU_Success;
}
