// Vorbis encoding and the chunks of our Vorbis media.
#include "tools/bankgen/VorbisEncoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

namespace {

// Pages end before a packet that would take them past this, so no packet
// spans two pages and every page start is a place to restart decoding.
constexpr uint32_t kPageBodyBytes = 4000;
// An Ogg page header counts its lacing values in one byte, so a page can't hold more.
constexpr uint32_t kMaxLacingValues = 255;
// Fixed, not random, because the serial number is written into each page and would otherwise
// change the bytes from run to run.
constexpr int kSerialNumber = 0x46560001;
constexpr uint32_t kEncodeChunkFrames = 1024;

// Decides where audio pages end and notes a seek entry for each. EncodeVorbis initialises and
// clears `stream`; `out` is only borrowed and must outlive the pager.
struct VorbisPager {
    explicit VorbisPager(VorbisStream& stream) : out(stream) {}

    ogg_stream_state stream{};
    VorbisStream& out;
    uint32_t pendingBytes = 0;
    uint32_t pendingLacing = 0;
    int64_t firstGranule = -1;  // of the first packet of the page being filled
    std::vector<VorbisSeekEntry> pages;

    // The page points into libogg's own buffers, which later calls on the stream may overwrite, so
    // its bytes are copied at once.
    void Write(const ogg_page& page) {
        out.ogg.insert(out.ogg.end(), page.header, page.header + page.header_len);
        out.ogg.insert(out.ogg.end(), page.body, page.body + page.body_len);
    }
    void Flush() {
        // Taken before anything is written, so the seek entry points at the page's first byte.
        const uint32_t at = static_cast<uint32_t>(out.ogg.size());
        ogg_page page;
        bool wrote = false;
        while (ogg_stream_flush(&stream, &page) != 0) {
            Write(page);
            wrote = true;
        }
        // With nothing buffered no entry is added, so the extra Flush at the end of EncodeVorbis
        // does no harm.
        if (wrote && firstGranule >= 0) pages.push_back({static_cast<uint32_t>(firstGranule), at});
        pendingBytes = 0;
        pendingLacing = 0;
        firstGranule = -1;
    }
    void Audio(ogg_packet& packet) {
        const auto bytes = static_cast<uint32_t>(packet.bytes);
        // One value for each full 255 bytes and a last one below 255, which is 0 for an exact
        // multiple: 510 bytes take 3 values.
        const uint32_t lacing = bytes / 255 + 1;
        // With 3900 bytes pending, a packet of 200 would make 4100 and so starts a new page. The
        // first test lets a packet above the limit through when the page is still empty.
        if (pendingBytes > 0 &&
            (pendingBytes + bytes > kPageBodyBytes || pendingLacing + lacing > kMaxLacingValues)) {
            Flush();
        }
        // The first packet after a restart yields no samples, as it only primes the overlap with
        // the next. Output therefore begins at this packet's granule position, the frame a seek
        // entry must name.
        if (firstGranule < 0) firstGranule = packet.granulepos;
        ogg_stream_packetin(&stream, &packet);
        pendingBytes += bytes;
        pendingLacing += lacing;
        if (packet.e_o_s != 0) Flush();
    }
};

}  // namespace

VorbisStream EncodeVorbis(const WaveDescription& wave, float quality) {
    VorbisStream out;
    const uint32_t channels = wave.channels;
    // Also keeps the division below from dividing by zero.
    if (channels == 0 || channels > kWaveMaxChannels) return out;
    const uint32_t frames = static_cast<uint32_t>(wave.frames.size() / channels);

    vorbis_info info;
    vorbis_info_init(&info);
    // Refuses rates, channel counts or qualities it has no mode for. The info struct still has to
    // be cleared then.
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels),
                               static_cast<long>(wave.sampleRate), quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);

    VorbisPager pager(out);
    ogg_stream_init(&pager.stream, kSerialNumber);
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet setup;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &setup);
    // Vorbis wants these three packets first and in this order. They bypass Audio, so they get no
    // seek entry.
    ogg_stream_packetin(&pager.stream, &identification);
    ogg_stream_packetin(&pager.stream, &comments);
    ogg_stream_packetin(&pager.stream, &setup);
    // The headers stand on pages of their own: audio starts a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&pager.stream, &page) != 0) pager.Write(page);

    // One chunk may give no block or several, as the encoder holds samples back for its windows.
    // Everything ready is taken out before more frames go in.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) pager.Audio(packet);
        }
    };
    for (uint32_t at = 0; at < frames; at += kEncodeChunkFrames) {
        const uint32_t count = std::min(kEncodeChunkFrames, frames - at);
        float** planes = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (uint32_t c = 0; c < channels; ++c) {
            // Splits the interleaved frames into one plane per channel, scaled so that -32768
            // becomes -1.0. The index is widened before the multiplication so long waves don't
            // overflow 32 bits.
            for (uint32_t f = 0; f < count; ++f)
                planes[c][f] = wave.frames[static_cast<size_t>(at + f) * channels + c] / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Writing zero frames marks the end of the audio; the last drain then yields the remaining
    // packets, the final one flagged as end of stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    pager.Flush();

    // Every n-th page, so the table stays within its bound.
    const size_t step = (pager.pages.size() + kVorbisMaxSeekEntries - 1) / kVorbisMaxSeekEntries;
    // The step is rounded up: 400 pages give (400 + 159) / 160 = 3 and so 134 entries. Starting at
    // 0 always keeps the first audio page, which the check of ok relies on.
    for (size_t i = 0; i < pager.pages.size(); i += std::max<size_t>(step, 1))
        out.seek.push_back(pager.pages[i]);
    out.totalFrames = frames;
    out.ok = !out.seek.empty() && out.seek.front().frame == 0;

    // Torn down in reverse order of setup, as the block refers to the dsp state and that to the
    // info.
    ogg_stream_clear(&pager.stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The rate is worked out in 64 bits: 240000 bytes * 48000 passes 32 bits before the division by
// 480000 frames brings it to 24000. A stream without frames gets 0.
std::vector<uint8_t> VorbisFormatBody(const WaveDescription& wave, uint32_t channelMask,
                                      const VorbisStream& stream) {
    // Average bytes per second, for the stream's throughput.
    const uint64_t perSecond = stream.totalFrames == 0 ? 0
                                                       : static_cast<uint64_t>(stream.ogg.size()) *
                                                             wave.sampleRate / stream.totalFrames;
    BankBytes fmt;
    fmt.U16(kWaveTagVorbis);
    fmt.U16(wave.channels);
    fmt.U32(wave.sampleRate);
    fmt.U32(static_cast<uint32_t>(std::min<uint64_t>(perSecond, 0xFFFFFFFFu)));
    fmt.U16(1);  // block align: bytes are not framed
    fmt.U16(0);  // bits per sample
    // The size of what follows: 2 + 4 + 4 bytes, which with the 18 up to here makes 28.
    fmt.U16(10);
    fmt.U16(0);
    fmt.U32(channelMask);
    fmt.U32(stream.totalFrames);
    return fmt.Take();
}

// Eight bytes an entry, so a full table of 160 takes 1280 bytes.
std::vector<uint8_t> VorbisSeekBody(const VorbisStream& stream) {
    BankBytes seek;
    for (const VorbisSeekEntry& entry : stream.seek) {
        seek.U32(entry.frame);
        seek.U32(entry.byteOffset);
    }
    return seek.Take();
}

}  // namespace bankgen
