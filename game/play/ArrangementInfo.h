// The record of one arrangement of a song: the texts that name and present
// it, its sound events and tone chains, the chart once loaded and the state
// of that load, and the visual density per difficulty level. Copies hold the
// chart once more; the song directory keeps one record per persistent id.
#pragma once

#include <cstdint>

#include "game/play/SongData.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

struct TQArrangementInfo {
    static constexpr int32_t kVisualDensityCount = 32;

    TQArrangementInfo();

    tov::utf8string songAssetFileName;
    TQSongDataPtr chartData;  // null until loaded
    tov::utf8string songAssetPath;
    tov::utf8string secondAssetPath;
    tov::utf8string displayName;  // "Attributes.DisplayName"
    tov::utf8string songAssetURN;
    tov::utf8string secondAssetURN;
    tov::utf8string albumArtURN;
    tov::utf8string songEvent;  // the sound event that plays the song
    tov::utf8string inputEvent;
    tov::utf8string effectChainName;
    tov::utf8string effectChainMultiplayerName;
    tov::utf8string arrangementName;  // "Attributes.ArrangementName": "Lead", "Bass", ...
    uint8_t isVocals = 0;
    float firstTempo = 10.0f;
    float secondTempo = 20.0f;
    int32_t speedClass = 3;
    int32_t crowdState = 0;     // the venue crowd's state while the song plays
    int32_t binaryVersion = 0;  // of the chart file: 49 or 51
    tov::ID128 persistentId;
    // The song entity met for the record (the one it was read from, or the
    // one its song block brought); kInvalidEntityID until then. While it is
    // set, the record's chart is read from its file and its last release
    // unloads the song block.
    tun::EntityID arrangementEntity = tun::kInvalidEntityID;
    uint8_t loadPending = 0;  // a chart load was started and has not ended
    uint8_t loadFailed = 0;   // the last chart load failed; cleared by the last release
    uint32_t dataUsers = 0;   // uses of the chart data (song references)
    uint8_t fromManifest = 0;
    float dynamicVisualDensity[kVisualDensityCount];  // 1.0 each by default

    // The chart version a record without one names.
    static constexpr int32_t kDefaultBinaryVersion = 51;
    // A density that is not a finite number above 0.
    static constexpr float kFallbackDensity = 4.0f;

    bool HasSongEntity() const { return arrangementEntity != tun::kInvalidEntityID; }
};
