// The open-string tables, tuning offsets and the note-frequency table.
#include "game/notedetect/NoteMapping.h"

#include <atomic>
#include <cmath>

#include "game/notedetect/DetectionEnvironment.h"
#include "tov/Log/Log.h"

namespace {

// Converts between string and fret, MIDI note and frequency, using open-string tables indexed from
// the lowest string. A note is the open string plus the fret plus a tuning offset, and FretOf
// solves the same sum for the fret. The arrangement or the player's settings first decide whether
// the guitar or the bass tables apply. Apart from two flags that record an unknown kind, the
// functions keep no changing state.
constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
constexpr int32_t kBassOpen[4] = {28, 33, 38, 43};
// The fret-from-note conversion lets a bass reach past its fourth string.
constexpr int32_t kBassFretTable[6] = {28, 33, 38, 43, 47, 52};
constexpr int32_t kBassChordTable[6] = {28, 33, 38, 43, 0, 0};

// Rows are tuning codes, columns are strings, values are semitones. Code 3 turns the open guitar
// notes into 38, 43, 50, 55, 59, 62.
constexpr int32_t kTuningOffsets[kTuningCodeCount][6] = {
    {0, 0, 0, 0, 0, 0},
    {-2, 0, 0, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1},
    {-2, -2, 0, 0, 0, -2},
};

std::atomic<bool> g_unknownArrangementKind{false};
std::atomic<bool> g_unknownPlayerKind{false};

int32_t TuningOffset(int32_t string, int32_t tuningCode) {
    // An unknown tuning code counts as standard tuning, since the offset becomes 0.
    if (tuningCode < 0 || tuningCode >= kTuningCodeCount || string < 0 || string > 5) return 0;
    return kTuningOffsets[tuningCode][string];
}

int32_t StringCount(int32_t instrument) {
    return instrument == kInstrumentBass ? 4 : 6;
}

}  // namespace

int32_t GetInstrumentKind(const TQArrangementKindRecord& arrangement) {
    if (arrangement.kind == 1) return kInstrumentGuitar;
    if (arrangement.kind == 2)
        return arrangement.playedOnGuitar ? kInstrumentGuitar : kInstrumentBass;
    // exchange returns the previous value, so the message is logged on the first unknown kind and
    // not on later ones, even with several threads.
    if (!g_unknownArrangementKind.exchange(true))
        TOV_LOG(tov::kLogErr2, "arrangement kind %d is neither guitar nor bass", arrangement.kind);
    return kInstrumentGuitar;
}

int32_t GetInstrumentKindOfPlayer(int32_t player) {
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    int32_t kind = environment.GetPlayerArrangementKind(player);
    if (kind == 1) return kInstrumentGuitar;
    if (kind == 2) {
        bool simulated = false;
        environment.GetPlayerSetting(player, "GuitarSimulated", simulated);
        return simulated ? kInstrumentGuitar : kInstrumentBass;
    }
    if (!g_unknownPlayerKind.exchange(true))
        TOV_LOG(tov::kLogErr2, "player %d has arrangement kind %d", player, kind);
    return kInstrumentGuitar;
}

int32_t TQGetMidiNote(const TQArrangementKindRecord& arrangement, int32_t string, int32_t fret,
                      int32_t tuningCode) {
    return MidiOf(GetInstrumentKind(arrangement), string, fret, tuningCode);
}

// Guitar string 0, fret 5, tuning code 1 gives 40 + 5 - 2 = 43. The fret is not range-checked.
int32_t MidiOf(int32_t instrument, int32_t string, int32_t fret, int32_t tuningCode) {
    if (string < 0 || string >= StringCount(instrument)) return -1;
    int32_t open = instrument == kInstrumentBass ? kBassOpen[string] : kGuitarOpen[string];
    return open + fret + TuningOffset(string, tuningCode);
}

int32_t FretOf(int32_t instrument, int32_t note, int32_t string, int32_t tuningCode) {
    if (string < 0 || string > 5) return -1;
    int32_t open = instrument == kInstrumentBass ? kBassFretTable[string] : kGuitarOpen[string];
    // Negative when the note lies below the open string: note 43 on guitar string 1 gives -2. A
    // result of -1 can therefore also mean one semitone too low, not just a bad string.
    return note - open - TuningOffset(string, tuningCode);
}

int32_t FretOnString(const TQArrangementKindRecord& arrangement, int32_t note, int32_t string) {
    return FretOnStringOf(GetInstrumentKind(arrangement), note, string);
}

int32_t FretOnStringOf(int32_t instrument, int32_t note, int32_t string) {
    return FretOf(instrument, note, string, 0);
}

int32_t OpenNoteOfString(int32_t instrument, int32_t string) {
    if (string < 0 || string > 5) return 0;
    return instrument == kInstrumentBass ? kBassChordTable[string] : kGuitarOpen[string];
}

int32_t OctaveForGuitarPlayedBass(int32_t note, const TQArrangementKindRecord& arrangement) {
    // -1 means no note and must not be shifted to 11.
    if (note == -1) return -1;
    return arrangement.kind == 2 && arrangement.playedOnGuitar ? note + 12 : note;
}

const char* InstrumentName(int32_t instrument) {
    return instrument == kInstrumentBass ? "Bass" : "Standard";
}

float NoteToHz(int32_t note) {
    struct Table {
        float hz[129];
        Table() {
            for (int32_t n = 0; n <= 128; ++n)
                hz[n] = float(440.0 * std::pow(2.0, (n - 69) / 12.0));
        }
    };
    // Filled once, on the first call; C++ makes this initialisation thread-safe.
    static const Table s_table;
    return note >= 0 && note <= 128 ? s_table.hz[note] : -1.0f;
}

double MidiToFrequency(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Inverse of MidiToFrequency: 220 Hz gives 12 * -1 + 69 = 57. The input must be above 0 for a
// finite result.
double FrequencyToMidi(double hz) {
    return 12.0 * std::log2(hz / 440.0) + 69.0;
}

bool WasUnknownArrangementKindSeen() {
    return g_unknownArrangementKind.load();
}
bool WasUnknownPlayerKindSeen() {
    return g_unknownPlayerKind.load();
}
