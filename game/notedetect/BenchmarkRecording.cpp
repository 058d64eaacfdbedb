// The "RecordedSongData" XML file over TinyXML, read and written through
// the foundation's files, and the names of recordings.
#include "game/notedetect/BenchmarkRecording.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "game/notedetect/DetectionEnvironment.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/TextHelpers.h"
#include "tov/System/XmlText.h"

namespace {

// Turns a list of cued notes into an XML document and back, and builds the folder and file names
// for playback. Writing builds the whole tree in memory, prints it to one string and stores that
// in a single write. Reading loads the whole file, parses it, collects the ignored time intervals
// and then keeps the notes that fall outside them. The two directions are not mirror images: the
// reader takes only part of what the writer stores, and understands an Ignores section that the
// writer does not produce.
constexpr uint32_t kRecordingFileBuffer = 0x8000;
// A recorded song of a few thousand notes is far below this.
constexpr uint32_t kLargestSongData = 64u << 20;
constexpr size_t kSongNameStem = 5;
constexpr size_t kPathCapacity = 1024;

// A span of microphone time whose notes the reader drops. Both ends are exclusive, so a span with
// equal ends drops nothing.
struct IgnoredInterval {
    double start;
    double end;
};

// Numbers in the file are read in the "C" form whatever the locale; "nan"
// and "inf" are no numbers of a recording (and would make the integer
// conversion undefined): they read as missing.
bool ParseDouble(const char* text, double& value) {
    if (text == nullptr) return false;
    while (*text == ' ') ++text;
    // std::from_chars accepts a minus sign but no leading plus, so the plus is stepped over here.
    if (*text == '+') ++text;
    double parsed = 0.0;
    // Parsing stops at the first character that cannot belong to the number, so "12 ms" reads as
    // 12. Text without a number, or a value out of a double's range, gives an error code and
    // counts as missing.
    if (std::from_chars(text, text + std::strlen(text), parsed).ec != std::errc() ||
        !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

double DoubleAttribute(const TiXmlElement* element, const char* name, double fallback) {
    double value = fallback;
    return element != nullptr && ParseDouble(element->Attribute(name), value) ? value : fallback;
}

// Goes through a double, so a fraction is cut towards zero ("3.7" gives 3) and a value too large
// is limited instead of wrapping: "5000000000" gives 2147483647. Without the clamp that conversion
// would be undefined.
int32_t IntAttribute(const TiXmlElement* element, const char* name, int32_t fallback) {
    double value = 0.0;
    if (element == nullptr || !ParseDouble(element->Attribute(name), value)) return fallback;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

void SetFixed(TiXmlElement& element, const char* name, double value, const char* format) {
    char text[64];
    tov::Snprintf(text, sizeof(text), format, value);
    element.SetAttribute(name, text);
}

bool WriteWholeFile(const char* path, const char* data, size_t size) {
    tov::File* file = tov::File::GetFile(path, tov::kFileWriteBinary, kRecordingFileBuffer, false);
    if (file == nullptr) return false;
    // Success needs the full byte count and a flush that worked; after a short write the flush is
    // not tried.
    const bool written = file->Write(data, uint32_t(size)) == uint32_t(size) && file->Flush();
    delete file;
    return written;
}

bool ReadWholeFile(const char* path, std::vector<char, tov::StdAllocator<char>>& out) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, kRecordingFileBuffer, false);
    if (file == nullptr) return false;
    const uint64_t size = file->GetSize64();
    bool read = false;
    // Tested before the size is narrowed to 32 bits for the read. A larger file fails and leaves
    // `out` as it was.
    if (size <= kLargestSongData) {
        // The extra zero byte ends the text, because the parser is given only a pointer. An empty
        // file therefore reads as an empty string, not as a failure.
        out.assign(size_t(size) + 1, '\0');
        read = file->Read(out.data(), uint32_t(size)) == uint32_t(size);
    }
    delete file;
    return read;
}

}  // namespace

void TQCuedNote::SetChordName(const char* name) {
    // Clearing the whole array leaves no remains of a longer earlier name. A name of
    // kChordNameLength characters or more is cut there with no terminator added, so read it
    // through ChordName, which stops at that length by itself.
    std::memset(chordName, 0, sizeof(chordName));
    if (name == nullptr) return;
    for (size_t i = 0; i < kChordNameLength && name[i] != '\0'; ++i) chordName[i] = name[i];
}

void TQCuedNote::ChordName(char* out, size_t capacity) const {
    if (out == nullptr || capacity == 0) return;
    size_t length = 0;
    // Stops at the stored length, the room in `out` less its terminator, or the end of the name,
    // whichever comes first: a capacity of 4 copies at most three characters.
    while (length < kChordNameLength && length + 1 < capacity && chordName[length] != '\0')
        ++length;
    std::memcpy(out, chordName, length);
    out[length] = '\0';
}

bool WriteRecordedSongData(const TQCuedNoteList& notes, const char* songName, const char* path) {
    TiXmlDocument document;
    // LinkEndChild hands the node to its parent, so the document on the stack frees the whole tree
    // on every return and nothing here is deleted by hand.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("RecordedSongData");
    root->SetAttribute("XMLVersion", "1.1");
    root->SetAttribute("NDVersion", "1.1");
    document.LinkEndChild(root);

    auto* songInfo = new TiXmlElement("SongInfo");
    auto* name = new TiXmlElement("Name");
    name->LinkEndChild(new TiXmlText(songName != nullptr ? songName : ""));
    songInfo->LinkEndChild(name);
    root->LinkEndChild(songInfo);

    auto* cued = new TiXmlElement("CuedNotes");
    cued->SetAttribute("Length", int(notes.size()));
    cued->LinkEndChild(new TiXmlComment("All of the notes that were cued in the song"));
    root->LinkEndChild(cued);
    for (const TQCuedNote& note : notes) {
        auto* element = new TiXmlElement("CuedNote");
        element->SetAttribute("Note", note.note);
        // Times are stored to hundredths, so 12.3456 comes back as 12.35.
        SetFixed(*element, "CueTime", note.cueTime, "%.2f");
        SetFixed(*element, "ClockTime", note.clockTime, "%.2f");
        SetFixed(*element, "MicrophoneTime", note.microphoneTime, "%.2f");
        element->SetAttribute("WasHit", note.wasHit != 0 ? 1 : 0);
        element->SetAttribute("NoteId", note.noteId);
        if (note.isChord != 0) {
            auto* chord = new TiXmlElement("Chord");
            char chordName[TQCuedNote::kChordNameLength + 1];
            note.ChordName(chordName, sizeof(chordName));
            chord->SetAttribute("Name", chordName);
            for (int32_t i = 0; i < 6; ++i) {
                char attribute[16];
                tov::Snprintf(attribute, sizeof(attribute), "ChordNote%d", i);
                chord->SetAttribute(attribute, note.chordNotes[i]);
            }
            element->LinkEndChild(chord);
        }
        // One technique at most is written per note, in the order bend, slide, tremolo, sustain. A
        // note with bend 2 and slide target 7 is stored as a Bend and its target is lost. A
        // slideTarget of -1 means no slide. When none applies there is no Technique element, and
        // the note's length and percentage are not stored either.
        const char* type = nullptr;
        if (note.bend >= 1)
            type = "Bend";
        else if (note.slideTarget == -1)
            type = note.tremolo != 0 ? "Tremolo" : note.length > 0.0f ? "Sustain" : nullptr;
        else
            type = "Slide";
        if (type != nullptr) {
            auto* technique = new TiXmlElement("Technique");
            technique->SetAttribute("Type", type);
            // Tests in the same order as the choice of type above, so that the attribute written
            // matches the type the reader will look for.
            if (note.bend >= 1)
                technique->SetAttribute("Bend", note.bend);
            else if (note.slideTarget != -1)
                technique->SetAttribute("SlideTo", note.slideTarget);
            SetFixed(*technique, "Length", note.length, "%.2f");
            SetFixed(*technique, "PercentComplete", note.percentComplete, "%.0f");
            element->LinkEndChild(technique);
        }
        cued->LinkEndChild(element);
    }

    TiXmlPrinter printer;
    document.Accept(&printer);
    if (!WriteWholeFile(path, printer.CStr(), printer.Size())) {
        TOV_LOG(tov::kLogErr1, "cannot write the recorded song data \"%s\"", path);
        return false;
    }
    return true;
}

void ReadRecordedSongData(const char* path, TQCuedNoteList& out) {
    // Emptied first, so that a missing, oversized or malformed file leaves an empty list and not
    // the caller's old notes.
    out.clear();
    std::vector<char, tov::StdAllocator<char>> text;
    if (path == nullptr || !ReadWholeFile(path, text)) return;
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text.data(), path)) {
        if (document.Error())
            TOV_LOG(tov::kLogErr1, "\"%s\" is no readable XML: %s", path, document.ErrorDesc());
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("RecordedSongData");
    if (root == nullptr) return;

    // Collected before the notes, since each note is checked against all the intervals. The
    // section is optional; without it every note is kept.
    std::vector<IgnoredInterval, tov::StdAllocator<IgnoredInterval>> ignored;
    if (const TiXmlElement* ignores = root->FirstChildElement("Ignores"))
        for (const TiXmlElement* ignore = ignores->FirstChildElement("Ignore"); ignore != nullptr;
             ignore = ignore->NextSiblingElement("Ignore"))
            ignored.push_back(
                {DoubleAttribute(ignore, "start", 0.0), DoubleAttribute(ignore, "end", 0.0)});

    const TiXmlElement* cued = root->FirstChildElement("CuedNotes");
    if (cued == nullptr) return;
    for (const TiXmlElement* element = cued->FirstChildElement("CuedNote"); element != nullptr;
         element = element->NextSiblingElement("CuedNote")) {
        // ClockTime, NoteId and the Chord element are not read back, so those members keep the
        // values a new TQCuedNote starts with.
        TQCuedNote note;
        note.note = IntAttribute(element, "Note", -1);
        note.microphoneTime = DoubleAttribute(element, "MicrophoneTime", -1.0);
        note.wasHit = IntAttribute(element, "WasHit", 0) != 0 ? 1 : 0;
        note.cueTime = DoubleAttribute(element, "CueTime", 0.0);
        if (const TiXmlElement* technique = element->FirstChildElement("Technique")) {
            const char* type = technique->Attribute("Type");
            // Length and percentage are read for any type, which is why "Sustain" needs no case of
            // its own below: its length is all that marks it.
            note.length = float(DoubleAttribute(technique, "Length", 0.0));
            note.percentComplete = float(DoubleAttribute(technique, "PercentComplete", -1.0));
            if (type != nullptr && std::strcmp(type, "Bend") == 0)
                note.bend = IntAttribute(technique, "Bend", 0);
            if (type != nullptr && std::strcmp(type, "Slide") == 0)
                note.slideTarget = IntAttribute(technique, "SlideTo", -1);
            if (type != nullptr && std::strcmp(type, "Tremolo") == 0) note.tremolo = 1;
        }
        const bool skipped =
            std::any_of(ignored.begin(), ignored.end(), [&](const IgnoredInterval& interval) {
                // Compares the microphone time, not the cue time. An interval from 10 to 12 drops
                // a note at 11 but keeps those at exactly 10 and 12.
                return note.microphoneTime > interval.start && note.microphoneTime < interval.end;
            });
        if (!skipped) out.push_back(note);
    }
}

// Replaces each byte outside ASCII letters, digits, '-' and '_' by an underscore: "A/B side"
// limited to five characters gives "A_B_s". It works on bytes, so a two-byte UTF-8 letter becomes
// two underscores and counts twice towards the limit. Null text gives an empty stem.
void MakeSafeFileStem(const char* text, size_t maxCharacters, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    size_t length = 0;
    for (; text != nullptr && text[length] != '\0' && length < maxCharacters &&
           length + 1 < capacity;
         ++length) {
        const char c = text[length];
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        out[length] = safe ? c : '_';
    }
    out[length] = '\0';
}

void GetBenchmarkFolder(char* out, size_t capacity) {
    char base[kPathCapacity];
    GetDetectionEnvironment().GetBenchmarkBaseFolder(base, sizeof(base));
    // No separator is put between the parts, so the base folder has to end in its own.
    tov::Snprintf(out, capacity, "%sbenchmarker\\", base);
}

void GetPlaybackPath(char* out, size_t capacity) {
    char folder[kPathCapacity];
    GetBenchmarkFolder(folder, sizeof(folder));
    char song[256];
    GetDetectionEnvironment().GetSongName(song, sizeof(song));
    char stem[kSongNameStem + 1];
    // Only five characters of the song name reach the path, so "Night Train" and "Nightfall" both
    // lead to "Night_playback.transdata".
    MakeSafeFileStem(song, kSongNameStem, stem, sizeof(stem));
    tov::Snprintf(out, capacity, "%s%s_playback.transdata", folder, stem);
}
