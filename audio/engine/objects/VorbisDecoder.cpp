// Vorbis media: the format chunk, the seek table and the decoder over libogg
// and libvorbis.
#include "audio/engine/objects/VorbisDecoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PitchKernels.h"

namespace {

// Turns Vorbis media into planar float frames. The format reader gives the total frame count,
// which bounds the entries of the seek table, and a lookup in that table gives the page to restart
// from. In the decoder, bytes pass from Feed through the Ogg sync layer into pages, then packets,
// then the synthesis state, and Decode copies the finished samples out. ReadHeaders must succeed
// before Decode works, and both can stop for lack of bytes and carry on later because their
// progress stays in the decoder. Fill joins decoding and feeding in one loop.
uint32_t VorbisReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

constexpr uint32_t kVorbisTotalFramesOffset = 24;

}  // namespace

// The length check covers the read below it: the count takes bytes 24 to 27, so 28 bytes are just
// enough. A count of zero is refused like a foreign format, and totalFrames is 0 after any
// failure.
AURESULT AuReadVorbisFormat(const AuWaveHeader& header, const AuWaveFormat& format,
                            uint32_t& totalFrames) {
    totalFrames = 0;
    if (format.formatTag != AU_WAVE_TAG_VORBIS || header.fmt == nullptr ||
        header.fmtSize < AU_VORBIS_FMT_BYTES) {
        return AU_InvalidFile;
    }
    totalFrames = VorbisReadU32(header.fmt + kVorbisTotalFramesOffset);
    return totalFrames > 0 ? AU_Success : AU_InvalidFile;
}

// ---------------------------------------------------------------- [SECTION] Seek table

AURESULT CAuVorbisSeekTable::Init(const uint8_t* table, uint32_t size, uint32_t dataSize,
                                  uint32_t totalFrames) {
    // Dropping the old table first means a failed Init leaves an empty table, not the previous
    // sound's.
    Term();
    if (table == nullptr || size == 0 || size % AU_VORBIS_SEEK_ENTRY_BYTES != 0) {
        return AU_InvalidFile;
    }
    const uint32_t count = size / AU_VORBIS_SEEK_ENTRY_BYTES;
    // The whole table is checked before memory is taken, so a bad one needs no cleanup. Find's
    // binary search relies on the strictly rising frames; equal neighbours are refused too.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t frame = VorbisReadU32(table + i * AU_VORBIS_SEEK_ENTRY_BYTES);
        const uint32_t offset = VorbisReadU32(table + i * AU_VORBIS_SEEK_ENTRY_BYTES + 4);
        if (frame >= totalFrames || offset >= dataSize) return AU_InvalidFile;
        if (i == 0 && frame != 0) return AU_InvalidFile;  // the first audio page starts the sound
        if (i > 0) {
            const uint8_t* before = table + (i - 1) * AU_VORBIS_SEEK_ENTRY_BYTES;
            if (frame <= VorbisReadU32(before) || offset <= VorbisReadU32(before + 4))
                return AU_InvalidFile;
        }
    }
    m_entries = static_cast<AuVorbisSeekEntry*>(
        AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, count * sizeof(AuVorbisSeekEntry)));
    if (m_entries == nullptr) return AU_InsufficientMemory;
    for (uint32_t i = 0; i < count; ++i) {
        m_entries[i].frame = VorbisReadU32(table + i * AU_VORBIS_SEEK_ENTRY_BYTES);
        m_entries[i].byteOffset = VorbisReadU32(table + i * AU_VORBIS_SEEK_ENTRY_BYTES + 4);
    }
    m_count = count;
    return AU_Success;
}

void CAuVorbisSeekTable::Term() {
    if (m_entries != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_entries);
    m_entries = nullptr;
    m_count = 0;
}

// The search finds the first entry beyond the frame and steps back one. With entries at 0, 4096
// and 8192, frame 5000 stops at index 2 and gives 1; frame 4096 gives 1 as well. An empty table
// also answers 0, which is then no valid index.
uint32_t CAuVorbisSeekTable::Find(uint32_t frame) const {
    const AuVorbisSeekEntry* begin = m_entries;
    const AuVorbisSeekEntry* end = m_entries + m_count;
    const AuVorbisSeekEntry* after = std::upper_bound(
        begin, end, frame,
        [](uint32_t value, const AuVorbisSeekEntry& entry) { return value < entry.frame; });
    return after == m_entries ? 0 : static_cast<uint32_t>(after - m_entries - 1);
}

// ---------------------------------------------------------------- [SECTION] Decoder

// libvorbis keeps its own allocations; the states themselves live in the
// lower-engine pool with the source.
struct CAuVorbisDecoder::State {
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    // These two flags tell Term and Restart which libogg and libvorbis states exist, since the
    // stream waits for the first page and the synthesis for the third header.
    bool streamInitialised = false;
    bool synthesisInitialised = false;
};

AURESULT CAuVorbisDecoder::Init(uint32_t channels, uint32_t sampleRate, AuChannelMask channelMask) {
    Term();
    // Six is the size of m_planeOf, which the loop below fills for each channel.
    if (channels == 0 || channels > 6) return AU_InvalidFile;
    m_state = AuNew<State>(g_LEngineDefaultPoolId);
    if (m_state == nullptr) return AU_InsufficientMemory;
    ogg_sync_init(&m_state->sync);
    vorbis_info_init(&m_state->info);
    vorbis_comment_init(&m_state->comment);
    m_channels = channels;
    m_sampleRate = sampleRate;
    for (uint32_t c = 0; c < channels; ++c) {
        m_planeOf[c] = static_cast<uint8_t>(AuPlanarChannelOf(channelMask, channels, c));
    }
    m_headersSeen = 0;
    m_headersRead = false;
    m_serialKnown = false;
    return AU_Success;
}

// Clears in reverse order of setup: the block refers to the synthesis state, which refers to the
// info, so the info must outlive both. Calling it twice does no harm, as a null state returns at
// once.
void CAuVorbisDecoder::Term() {
    if (m_state == nullptr) return;
    if (m_state->synthesisInitialised) {
        vorbis_block_clear(&m_state->block);
        vorbis_dsp_clear(&m_state->dsp);
    }
    if (m_state->streamInitialised) ogg_stream_clear(&m_state->stream);
    vorbis_comment_clear(&m_state->comment);
    vorbis_info_clear(&m_state->info);
    ogg_sync_clear(&m_state->sync);
    AuDelete(g_LEngineDefaultPoolId, m_state);
    m_state = nullptr;
    m_headersRead = false;
}

bool CAuVorbisDecoder::Feed(const uint8_t* data, uint32_t size) {
    if (m_state == nullptr) return false;
    if (size == 0) return true;
    // libogg lends room in its own buffer and counts the bytes only once ogg_sync_wrote is told,
    // so the caller's data is free again after the call.
    char* room = ogg_sync_buffer(&m_state->sync, static_cast<long>(size));
    if (room == nullptr) return false;
    std::memcpy(room, data, size);
    return ogg_sync_wrote(&m_state->sync, static_cast<long>(size)) == 0;
}

// Keeps the headers, the serial number and the synthesis setup, so decoding goes on without
// ReadHeaders. Resetting the stream also forgets the last page number; otherwise the jump would be
// reported as a gap.
void CAuVorbisDecoder::Restart() {
    if (m_state == nullptr) return;
    ogg_sync_reset(&m_state->sync);
    if (m_state->streamInitialised) ogg_stream_reset(&m_state->stream);
    if (m_state->synthesisInitialised) vorbis_synthesis_restart(&m_state->dsp);
}

// One packet into the stream state's queue: AU_Success with one ready,
// AU_NoDataReady for more bytes, AU_Fail for bytes that are no Ogg stream
// of ours (a damaged page, a gap, another serial number).
AURESULT CAuVorbisDecoder::NextPacket() {
    for (;;) {
        if (m_state->streamInitialised) {
            ogg_packet packet;
            // Peeking leaves the packet queued, so the caller has to take it with
            // ogg_stream_packetout. Queued packets go first; a new page is asked for when none is
            // complete.
            const int got = ogg_stream_packetpeek(&m_state->stream, &packet);
            if (got == 1) return AU_Success;
            if (got < 0) return AU_Fail;  // a page is missing
        }
        ogg_page page;
        const int paged = ogg_sync_pageout(&m_state->sync, &page);
        if (paged == 0) return AU_NoDataReady;
        if (paged < 0) return AU_Fail;  // bytes skipped: a damaged or foreign page
        // The first page decides the serial number, and ogg_stream_pagein then refuses pages that
        // carry another.
        if (!m_serialKnown) {
            if (ogg_stream_init(&m_state->stream, ogg_page_serialno(&page)) != 0) return AU_Fail;
            m_state->streamInitialised = true;
            m_serialKnown = true;
        }
        if (ogg_stream_pagein(&m_state->stream, &page) != 0) return AU_Fail;
    }
}

AURESULT CAuVorbisDecoder::ReadHeaders() {
    if (m_state == nullptr) return AU_Fail;
    while (!m_headersRead) {
        const AURESULT ready = NextPacket();
        if (ready == AU_NoDataReady) return AU_NoDataReady;
        if (ready != AU_Success) return AU_InvalidFile;
        ogg_packet packet;
        if (ogg_stream_packetout(&m_state->stream, &packet) != 1) return AU_InvalidFile;
        if (vorbis_synthesis_headerin(&m_state->info, &m_state->comment, &packet) != 0) {
            return AU_InvalidFile;
        }
        // The count is a member, so a call that ran out of bytes after one header resumes with the
        // second.
        if (++m_headersSeen < 3) continue;
        if (static_cast<uint32_t>(m_state->info.channels) != m_channels ||
            static_cast<uint32_t>(m_state->info.rate) != m_sampleRate) {
            return AU_InvalidFile;
        }
        if (vorbis_synthesis_init(&m_state->dsp, &m_state->info) != 0) return AU_InvalidFile;
        if (vorbis_block_init(&m_state->dsp, &m_state->block) != 0) {
            // The flag is still unset here and Term would skip the synthesis state, so it is
            // cleared on the spot.
            vorbis_dsp_clear(&m_state->dsp);
            return AU_InvalidFile;
        }
        m_state->synthesisInitialised = true;
        m_headersRead = true;
    }
    return AU_Success;
}

AURESULT CAuVorbisDecoder::Decode(float* planes, uint32_t stride, uint32_t wanted, uint32_t& filled,
                                  uint32_t& drop) {
    if (m_state == nullptr || !m_headersRead) return AU_Fail;
    // Samples already decoded are drained before another packet is taken. Frames beyond `wanted`
    // stay in the synthesis state for the next call, and `filled` is not reset here, so a call
    // after more bytes continues where the last one stopped.
    while (filled < wanted) {
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(&m_state->dsp, &pcm);
        if (ready > 0) {
            uint32_t available = static_cast<uint32_t>(ready);
            if (drop > 0) {
                // With 1000 frames to drop and 576 ready, all 576 go and 424 remain for the next
                // round. The loop then asks for the samples again, because reading moves their
                // start.
                const uint32_t dropped = std::min(drop, available);
                drop -= dropped;
                vorbis_synthesis_read(&m_state->dsp, static_cast<int>(dropped));
                continue;
            }
            const uint32_t take = std::min(available, wanted - filled);
            for (uint32_t c = 0; c < m_channels; ++c) {
                // A channel on plane 2 with a stride of 512 and 100 frames filled is written from
                // float 1124 on, so the stride must be at least `wanted`.
                std::memcpy(planes + m_planeOf[c] * stride + filled, pcm[c], take * sizeof(float));
            }
            filled += take;
            vorbis_synthesis_read(&m_state->dsp, static_cast<int>(take));
            continue;
        }
        const AURESULT next = NextPacket();
        if (next != AU_Success) return next;
        ogg_packet packet;
        if (ogg_stream_packetout(&m_state->stream, &packet) != 1) return AU_Fail;
        // A packet may yield no samples, as the first after a restart does, since each block
        // overlaps the one before; the loop then takes another.
        if (vorbis_synthesis(&m_state->block, &packet) != 0 ||
            vorbis_synthesis_blockin(&m_state->dsp, &m_state->block) != 0) {
            return AU_Fail;
        }
    }
    return AU_DataReady;
}

AURESULT CAuVorbisDecoder::Fill(float* planes, uint32_t wanted, uint32_t& filled, uint32_t& drop,
                                FeedFunc feed, void* context) {
    filled = 0;
    AURESULT result = AU_DataReady;
    for (;;) {
        result = Decode(planes, wanted, wanted, filled, drop);
        if (result != AU_NoDataReady) break;
        // The callback must call Feed on this decoder before it answers AU_DataReady, or the loop
        // repeats without progress.
        result = feed(context, *this);
        if (result != AU_DataReady) break;
    }
    if (filled < wanted && filled > 0) {
        // The planes were laid out for `wanted` frames; the buffer record
        // reads them `filled` apart.
        for (uint32_t c = 1; c < m_channels; ++c) {
            // Rising order keeps each plane from overwriting one not yet moved, and plane 0
            // already lies in place. Source and target can overlap: with 1024 wanted and 700
            // filled, plane 1 moves from 1024 to 700, hence memmove.
            std::memmove(planes + c * filled, planes + c * wanted, filled * sizeof(float));
        }
    }
    return result;
}
