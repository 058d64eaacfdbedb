// Strings and frets to MIDI notes and back, for guitar and bass in the four
// tunings the game knows, and notes to frequencies.
#pragma once

#include <cstdint>

enum TQInstrumentKind : int32_t {
    kInstrumentGuitar = 1,
    kInstrumentBass = 2,
};

// Tuning codes: 0 standard; 1 lowest string a tone down; 2 every string a
// semitone down; 3 strings 0, 1 and 5 a tone down.
constexpr int32_t kTuningCodeCount = 4;

// What the gameplay core's arrangement record tells note detection: the
// arrangement kind (1 guitar, 2 bass) and whether a bass part is played on a
// guitar.
struct TQArrangementKindRecord {
    int32_t kind = 1;
    bool playedOnGuitar = false;
};

int32_t GetInstrumentKind(const TQArrangementKindRecord& arrangement);
// From the player's arrangement kind and profile setting "GuitarSimulated".
int32_t GetInstrumentKindOfPlayer(int32_t player);

int32_t TQGetMidiNote(const TQArrangementKindRecord& arrangement, int32_t string, int32_t fret,
                      int32_t tuningCode);
// -1 for a string the instrument does not have.
int32_t MidiOf(int32_t instrument, int32_t string, int32_t fret, int32_t tuningCode);
int32_t FretOf(int32_t instrument, int32_t note, int32_t string, int32_t tuningCode);
// Standard tuning, without the tuning offsets.
int32_t FretOnString(const TQArrangementKindRecord& arrangement, int32_t note, int32_t string);
int32_t FretOnStringOf(int32_t instrument, int32_t note, int32_t string);
// The open note by string that the classification and chord code use: a
// bass has no strings 4 and 5 there (0).
int32_t OpenNoteOfString(int32_t instrument, int32_t string);

int32_t OctaveForGuitarPlayedBass(int32_t note, const TQArrangementKindRecord& arrangement);
const char* InstrumentName(int32_t instrument);

// The note-frequency table, 0 to 128; -1 outside it.
float NoteToHz(int32_t note);
double MidiToFrequency(double midi);
double FrequencyToMidi(double hz);

// Diagnostics: an arrangement kind other than 1 or 2 was seen by
// GetInstrumentKind, or by GetInstrumentKindOfPlayer.
bool WasUnknownArrangementKindSeen();
bool WasUnknownPlayerKindSeen();
