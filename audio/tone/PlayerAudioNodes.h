// "PlayerAudioNodes.xml": which audio nodes of the sound banks carry each
// player's tone chain, read once by the tone manager into its audio
// configurations (0 single player, 1 multiplayer). Each node past the first
// two of a player gives four effect slots for the pedals of a tone.
//
// Main thread only; no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

// One place a pedal effect may occupy: an effect index of an audio node.
struct TQPedalSlot {
    uint32_t nodeId = 0;       // the node's AuUniqueID; 0 when the file gave none
    uint32_t effectIndex = 0;  // 0 to 3
};

// The instrument input events of one player in a configuration.
struct TQInputEventPair {
    tov::utf8string playEvent;  // posted to start hearing the input
    tov::utf8string stopEvent;  // posted to stop it
};

struct TQPlayerAudioConfig {
    // Four entries per counted node, {id, 3} {id, 2} {id, 1} {id, 0}, nodes in
    // file order; tones consume the list from its end.
    std::vector<TQPedalSlot, tov::StdAllocator<TQPedalSlot>> effectSlots;
    // Indexed by player index; the single-player configuration has one pair.
    std::vector<TQInputEventPair, tov::StdAllocator<TQInputEventPair>> inputEvents;
    int32_t reserved = 0;  // always 0

    // Single-player pair for configuration 0, the two multiplayer pairs for
    // every later one; replaces what was there.
    void SetDefaultInputEvents(size_t configIndex);
};

using TQPlayerAudioConfigList =
    std::vector<TQPlayerAudioConfig, tov::StdAllocator<TQPlayerAudioConfig>>;

// The file below the data folder, as the tone manager names it.
inline constexpr const char* kPlayerAudioNodesFile = "TQ/Media/Effects/PlayerAudioNodes.xml";
// Nodes at the head of each player that carry no effect slots.
inline constexpr size_t kPlayerAudioSkippedNodes = 2;
inline constexpr uint32_t kEffectSlotsPerNode = 4;

// "Data\" and the relative path with every '/' turned into '\'.
tov::utf8string TQMakeDataFilePath(const char* relativePath);

// Reads the document text (NUL-terminated) into `out`, replacing what it
// held. A text that does not parse, has no element, or gives a node an id
// that is not a decimal 32-bit number is refused with a log line naming
// `sourceName`: false and `out` left empty.
[[nodiscard]] bool TQReadPlayerAudioNodes(const char* text, const char* sourceName,
                                          TQPlayerAudioConfigList& out);

// Opens the file at `path` through the file hooks and reads it as above;
// false and `out` empty when it cannot be opened or read.
[[nodiscard]] bool TQLoadPlayerAudioNodesFile(const tov::utf8string& path,
                                              TQPlayerAudioConfigList& out);
