// Benchmark recordings: the notes the game cued during a song with how they
// were judged (the "RecordedSongData" XML file), and the names and folder
// of recordings.
//
// Names from the data (the song's name) become file names only through
// MakeSafeFileStem, so no song name can choose a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"

// One cued note of a recording; the defaults are what a reader gives for
// what the file does not hold.
struct TQCuedNote {
    static constexpr size_t kChordNameLength = 8;

    int32_t noteId = -1;
    double microphoneTime = -1.0;  // when the note was heard, seconds
    double gameTime = -1.0;        // when the record was made
    double cueTime = -1.0;         // the note's time in the chart
    double clockTime = -1.0;       // master clock since the log started
    uint8_t wasHit = 0;
    int32_t note = -1;             // expected MIDI note
    uint8_t isChord = 0;
    int32_t chordNotes[6] = {-1, -1, -1, -1, -1, -1};
    int32_t bend = 0;              // semitones, >= 1 for a bend
    uint8_t tremolo = 0;
    float length = 0.0f;           // sustain, seconds
    int32_t slideTarget = -1;      // MIDI note of the slide's end
    float percentComplete = -1.0f;
    // Not terminated when all eight are used: read it with ChordName.
    char chordName[kChordNameLength] = {};

    // Copies at most eight bytes of the name.
    void SetChordName(const char* name);
    // The name as a terminated string in `out` (at least 9 bytes).
    void ChordName(char* out, size_t capacity) const;
};

using TQCuedNoteList = std::vector<TQCuedNote, tov::StdAllocator<TQCuedNote>>;

// Writes the cued notes of a song as a "RecordedSongData" document; false
// when the file cannot be written.
bool WriteRecordedSongData(const TQCuedNoteList& notes, const char* songName, const char* path);
// Reads a "RecordedSongData" document; a missing or unreadable file, or one
// of another kind, gives an empty list. Notes heard strictly inside an
// ignored interval are skipped.
void ReadRecordedSongData(const char* path, TQCuedNoteList& out);

// The name text reduced to characters safe in a file name (ASCII letters,
// digits, '-' and '_'; anything else becomes '_'), at most `maxCharacters`
// of them, terminated in `out`.
void MakeSafeFileStem(const char* text, size_t maxCharacters, char* out, size_t capacity);
// The benchmark folder: the session's base folder and "benchmarker\".
void GetBenchmarkFolder(char* out, size_t capacity);
// The file that benchmark playback reads: the first five characters of the
// song's name, "_playback.transdata", in the benchmark folder.
void GetPlaybackPath(char* out, size_t capacity);
