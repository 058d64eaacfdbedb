// Which instrument a highway shows for a player: the guitar class, the
// player's entry of the "Guitars" catalogue, the highway model for the hand,
// the instrument body, inlays and pegs, with the defaults used when the
// player picked nothing; the player's instrument options; preloading the
// instrument's flat models and counting unlocked instruments.
//
// Main thread only. Missing records, entries, members and options leave the
// result empty (null entity, false, class 1 for a missing class option).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tun/Ids.h"

class ITQHighwayWorld;
struct TQGuitarEntry;

constexpr uint32_t kTQGuitarClassStandard = 1;
constexpr uint32_t kTQGuitarClassBass = 2;
constexpr uint32_t kTQGuitarClassUnknown = 255;

uint32_t TQGuitarClassFromName(const std::string& name);
const char* TQGuitarClassName(uint32_t guitarClass);
uint32_t TQArrangementGuitarClass(const std::string& arrangementType);

void TQSetCachedGuitarClass(int32_t player, uint32_t guitarClass);
void TQClearCachedGuitarClass(int32_t player);
// The cached class; kTQGuitarClassUnknown when none is cached or for no player.
uint32_t TQGetCachedGuitarClass(int32_t player);
uint32_t TQGetPlayerGuitarClass(ITQHighwayWorld& world, int32_t player);
std::string TQGetPlayerGuitarClassName(ITQHighwayWorld& world, int32_t player);
bool TQListHasGuitarClass(uint32_t guitarClass, const std::vector<std::string>* names);

bool TQIsGuitarSimulated(ITQHighwayWorld& world, int32_t player);
// The player's "LeftHandGuitar" option: the hand the instrument and the
// highway's layout are built for.
bool TQIsLeftHandedPlayer(ITQHighwayWorld& world, int32_t player);
bool TQToggleGuitarSimulated(ITQHighwayWorld& world, int32_t player);
// What a player plays: the guitar class and whether the instrument is
// simulated.
struct TQPlayerInstrument {
    uint32_t guitarClass = kTQGuitarClassStandard;  // TQGetPlayerGuitarClass
    bool simulated = false;                         // the "GuitarSimulated" option
};
// Always true; the record holds the player's class and option.
bool TQGetPlayerInstrument(ITQHighwayWorld& world, int32_t player, TQPlayerInstrument& out);

bool TQFindGuitarEntry(ITQHighwayWorld& world, const std::string& key, TQGuitarEntry& out);
bool TQFindGuitarEntryNoCase(ITQHighwayWorld& world, const std::string& name, TQGuitarEntry& out);
bool TQGetGuitarEntryUnlockKey(const TQGuitarEntry& entry, std::string& out);
void TQSelectGuitar(ITQHighwayWorld& world, int32_t player, const std::string& key);
void TQSelectBass(ITQHighwayWorld& world, int32_t player, const std::string& key);
void TQCountGuitars(ITQHighwayWorld& world, int32_t player, uint32_t guitarClass, uint32_t& unlocked,
                    uint32_t& total);

const std::vector<const char*>& TQInstrumentModelNames(uint32_t guitarClass);
bool TQAreInstrumentModelsLoaded(ITQHighwayWorld& world, uint32_t guitarClass);
void TQPreloadInstrumentModels(ITQHighwayWorld& world, uint32_t guitarClass);

constexpr uint32_t kTQBodyOwnHandModel = 0xA8B07185;
constexpr uint32_t kTQBodyOtherHandModel = 0x93FADFE9;
constexpr uint32_t kTQInlaysModel = 0x67E5A069;
constexpr uint32_t kTQPegModel = 0x3AFE3451;
constexpr uint32_t kTQAssetProperty = 0x12383CEA;
constexpr uint32_t kTQLeftHandProperty = 0xA25F9150;
constexpr uint32_t kTQInvertedStringsProperty = 0xDC5834E7;

uint32_t TQHighwayModelFor(uint32_t guitarClass, bool leftHanded);
tun::EntityID TQSpawnHighwayModel(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player);
// Asset arguments count only as URNs ("urn:...").
tun::EntityID TQSpawnInstrument(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player,
                                const std::string& primaryAsset, const std::string& secondaryAsset);
// The inlays and the peg of the player's own entry; 0 when the entry or its
// member is missing.
tun::EntityID TQSpawnInlays(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player);
tun::EntityID TQSpawnPeg(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player);
tun::EntityID TQSpawnInlaysOrDefault(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player,
                                     bool useDefault);
tun::EntityID TQSpawnPegOrDefault(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault);
// The second piece: the player's entry, or the class's default entry.
tun::EntityID TQSpawnSecondPiece(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault);
