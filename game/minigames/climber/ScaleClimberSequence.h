// Which note the next platform of the scale climber stands for: every run
// climbs the selected scale once up and down in order, then walks it at
// random, every second step keeping the direction of the step before and
// turning back at either end. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/climber/ScaleClimberConfig.h"

struct ScaleClimberPlatformDesc {
    uint16_t step = 0;        // along the run; 0 for the first platform
    int32_t id = 0;           // unique within the run
    uint16_t fretColumn = 0;  // index of the note's fret in the scale's frets list
    tov::utf8string type;
    uint16_t x = 0;  // extents in wall cells; z tells the string
    uint16_t y = 0;
    uint16_t z = 0;
    uint16_t string = 0;
    uint16_t fret = 0;  // relative to the key when made; the stage adds the key
    uint16_t seq = 0;   // 0 for the first platform
};

// The two flags of the random walk live as long as the program: a new game
// goes on from where the last one left them.
struct ScaleClimberWalkFlags {
    bool alternate = false;
    bool upward = true;
};
ScaleClimberWalkFlags& ScaleClimberWalk();

namespace climber {

// The first platform of a run, or none without a fifth platform type.
std::vector<ScaleClimberPlatformDesc> MakeFirstPlatform(ScaleClimberScaleTable& table);

// The descriptor after `current`: the ordered walk up to step 2N - 1, the
// random walk after it. None without a selected scale, without notes, or
// without the platform types a note needs.
std::vector<ScaleClimberPlatformDesc> MakeNextPlatforms(ScaleClimberScaleTable& table,
                                                        const ScaleClimberPlatformDesc& current,
                                                        const ScaleClimberPlatformDesc& previous,
                                                        bool invertedStrings);

// The type name and extents for a note; false when the table lacks the type.
bool MakeNoteType(const ScaleClimberScaleTable& table, const ScaleClimberNote& note,
                  bool firstPlatform, bool invertedStrings, ScaleClimberPlatformDesc& desc);

// The notes one random step from `seq` leads to.
std::vector<ScaleClimberNote> RandomWalkStep(uint16_t seq,
                                             const std::vector<ScaleClimberNote>& notes);

// The index of the first entry equal to `fret`, 0 when none is.
uint16_t FindFretColumn(uint16_t fret, const std::vector<uint16_t>& frets);

}  // namespace climber
