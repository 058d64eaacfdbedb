// WAVE files of PCM and ADPCM media, chunk by chunk.
#include "tools/bankgen/WaveWriter.h"

#include <cmath>

#include "tools/bankgen/AdpcmEncoder.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/VorbisEncoder.h"

namespace bankgen {

namespace {

// The sub-format of 16-bit PCM in the extensible form
// (00000001-0000-0010-8000-00AA00389B71), in file byte order.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Writes one RIFF chunk: four tag characters, the body's size, then the body. RIFF starts chunks
// on even offsets, so an odd body gets a zero byte that the size leaves out: a 5-byte body is
// stored with size 5 and takes 4 + 4 + 5 + 1 = 14 bytes. The tag must have at least four
// characters.
void Chunk(BankBytes& out, const char* tag, const std::vector<uint8_t>& body) {
    out.Text(std::string(tag, 4));
    out.U32(static_cast<uint32_t>(body.size()));
    out.Bytes(body);
    if (body.size() % 2 != 0) out.U8(0);
}

// Builds the "fmt " body for PCM, and treats each other encoding as ADPCM; WriteWave sends Vorbis
// to its own builder, so it must not come here. The mask is passed in already resolved.
std::vector<uint8_t> FormatBody(const WaveDescription& wave, uint32_t mask) {
    BankBytes fmt;
    if (wave.encoding == WaveEncoding::Pcm16) {
        const uint16_t blockAlign = static_cast<uint16_t>(2 * wave.channels);
        fmt.U16(kWaveTagExtensible);
        fmt.U16(wave.channels);
        fmt.U32(wave.sampleRate);
        fmt.U32(wave.sampleRate * blockAlign);
        fmt.U16(blockAlign);
        fmt.U16(16);
        // The extension size covers what follows it: 2 bytes of valid bits, 4 of mask and 16 of
        // sub-format make 22. It must change with those fields.
        fmt.U16(22);
        fmt.U16(16);  // valid bits
        fmt.U32(mask);
        fmt.Bytes(kPcmSubFormat, sizeof(kPcmSubFormat));
    } else {
        const uint32_t blockAlign = kAdpcmBlockBytesPerChannel * wave.channels;
        fmt.U16(kWaveTagAdpcm);
        fmt.U16(wave.channels);
        fmt.U32(wave.sampleRate);
        // Bytes per second from whole blocks. The product is taken in 64 bits so that it cannot
        // wrap before the division: mono at 48000 Hz gives 48000 * 36 / 64 = 27000.
        fmt.U32(static_cast<uint32_t>(static_cast<uint64_t>(wave.sampleRate) * blockAlign /
                                      kAdpcmFramesPerBlock));
        fmt.U16(static_cast<uint16_t>(blockAlign));
        fmt.U16(4);
        fmt.U16(6);
        fmt.U16(static_cast<uint16_t>(kAdpcmFramesPerBlock));
        fmt.U32(mask);
    }
    return fmt.Take();
}

// A count, then 24 bytes per marker, so two markers take 4 + 48 = 52 bytes. The frame is stored
// twice, as the play order position and as the sample offset; the two are equal because there is
// one data chunk and no playlist.
std::vector<uint8_t> CueBody(const std::vector<WaveMarker>& markers) {
    BankBytes cue;
    cue.U32(static_cast<uint32_t>(markers.size()));
    for (const WaveMarker& marker : markers) {
        cue.U32(marker.cueId);
        cue.U32(marker.frame);
        cue.Text("data");
        cue.U32(0);  // chunk start
        cue.U32(0);  // block start
        cue.U32(marker.frame);
    }
    return cue.Take();
}

// LIST "adtl" with one "labl" per labelled marker.
std::vector<uint8_t> LabelListBody(const std::vector<WaveMarker>& markers) {
    BankBytes list;
    list.Text("adtl");
    for (const WaveMarker& marker : markers) {
        // A marker without a label keeps its cue point and just gets no "labl". The cue id ties
        // the two chunks together.
        if (marker.label.empty()) continue;
        BankBytes label;
        label.U32(marker.cueId);
        label.Text(marker.label);
        // The closing zero counts in the chunk's size: "Hi" gives 4 + 2 + 1 = 7, which Chunk then
        // pads to 8.
        label.U8(0);
        Chunk(list, "labl", label.Take());
    }
    return list.Take();
}

// Nine header words and one loop of six words, 60 bytes in all. The loop's end is written as it
// stands, since WaveLoop and the chunk both count the end frame as played.
std::vector<uint8_t> SamplerBody(const WaveDescription& wave, const WaveLoop& loop) {
    BankBytes smpl;
    smpl.U32(0);                                                         // manufacturer
    smpl.U32(0);                                                         // product
    // Rounded down: 48000 Hz gives 20833 ns. A rate of zero writes 0 instead of dividing by it.
    smpl.U32(wave.sampleRate == 0 ? 0 : 1000000000u / wave.sampleRate);  // sample period, ns
    smpl.U32(60);                                                        // unity note
    smpl.U32(0);                                                         // pitch fraction
    smpl.U32(0);                                                         // SMPTE format
    smpl.U32(0);                                                         // SMPTE offset
    smpl.U32(1);                                                         // sample loops
    smpl.U32(0);                                                         // sampler data
    smpl.U32(0);                                                         // cue point id
    smpl.U32(0);                                                         // forward loop
    smpl.U32(loop.startFrame);
    smpl.U32(loop.endFrame);
    smpl.U32(0);  // fraction
    smpl.U32(0);  // play count: the bank's loop count decides
    return smpl.Take();
}

std::vector<uint8_t> DataBody(const WaveDescription& wave) {
    // Counts whole frames, so samples left over at the end are dropped: 5 samples in stereo make 2
    // frames. Zero channels give an empty body.
    const uint32_t frameCount =
        wave.channels == 0 ? 0 : static_cast<uint32_t>(wave.frames.size() / wave.channels);
    if (wave.encoding == WaveEncoding::Adpcm)
        return EncodeAdpcm(wave.frames.data(), frameCount, wave.channels);
    BankBytes data;
    for (size_t i = 0; i < static_cast<size_t>(frameCount) * wave.channels; ++i)
        data.U16(static_cast<uint16_t>(wave.frames[i]));
    return data.Take();
}

}  // namespace

uint32_t DefaultChannelMask(uint16_t channels) {
    switch (channels) {
        case 1:
            return kSpeakerCenter;
        case 2:
            return kSpeakerFrontLeft | kSpeakerFrontRight;
        case 3:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerCenter;
        case 4:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerRearLeft | kSpeakerRearRight;
        case 5:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerCenter | kSpeakerRearLeft |
                   kSpeakerRearRight;
        case 6:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerCenter | kSpeakerLfe |
                   kSpeakerRearLeft | kSpeakerRearRight;
        default:
            return 0;
    }
}

// The chunks are gathered in a buffer of their own first, because the RIFF header in front needs
// their total size.
std::vector<uint8_t> WriteWave(const WaveDescription& wave) {
    const uint32_t mask =
        wave.channelMask != 0 ? wave.channelMask : DefaultChannelMask(wave.channels);
    const bool vorbis = wave.encoding == WaveEncoding::Vorbis;
    VorbisStream stream;
    // Encoded before any chunk is written, since the format, seek and data chunks all draw on this
    // one stream.
    if (vorbis) stream = EncodeVorbis(wave);
    BankBytes chunks;
    Chunk(chunks, "fmt ", vorbis ? VorbisFormatBody(wave, mask, stream) : FormatBody(wave, mask));
    if (!wave.markers.empty()) {
        // Both chunks follow from having markers, so when no marker has a label the LIST still
        // appears, holding just "adtl".
        Chunk(chunks, "cue ", CueBody(wave.markers));
        Chunk(chunks, "LIST", LabelListBody(wave.markers));
    }
    if (wave.loop) Chunk(chunks, "smpl", SamplerBody(wave, *wave.loop));
    if (vorbis) Chunk(chunks, "seek", VorbisSeekBody(stream));
    Chunk(chunks, "data", vorbis ? stream.ogg : DataBody(wave));

    BankBytes file;
    file.Text("RIFF");
    // The RIFF size leaves out its own 8 bytes but counts the "WAVE" word, hence the 4.
    file.U32(static_cast<uint32_t>(4 + chunks.Size()));
    file.Text("WAVE");
    file.Bytes(chunks.Data());
    return file.Take();
}

WaveDescription MakeSineWave(WaveEncoding encoding, float frequency, uint32_t frames,
                             uint32_t sampleRate, uint16_t channels, float amplitude) {
    WaveDescription wave;
    wave.encoding = encoding;
    wave.sampleRate = sampleRate;
    wave.channels = channels;
    wave.frames.reserve(static_cast<size_t>(frames) * channels);
    // The phase step per frame in radians, about 0.0576 for 440 Hz at 48000 Hz. Multiplying it by
    // the index below, instead of adding it up, keeps rounding errors from building up over a long
    // tone.
    const double step = 2.0 * M_PI * static_cast<double>(frequency) / sampleRate;
    for (uint32_t i = 0; i < frames; ++i) {
        // The amplitude has to stay within -1 to 1 for the result to fit 16 bits. At 0.5 a sine of
        // exactly 1 gives 16383.5, which lround takes to 16384.
        const auto value =
            static_cast<int16_t>(std::lround(amplitude * std::sin(step * i) * 32767.0));
        for (uint16_t channel = 0; channel < channels; ++channel) wave.frames.push_back(value);
    }
    return wave;
}

}  // namespace bankgen
