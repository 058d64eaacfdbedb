// Filling arrangement records: from an entry of the arrangement manifests,
// from an arrangement entity's properties, and the scan that finds cached
// arrangements by name for a play-next list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"
#include "game/play/ArrangementInfo.h"
#include "tov/Strings/utf8string.h"

namespace tov {
struct AssetID;
}
namespace tun {
class Entity;
}
class TQSongDirectory;

// Property ids of an arrangement entity.
inline constexpr uint32_t kTQArrangementDisplayNameProperty = 0x825104B7;
inline constexpr uint32_t kTQArrangementSongEventProperty = 0xDF0FA7CA;
inline constexpr uint32_t kTQArrangementInputEventProperty = 0x813F5D1A;
inline constexpr uint32_t kTQArrangementEffectChainProperty = 0xADC3B68C;
inline constexpr uint32_t kTQArrangementMultiplayerChainProperty = 0xE855E881;
inline constexpr uint32_t kTQArrangementNameProperty = 0xF7C39BA8;
inline constexpr uint32_t kTQArrangementSongAssetProperty = 0xD25451D1;
inline constexpr uint32_t kTQArrangementFirstTempoProperty = 0xD3700B4F;
inline constexpr uint32_t kTQArrangementSecondTempoProperty = 0x48EA40DE;
inline constexpr uint32_t kTQArrangementSpeedProperty = 0x61A05FE3;  // the variant
// Two flags an arrangement entity must carry; their values change nothing.
inline constexpr uint32_t kTQArrangementFirstFlagProperty = 0x26412EF4;
inline constexpr uint32_t kTQArrangementSecondFlagProperty = 0x5CBCA96C;
inline constexpr uint32_t kTQArrangementBinaryVersionProperty = 0xDB2C63BA;
inline constexpr uint32_t kTQArrangementDensityProperty =
    0xA3C505FB;  // associative, keys are levels

// A visual density from outside: a finite number above 0 is kept, anything
// else counts as 4.0.
float TQVisualDensity(double value);

// Fills `record` from one manifest entry: `key` is the entry's key (the
// persistent id as 32 hexadecimal digits), `attributes` its "Attributes".
// False, with the reason in `why`, when the entry is to be dropped: a key
// that is no id, an empty or missing display name, a missing or non-string
// song event, input event, effect chain, multiplayer effect chain or
// arrangement name, or a song asset that is no URN.
bool TQReadArrangementManifestEntry(const char* key, const JSONObject& attributes,
                                    TQArrangementInfo& record, tov::utf8string& why);
// The attribute names an entry is read by, interned once for a whole
// manifest rather than once an entry.
struct TQManifestKeys {
    TQManifestKeys();
    JSONKeyPtr displayName, songEvent, inputEvent, effectChainName, effectChainMultiplayerName,
        arrangementName, binaryVersion, dynamicVisualDensity, songAsset, albumArt;
};
bool TQReadArrangementManifestEntry(const char* key, const JSONObject& attributes,
                                    TQArrangementInfo& record, tov::utf8string& why,
                                    const TQManifestKeys& keys);

// Fills `record` from an arrangement entity's properties and its ids, and
// `ownSongAsset` from its song-asset property. False when one of the
// properties before the version cannot be read (the two flags included) or
// the display name is empty. The version is 51 when it cannot be read; a
// density key at level 0..31 whose value does not read counts as 4.0. The
// song asset URN is left for the caller.
bool TQReadArrangementEntity(tun::Entity& entity, TQArrangementInfo& record,
                             tov::AssetID& ownSongAsset);

// Where the arrangement scan looks: the song attributes of the content
// database and the career's play-next lists.
class ITQArrangementScanSources {
public:
    virtual ~ITQArrangementScanSources() = default;
    // The song attribute object of the arrangement's key; null without one.
    virtual JSONObjectPtr GetSongAttributes(const tov::ID128& key) = 0;
    virtual bool ListHolds(uint64_t list, const tov::ID128& key) = 0;
    virtual void AddToList(uint64_t list, const tov::ID128& key) = 0;
};

// The collector of one scan: the list to fill and the arrangement names to
// take, in order.
struct TQArrangementCollector {
    uint64_t targetList = 0;  // the list entity
    std::vector<tov::utf8string> names;
    ITQArrangementScanSources* sources = nullptr;
};

// One record of the scan: a shipping song with a song key whose
// "ArrangementName" equals one of the collector's names joins the target
// list, unless the list holds it already.
void TQCollectArrangementsByName(TQArrangementCollector& collector,
                                 const TQArrangementInfo& record);
// TQCollectArrangementsByName on a copy of every record, in key order.
void TQForEachArrangement(const TQSongDirectory& directory, TQArrangementCollector& collector);
