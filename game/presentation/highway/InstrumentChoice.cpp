/*
 * Works out which instrument a player uses and creates the entities that show it. The class comes
 * from a per-player cache or, failing that, the player's options; the class then picks the option
 * holding the guitar's key, and the key finds the catalogue entry whose members name the assets to
 * spawn. The cache is the one piece of changing state kept here, shared by all callers without a
 * lock. Models are requested and polled for separately from spawning, and the spawn functions do
 * not check that they have arrived.
 */
#include "game/presentation/highway/InstrumentChoice.h"

#include <strings.h>

#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"

namespace {

// The unknown class marks an empty slot, so storing it and clearing the slot are the same thing.
uint32_t s_cachedClass[2] = {kTQGuitarClassUnknown, kTQGuitarClassUnknown};

using tqhighway::IsUrn;

std::string OptionText(ITQHighwayWorld& world, int32_t player, const char* name) {
    std::string value;
    // Clearing on failure makes a missing option and an empty one look alike, which lets callers
    // test only for empty text.
    if (!world.ReadOptionText(player, name, value)) value.clear();
    return value;
}

bool OptionBool(ITQHighwayWorld& world, int32_t player, const char* name) {
    bool value = false;
    return world.ReadOptionBool(player, name, value) && value;
}

// The player's key: "GuitarBassKey" for a bass unless it is empty.
std::string PlayerKey(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player) {
    // A bass player without a bass key falls through to the guitar key. The catalogue lookup that
    // follows compares keys only, so the entry found may be of another class than the one asked
    // for.
    if (guitarClass == kTQGuitarClassBass) {
        std::string key = OptionText(world, player, "GuitarBassKey");
        if (!key.empty()) return key;
    }
    return OptionText(world, player, "GuitarKey");
}

const char* DefaultKey(uint32_t guitarClass) {
    return guitarClass == kTQGuitarClassBass ? "Halden_Stormbird_Bass" : "Halden_Junior_Vintage";
}

// With useDefault the player's options are not read at all. An empty key fails before the
// catalogue is fetched.
bool EntryOf(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault, TQGuitarEntry& entry) {
    const std::string key = useDefault ? std::string(DefaultKey(guitarClass)) : PlayerKey(world, guitarClass, player);
    return !key.empty() && TQFindGuitarEntry(world, key, entry);
}

// A member that is present but empty counts as absent, so callers can go on to their next choice.
// The pointer leads into the entry, which must stay alive and unchanged while it is used.
const std::string* Member(const TQGuitarEntry& entry, const char* name) {
    const std::string* value = entry.Find(name);
    return value != nullptr && !value->empty() ? value : nullptr;
}

tun::EntityID CreateWithAsset(ITQHighwayWorld& world, uint32_t model, const std::string& urn) {
    const tun::EntityID entity = world.CreateEntity(model);
    // The asset is written only when the factory made an entity. Callers pass the invalid id on as
    // their own failure result.
    if (entity != tun::kInvalidEntityID) world.WriteAsset(entity, kTQAssetProperty, urn);
    return entity;
}

// The slot is written even when the answer is false, so it may index the cache only after the
// result has been tested.
bool SlotOf(int32_t player, int32_t& slot) {
    slot = player;
    return player == 0 || player == 1;
}

// Stores a chosen key together with the headstock style that belongs to it. Both lookups come
// before the first write, so an unknown key or an entry without a style changes neither option.
// For a guitar, the style "Inline" stores "6-IN-LINE"; other text, "inline" included, stores
// "3+3".
void SelectWith(ITQHighwayWorld& world, int32_t player, const std::string& key, const char* keyOption,
                const char* styleOption, const char* inlineStyle, const char* otherStyle) {
    TQGuitarEntry entry;
    if (!TQFindGuitarEntry(world, key, entry)) return;
    const std::string* style = entry.Find("HeadstockPegStyle");
    if (style == nullptr) return;
    world.WriteOptionText(player, keyOption, key);
    world.WriteOptionText(player, styleOption, *style == "Inline" ? inlineStyle : otherStyle);
}

}  // namespace

// The comparison is exact and case-sensitive: "bass" gives the unknown class.
uint32_t TQGuitarClassFromName(const std::string& name) {
    if (name == "Standard") return kTQGuitarClassStandard;
    if (name == "Bass") return kTQGuitarClassBass;
    return kTQGuitarClassUnknown;
}

const char* TQGuitarClassName(uint32_t guitarClass) {
    if (guitarClass == kTQGuitarClassStandard) return "Standard";
    if (guitarClass == kTQGuitarClassBass) return "Bass";
    return "Unknown";
}

// Unlike TQGuitarClassFromName this never answers unknown: an empty or unfamiliar arrangement type
// counts as standard.
uint32_t TQArrangementGuitarClass(const std::string& type) {
    return type == "Bass" || type == "ArticulationBass" ? kTQGuitarClassBass : kTQGuitarClassStandard;
}

void TQSetCachedGuitarClass(int32_t player, uint32_t guitarClass) {
    int32_t slot;
    // Players other than 0 and 1 have no slot, and the call does nothing for them.
    if (SlotOf(player, slot)) s_cachedClass[slot] = guitarClass;
}

void TQClearCachedGuitarClass(int32_t player) { TQSetCachedGuitarClass(player, kTQGuitarClassUnknown); }

uint32_t TQGetCachedGuitarClass(int32_t player) {
    int32_t slot;
    return SlotOf(player, slot) ? s_cachedClass[slot] : kTQGuitarClassUnknown;
}

// A cached class wins over the option until it is cleared. The two ways to fail differ: an option
// that cannot be read gives the standard class, while one that holds an unrecognised name gives
// the unknown class.
uint32_t TQGetPlayerGuitarClass(ITQHighwayWorld& world, int32_t player) {
    int32_t slot;
    if (SlotOf(player, slot) && s_cachedClass[slot] != kTQGuitarClassUnknown) return s_cachedClass[slot];
    std::string name;
    if (!world.ReadOptionText(player, "GuitarClass", name)) return kTQGuitarClassStandard;
    return TQGuitarClassFromName(name);
}

std::string TQGetPlayerGuitarClassName(ITQHighwayWorld& world, int32_t player) {
    return TQGuitarClassName(TQGetPlayerGuitarClass(world, player));
}

bool TQListHasGuitarClass(uint32_t guitarClass, const std::vector<std::string>* names) {
    if (names == nullptr) return false;
    for (const std::string& name : *names) {
        // Names are compared as classes, so asking for the unknown class matches when the list
        // holds any unrecognised name.
        if (TQGuitarClassFromName(name) == guitarClass) return true;
    }
    return false;
}

bool TQIsGuitarSimulated(ITQHighwayWorld& world, int32_t player) { return OptionBool(world, player, "GuitarSimulated"); }

bool TQIsLeftHandedPlayer(ITQHighwayWorld& world, int32_t player) { return OptionBool(world, player, "LeftHandGuitar"); }

bool TQToggleGuitarSimulated(ITQHighwayWorld& world, int32_t player) {
    // A missing option reads as false, so the first toggle writes true. The value returned is the
    // one sent, not one read back.
    const bool value = !TQIsGuitarSimulated(world, player);
    world.WriteOptionBool(player, "GuitarSimulated", value);
    return value;
}

bool TQGetPlayerInstrument(ITQHighwayWorld& world, int32_t player, TQPlayerInstrument& out) {
    out.guitarClass = TQGetPlayerGuitarClass(world, player);
    out.simulated = TQIsGuitarSimulated(world, player);
    return true;
}

// Fetches the whole catalogue on each call, so avoid it in per-frame code. The match is moved out
// of that local list; the first of several equal keys wins, and out is left alone when nothing
// matches.
bool TQFindGuitarEntry(ITQHighwayWorld& world, const std::string& key, TQGuitarEntry& out) {
    std::vector<TQGuitarEntry> entries;
    if (!world.GetGuitarEntries(entries)) return false;
    for (TQGuitarEntry& entry : entries) {
        const std::string* entryKey = entry.Find("Key");
        if (entryKey != nullptr && *entryKey == key) {
            out = std::move(entry);
            return true;
        }
    }
    return false;
}

bool TQFindGuitarEntryNoCase(ITQHighwayWorld& world, const std::string& name, TQGuitarEntry& out) {
    std::vector<TQGuitarEntry> entries;
    if (!world.GetGuitarEntries(entries)) return false;
    for (TQGuitarEntry& entry : entries) {
        const std::string* entryKey = entry.Find("Key");
        // Ignoring case is the only difference from the exact search. An entry without a "Key"
        // member is passed over, as strcasecmp cannot take a null.
        if (entryKey != nullptr && strcasecmp(entryKey->c_str(), name.c_str()) == 0) {
            out = std::move(entry);
            return true;
        }
    }
    return false;
}

// An empty unlock key still counts as present here, unlike the asset members read through Member.
// Only a missing one answers false.
bool TQGetGuitarEntryUnlockKey(const TQGuitarEntry& entry, std::string& out) {
    const std::string* key = entry.Find("UnlockKey");
    if (key == nullptr) return false;
    out = *key;
    return true;
}

void TQSelectGuitar(ITQHighwayWorld& world, int32_t player, const std::string& key) {
    SelectWith(world, player, key, "GuitarKey", "GuitarTypeMP", "6-IN-LINE", "3+3");
}

void TQSelectBass(ITQHighwayWorld& world, int32_t player, const std::string& key) {
    SelectWith(world, player, key, "GuitarBassKey", "BassStyle", "4-IN-LINE", "2+2");
}

// Adds to the caller's counters without resetting them, so they must start at a known value.
// Entries without an unlock key are left out of both counts: from 0 and 0, three basses of which
// one is locked and one has no unlock key give a total of 2 and 1 unlocked.
void TQCountGuitars(ITQHighwayWorld& world, int32_t player, uint32_t guitarClass, uint32_t& unlocked,
                    uint32_t& total) {
    std::vector<TQGuitarEntry> entries;
    if (!world.GetGuitarEntries(entries)) return;
    const std::string className = TQGuitarClassName(guitarClass);
    for (const TQGuitarEntry& entry : entries) {
        const std::string* entryClass = entry.Find("GuitarClass");
        std::string unlockKey;
        if (entryClass == nullptr || *entryClass != className || !TQGetGuitarEntryUnlockKey(entry, unlockKey)) continue;
        ++total;
        if (!world.IsLocked(player, unlockKey)) ++unlocked;
    }
}

// The lists are built once, on the first call, and live until the program ends, so the returned
// reference can be kept. A class other than bass, the unknown one included, gets the guitar list.
const std::vector<const char*>& TQInstrumentModelNames(uint32_t guitarClass) {
    static const std::vector<const char*> kGuitar = {
        "TQGuitarDecorativeLeftHand",          "TQGuitarDecorativeRightHand",
        "TQGuitarInteractiveLeftHandStandard", "TQGuitarInteractiveRightHandStandard",
        "TQPegDecorative",                     "TQGuitarStringStandard",
        "TQGuitarStringGhostStandard",         "TQGuitarInlay",
        "TQGuitarFrameAssetMPStandard3x3"};
    static const std::vector<const char*> kBass = {
        "TQGuitarDecorativeLeftHand",      "TQGuitarDecorativeRightHand",     "TQGuitarInteractiveLeftHandBass",
        "TQGuitarInteractiveRightHandBass", "TQPegDecorative",                 "TQGuitarStringBass",
        "TQGuitarStringGhostBass",          "TQGuitarInlay",                   "TQGuitarFrameAssetMPBassAlligned",
        "TQGuitarFrameAssetMPBassAllignedLH"};
    return guitarClass == kTQGuitarClassBass ? kBass : kGuitar;
}

// Only looks and never requests, so TQPreloadInstrumentModels has to run first for a wait on this
// to end.
bool TQAreInstrumentModelsLoaded(ITQHighwayWorld& world, uint32_t guitarClass) {
    for (const char* name : TQInstrumentModelNames(guitarClass)) {
        if (!world.HasFlatModel(name)) return false;
    }
    return true;
}

void TQPreloadInstrumentModels(ITQHighwayWorld& world, uint32_t guitarClass) {
    for (const char* name : TQInstrumentModelNames(guitarClass)) {
        // Models already present are skipped, but one still on its way is requested again if this
        // is called repeatedly.
        if (!world.HasFlatModel(name)) world.RequestModel(name);
    }
}

uint32_t TQHighwayModelFor(uint32_t guitarClass, bool leftHanded) {
    if (guitarClass == kTQGuitarClassBass) return leftHanded ? 0x48C490DA : 0xF0D88EF5;
    return leftHanded ? 0x9B5C55C0 : 0xB7EDA4C5;
}

tun::EntityID TQSpawnHighwayModel(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player) {
    const bool leftHanded = TQIsLeftHandedPlayer(world, player);
    const tun::EntityID entity = world.SpawnFromPool(TQHighwayModelFor(guitarClass, leftHanded));
    if (entity == tun::kInvalidEntityID) return entity;
    // Both flags are written even when false, because a pooled entity should not depend on
    // whatever values it already carries.
    world.WriteBool(entity, kTQLeftHandProperty, leftHanded);
    world.WriteBool(entity, kTQInvertedStringsProperty, OptionBool(world, player, "InvertGuitarStrings"));
    return entity;
}

tun::EntityID TQSpawnInstrument(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player,
                                const std::string& primaryAsset, const std::string& secondaryAsset) {
    const std::string key = PlayerKey(world, guitarClass, player);
    TQGuitarEntry entry;
    // The catalogue entry is required even when a passed asset would be used in the end, so a
    // player with an empty or unknown key gets no body at all.
    if (key.empty() || !TQFindGuitarEntry(world, key, entry)) return tun::kInvalidEntityID;
    const bool leftHanded = TQIsLeftHandedPlayer(world, player);
    const std::string* leftMember = Member(entry, "DecorativeLeftHand");
    const std::string* rightMember = Member(entry, "DecorativeRightHand");
    if (leftHanded) {
        // For a left-handed player the secondary asset is the one made for their hand, so it goes
        // first. Passed assets outrank the catalogue: with an empty secondary and a primary
        // starting with "urn:", the primary is spawned on the other-hand model even if the entry
        // has a left-hand member. Passed texts must start with "urn:", while catalogue members
        // need only be non-empty.
        if (IsUrn(secondaryAsset)) return CreateWithAsset(world, kTQBodyOwnHandModel, secondaryAsset);
        if (IsUrn(primaryAsset)) return CreateWithAsset(world, kTQBodyOtherHandModel, primaryAsset);
        if (leftMember != nullptr) return CreateWithAsset(world, kTQBodyOwnHandModel, *leftMember);
        if (rightMember != nullptr) return CreateWithAsset(world, kTQBodyOtherHandModel, *rightMember);
        return tun::kInvalidEntityID;
    }
    // The same order mirrored: the primary asset now fits the player's own hand. The catalogue
    // offers a single fallback here, the right-hand member.
    if (IsUrn(primaryAsset)) return CreateWithAsset(world, kTQBodyOwnHandModel, primaryAsset);
    if (IsUrn(secondaryAsset)) return CreateWithAsset(world, kTQBodyOtherHandModel, secondaryAsset);
    if (rightMember != nullptr) return CreateWithAsset(world, kTQBodyOwnHandModel, *rightMember);
    return tun::kInvalidEntityID;
}

namespace {
// Shared by the inlay and peg functions, which differ only in the member and model they pass. It
// does not turn to the default guitar by itself: a caller that gets the invalid id for the
// player's own entry has to ask again with useDefault set.
tun::EntityID SpawnDecoration(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault,
                              const char* member, uint32_t model) {
    TQGuitarEntry entry;
    if (!EntryOf(world, guitarClass, player, useDefault, entry)) return tun::kInvalidEntityID;
    const std::string* asset = Member(entry, member);
    return asset == nullptr ? tun::kInvalidEntityID : CreateWithAsset(world, model, *asset);
}
}  // namespace

tun::EntityID TQSpawnInlays(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player) {
    return TQSpawnInlaysOrDefault(world, guitarClass, player, false);
}

tun::EntityID TQSpawnPeg(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player) {
    return TQSpawnPegOrDefault(world, guitarClass, player, false);
}

tun::EntityID TQSpawnInlaysOrDefault(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player,
                                     bool useDefault) {
    return SpawnDecoration(world, guitarClass, player, useDefault, "DecorativeInlays", kTQInlaysModel);
}

tun::EntityID TQSpawnPegOrDefault(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault) {
    return SpawnDecoration(world, guitarClass, player, useDefault, "Peg", kTQPegModel);
}

tun::EntityID TQSpawnSecondPiece(ITQHighwayWorld& world, uint32_t guitarClass, int32_t player, bool useDefault) {
    return SpawnDecoration(world, guitarClass, player, useDefault, "DecorativeInlays", kTQInlaysModel);
}
