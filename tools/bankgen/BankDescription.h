// What a generated sound bank holds, chunk by chunk. The writer emits it as
// it stands, so a description may also say things a good bank never says
// (another version, a header of another size, chunks in any order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine/bank/BankFormat.h"

namespace bankgen {

// STID: the file names of banks, by bank id.
struct BankName {
    uint32_t bankId = 0;
    std::string name;  // without ".bnk"; at most 255 bytes are written
};
struct BankNameGroup {
    uint32_t kind = 1;  // not interpreted by the reader
    std::vector<BankName> names;
};

// STMG: state groups, switch groups driven by game parameters, defaults.
struct StateTransition {
    uint32_t fromState = 0;
    uint32_t toState = 0;
    uint32_t timeMs = 0;
};
struct StateGroup {
    uint32_t groupId = 0;
    uint32_t defaultTimeMs = 0;
    std::vector<StateTransition> transitions;
};
// A curve point; in a switch curve `y` is not a level but a switch id.
struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t shape = 4;  // linear
};
struct SwitchPoint {
    float x = 0.0f;
    uint32_t switchId = 0;
    uint32_t shape = 9;  // constant
};
struct SwitchGroup {
    uint32_t groupId = 0;
    uint32_t rtpcId = 0;
    std::vector<SwitchPoint> points;
};
struct GameParameterDefault {
    uint32_t rtpcId = 0;
    float value = 0.0f;
};
struct GameSyncs {
    float volumeThreshold = -80.0f;  // dB
    uint16_t maxVoices = 64;
    std::vector<StateGroup> stateGroups;
    std::vector<SwitchGroup> switchGroups;
    std::vector<GameParameterDefault> defaults;
};

// ENVS: the obstruction and occlusion curves, in AuObstructionCurve order.
struct ObstructionCurve {
    bool enabled = false;
    uint8_t scaling = 0;
    std::vector<CurvePoint> points;
};
struct ObstructionCurves {
    ObstructionCurve curves[AuNumObstructionCurves];
};

// DIDX and DATA: one in-memory media.
struct Media {
    uint32_t mediaId = 0;
    std::vector<uint8_t> bytes;
};

// HIRC: one item; `body` follows the item's id and is the type's own layout.
struct Item {
    uint8_t type = 0;
    uint32_t id = 0;
    std::vector<uint8_t> body;
};

// Any chunk, written with its tag and body as given.
struct RawChunk {
    uint32_t tag = 0;
    std::vector<uint8_t> body;
};

enum class Section { Strings, GameSyncs, Environments, MediaIndex, MediaData, Hierarchy, Extra };

struct BankDescription {
    // BKHD
    uint32_t version = AU_BANK_VERSION;
    uint32_t bankId = 0;
    uint32_t headerWord = 0;           // the third word, not interpreted
    uint32_t motionData = 0;           // non-zero: the objects carry motion parameters
    std::vector<uint8_t> headerExtra;  // written after the 16 bytes, counted in the size

    std::vector<BankNameGroup> names;         // STID when not empty
    std::optional<GameSyncs> gameSyncs;       // STMG when set
    std::optional<ObstructionCurves> curves;  // ENVS when set
    std::vector<Media> media;                 // DIDX and DATA when not empty
    uint32_t mediaAlignment = 16;             // offsets in DATA are multiples of it
    std::vector<Item> items;                  // HIRC when not empty
    std::vector<RawChunk> extraChunks;        // where Section::Extra stands

    // The chunks after the header, in file order; a section named twice is
    // written twice.
    std::vector<Section> order = {Section::Strings,    Section::GameSyncs, Section::Environments,
                                  Section::MediaIndex, Section::MediaData, Section::Hierarchy,
                                  Section::Extra};
};

}  // namespace bankgen
