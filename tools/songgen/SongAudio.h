// A song's own audio, made from its chart as the band would play it: the
// instrument's part on the guitar synthesiser (the notes a player sees at
// each phrase's top level), a bass playing the lowest note of each measure
// on its beats, and drums (kick on the first and third beat, snare on the
// second and fourth, a hi-hat on every half beat). Song time 0 is the
// audio's first frame. The same chart always gives the same samples.
#pragma once

#include <cstdint>
#include <vector>

class TQSongData;

struct SongAudio {
    static constexpr uint32_t kSampleRate = 48000;
    // Interleaved stereo: the instrument a little left of centre, the bass
    // and the drums in the middle.
    std::vector<int16_t> frames;
    size_t notes = 0;  // of the instrument's part
    uint32_t FrameCount() const { return uint32_t(frames.size() / 2); }
};

SongAudio MakeSongAudio(const TQSongData& chart);
