// The scale climber's platform sequence.
#include "game/minigames/climber/ScaleClimberSequence.h"

#include "tov/Math/Random.h"

// Chooses the note of the next platform and fills in its descriptor. MakeFirstPlatform opens a
// run, then MakeNextPlatforms climbs the scale and comes back by the table's step counter, and
// after that follows RandomWalkStep from the current note. Both phases go through DescribeNote,
// which takes type and extents from MakeNoteType and the id from the table. The walk flags are a
// single static shared by the whole program, so they are not tied to a table or a run.
ScaleClimberWalkFlags& ScaleClimberWalk() {
    static ScaleClimberWalkFlags flags;
    return flags;
}

namespace climber {

namespace {

bool DescribeNote(ScaleClimberScaleTable& table, const ScaleClimberNote& note, uint16_t step,
                  bool invertedStrings, ScaleClimberPlatformDesc& desc) {
    const ScaleClimberScale* scale = table.SelectedScale();
    // The type is settled before the id is taken, so a note that cannot be made leaves no gap in
    // the ids.
    if (scale == nullptr || !MakeNoteType(table, note, false, invertedStrings, desc)) return false;
    desc.step = step;
    desc.string = note.string;
    desc.fret = note.fret;
    desc.seq = note.seq;
    desc.fretColumn = FindFretColumn(note.fret, scale->frets);
    desc.id = table.nextPlatformId++;
    return true;
}

}  // namespace

std::vector<ScaleClimberPlatformDesc> MakeFirstPlatform(ScaleClimberScaleTable& table) {
    ScaleClimberPlatformDesc desc;
    if (!MakeNoteType(table, ScaleClimberNote{}, true, false, desc)) return {};
    // The stage treats id 0 as the first platform, so this has to run before a note takes an id.
    desc.id = table.nextPlatformId++;
    return {desc};
}

bool MakeNoteType(const ScaleClimberScaleTable& table, const ScaleClimberNote& note,
                  bool firstPlatform, bool invertedStrings, ScaleClimberPlatformDesc& desc) {
    // The types are used by position: a file with fewer than five has none
    // for the first platform, so no platform is made at all.
    if (table.platformTypes.size() <= kFirstPlatformType) return false;
    if (firstPlatform) {
        const ScaleClimberPlatformType& type = table.platformTypes[kFirstPlatformType];
        desc.type = type.types;
        desc.x = type.x;
        desc.y = type.y;
        desc.z = type.z;
        return true;
    }
    const ScaleClimberPlatformType& type =
        table.platformTypes[note.fret == 0 ? kOpenNoteType : kFrettedNoteType];
    desc.type = type.types;
    desc.x = type.x;
    desc.y = type.y;
    // The height tells the string: strings 0 to 5 become 7 down to 2, or 2 up to 7 when inverted.
    desc.z = uint16_t(invertedStrings ? note.string + 2 : 7 - note.string);
    return true;
}

std::vector<ScaleClimberPlatformDesc> MakeNextPlatforms(ScaleClimberScaleTable& table,
                                                        const ScaleClimberPlatformDesc& current,
                                                        const ScaleClimberPlatformDesc& previous,
                                                        bool invertedStrings) {
    const ScaleClimberScale* scale = table.SelectedScale();
    if (scale == nullptr || scale->notes.empty()) return {};
    const std::vector<ScaleClimberNote>& notes = scale->notes;
    const size_t n = notes.size();
    ScaleClimberPlatformDesc desc;
    if (table.step < 2 * n) {
        const size_t s = table.step;
        // The step must be at least 1 here. With 5 notes, steps 1 to 5 take notes[0] to notes[4]
        // and steps 6 to 9 take notes[3] back to notes[0], so the top note comes once.
        const ScaleClimberNote& note = s < n + 1 ? notes[s - 1] : notes[2 * n - s - 1];
        if (!DescribeNote(table, note, table.step, invertedStrings, desc)) return {};
        ++table.step;
        return {desc};
    }
    std::vector<ScaleClimberNote> candidates = RandomWalkStep(current.seq, notes);
    // The stage passes the same descriptor as current and previous, so this catches a step that
    // was held at an end and would repeat the note. The clamp has turned the walk inward, so the
    // second draw moves off. It is kept whatever it gives, as with a scale of one note.
    if (!candidates.empty() && candidates.front().seq == previous.seq) {
        candidates = RandomWalkStep(current.seq, notes);
    }
    if (candidates.empty()) return {};
    // Several notes may share a seq; one of them is drawn.
    const ScaleClimberNote& note = candidates[size_t(tov::CRand()) % candidates.size()];
    // The table's counter has stopped at 2N, so the step counts on from the current platform.
    if (!DescribeNote(table, note, uint16_t(current.step + 1), invertedStrings, desc)) return {};
    return {desc};
}

std::vector<ScaleClimberNote> RandomWalkStep(uint16_t seq,
                                             const std::vector<ScaleClimberNote>& notes) {
    ScaleClimberWalkFlags& walk = ScaleClimberWalk();
    const int32_t n = int32_t(notes.size());
    int32_t next = 0;
    if (walk.alternate) {
        next = walk.upward ? seq + 1 : seq - 1;
    } else {
        // At the lowest note about 80 percent of the draws go up, at the highest about 20 percent,
        // elsewhere half.
        const float threshold = seq == 1 ? 0.2f : (seq == n ? 0.8f : 0.5f);
        if (tov::RandomUnit() > threshold) {
            next = seq + 1;
            walk.upward = true;
        } else {
            next = seq - 1;
            walk.upward = false;
        }
    }
    walk.alternate = !walk.alternate;
    if (next <= 1) {
        next = 1;
        // Reaching an end overrides the flip above, so the next step is sure to lead inward.
        walk.alternate = true;
        walk.upward = true;
    }
    if (next >= n) {
        next = n;
        walk.alternate = true;
        walk.upward = false;
    }
    std::vector<ScaleClimberNote> candidates;
    for (const ScaleClimberNote& note : notes) {
        if (note.seq == next) candidates.push_back(note);
    }
    return candidates;
}

uint16_t FindFretColumn(uint16_t fret, const std::vector<uint16_t>& frets) {
    for (size_t i = 0; i < frets.size(); ++i) {
        if (frets[i] == fret) return uint16_t(i);
    }
    return 0;
}

}  // namespace climber
