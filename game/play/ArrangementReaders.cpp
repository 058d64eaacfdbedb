// The manifest and entity readers of arrangement records, and the scan by
// arrangement name.
#include "game/play/ArrangementReaders.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "game/play/SongDirectory.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

namespace {

// The whole name has to match, in upper or lower case: "VOCALS" counts, "Vocals 2" does not.
bool IsVocalsName(const tov::utf8string& name) {
    return strcasecmp(name.c_str(), "Vocals") == 0;
}

bool IsURN(const tov::utf8string& text) {
    // The prefix is compared with its case, so "URN:" fails. A text shorter than four characters
    // fails too, as the comparison stops at its end.
    return std::strncmp(text.c_str(), "urn:", 4) == 0;
}

// The stored member itself: a string member that is some other kind of
// value must not read as present.
bool ReadString(const JSONObject& attributes, const JSONKeyPtr& name, tov::utf8string& out) {
    return attributes.GetStringMember(name, out);
}

// "BinaryVersion": a number truncated to an integer; one that is no finite
// number in 0..2^31-1 is no version.
bool ReadVersion(const JSONValue* value, int32_t& version) {
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    const double v = std::trunc(number->GetValue());
    // Truncation comes first, so 51.9 reads as 51. The finite test is needed for NaN, which
    // neither comparison would catch, and the range test must precede the cast, since converting a
    // double that does not fit an int32_t is undefined. On failure the version is left untouched.
    if (!std::isfinite(v) || v < 0.0 || v > 2147483647.0) return false;
    version = static_cast<int32_t>(v);
    return true;
}

void ReadDensities(const JSONObject& attributes, const TQManifestKeys& keys,
                   TQArrangementInfo& record) {
    // Read in place: the manifest stays unchanged while it is read, and a
    // counted read of each element would be two locked additions on numbers
    // that every arrangement shares.
    const JSONValue* value = attributes.FindMemberValue(keys.dynamicVisualDensity);
    const JSONArray* array = value != nullptr ? value->AsArray() : nullptr;
    // Without an array all densities keep the record's 1.0.
    if (array == nullptr) return;
    const uint32_t count =
        std::min<uint32_t>(array->GetCount(), TQArrangementInfo::kVisualDensityCount);
    for (uint32_t i = 0; i < count; ++i) {
        const JSONValue* element = array->GetStoredAt(i);
        const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
        // A bad element and a missing one differ: an array of 2.5, a text and -1 gives 2.5, 4.0
        // and 4.0, while levels 3 to 31, which it does not reach, stay at 1.0.
        record.dynamicVisualDensity[i] = number != nullptr ? TQVisualDensity(number->GetValue())
                                                           : TQArrangementInfo::kFallbackDensity;
    }
}

// A level key of the density property: the whole decimal numbers 0..31.
bool LevelOfKey(const tov::utf8string& key, int32_t& level) {
    const char* text = key.c_str();
    // strtol would skip leading blanks and accept a sign; asking for a digit first refuses " 5"
    // and "+5", and the empty key with them.
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The end pointer must have reached the terminator, which refuses "12a"; errno catches numbers
    // too long for a long. Leading zeros pass, so "07" and "7" both name level 7.
    if (errno != 0 || end == text || *end != '\0' || value < 0 ||
        value >= TQArrangementInfo::kVisualDensityCount)
        return false;
    level = static_cast<int32_t>(value);
    return true;
}

}  // namespace

float TQVisualDensity(double value) {
    // Narrowed before the test, because a double can be fine and its float not: 1e300 becomes
    // infinite and 1e-60 becomes 0, and both then get the fallback.
    const float density = static_cast<float>(value);
    return std::isfinite(density) && density > 0.0f ? density : TQArrangementInfo::kFallbackDensity;
}

TQManifestKeys::TQManifestKeys()
    : displayName(JSONKey::Intern("DisplayName")),
      songEvent(JSONKey::Intern("SongEvent")),
      inputEvent(JSONKey::Intern("InputEvent")),
      effectChainName(JSONKey::Intern("EffectChainName")),
      effectChainMultiplayerName(JSONKey::Intern("EffectChainMultiplayerName")),
      arrangementName(JSONKey::Intern("ArrangementName")),
      binaryVersion(JSONKey::Intern("BinaryVersion")),
      dynamicVisualDensity(JSONKey::Intern("DynamicVisualDensity")),
      songAsset(JSONKey::Intern("SongAsset")),
      albumArt(JSONKey::Intern("AlbumArt")) {}

bool TQReadArrangementManifestEntry(const char* key, const JSONObject& attributes,
                                    TQArrangementInfo& record, tov::utf8string& why) {
    // Interns a fresh set of keys on each call; the temporary lives until the call returns. Code
    // that reads many entries can build one set and pass it to the other overload.
    return TQReadArrangementManifestEntry(key, attributes, record, why, TQManifestKeys());
}

// On false, why holds the first reason met and the record is only partly filled, so it must not be
// used. On true, why is not touched.
bool TQReadArrangementManifestEntry(const char* key, const JSONObject& attributes,
                                    TQArrangementInfo& record, tov::utf8string& why,
                                    const TQManifestKeys& keys) {
    record = TQArrangementInfo();
    // The null test has to come first, as the key is parsed next. An all-zero id is refused
    // although it parses, because records are told apart by this id.
    if (key == nullptr || !record.persistentId.FromGUIDString(key) ||
        record.persistentId.IsZero()) {
        why = "its key is no persistent id";
        return false;
    }
    if (!ReadString(attributes, keys.displayName, record.displayName) ||
        record.displayName.empty()) {
        why = "it has no display name";
        return false;
    }
    // These texts must be present but may be empty, unlike the display name above. The key member
    // is a reference into the caller's keys, which outlive this table.
    const struct {
        const char* name;
        const JSONKeyPtr& key;
        tov::utf8string* out;
    } texts[] = {{"SongEvent", keys.songEvent, &record.songEvent},
                 {"InputEvent", keys.inputEvent, &record.inputEvent},
                 {"EffectChainName", keys.effectChainName, &record.effectChainName},
                 {"EffectChainMultiplayerName", keys.effectChainMultiplayerName,
                  &record.effectChainMultiplayerName},
                 {"ArrangementName", keys.arrangementName, &record.arrangementName}};
    for (const auto& text : texts) {
        if (!ReadString(attributes, text.key, *text.out)) {
            why = tov::utf8string(tov::utf8string::kFormatted, "it has no text \"%s\"", text.name);
            return false;
        }
    }
    record.isVocals = IsVocalsName(record.arrangementName) ? 1 : 0;
    // An empty multiplayer chain means the same chain as in single play, so later readers always
    // find the name to use in this field.
    if (record.effectChainMultiplayerName.empty())
        record.effectChainMultiplayerName = record.effectChainName;
    record.binaryVersion = TQArrangementInfo::kDefaultBinaryVersion;
    const JSONValue* version = attributes.FindMemberValue(keys.binaryVersion);
    // A missing version is normal and takes the default silently; one that is present but
    // unreadable is logged and takes the same default. Neither drops the entry.
    if (version != nullptr && !ReadVersion(version, record.binaryVersion)) {
        TOV_LOG(tov::kLogErr2, "arrangements: %s names no chart version; 51 is taken", key);
        record.binaryVersion = TQArrangementInfo::kDefaultBinaryVersion;
    }
    ReadDensities(attributes, keys, record);
    // The song asset is the last thing that can refuse an entry, and the check is strict: a plain
    // file name will not do.
    if (!ReadString(attributes, keys.songAsset, record.songAssetURN) ||
        !IsURN(record.songAssetURN)) {
        why = "its song asset is no URN";
        return false;
    }
    // Album art that is no URN (a plain file name) is no album art, and no
    // reason to drop the entry.
    tov::utf8string albumArt;
    if (ReadString(attributes, keys.albumArt, albumArt) && IsURN(albumArt))
        record.albumArtURN = albumArt;
    record.fromManifest = 1;
    return true;
}

// The entity counterpart of the manifest reader. The song asset is handed out as an id in
// ownSongAsset and the record's URN texts stay empty, as does fromManifest at 0. On false the
// record may be half filled, but arrangementEntity is still invalid, because it is set only at the
// end.
bool TQReadArrangementEntity(tun::Entity& entity, TQArrangementInfo& record,
                             tov::AssetID& ownSongAsset) {
    record = TQArrangementInfo();
    ownSongAsset = tov::AssetID();
    auto text = [&](uint32_t id, tov::utf8string& out) {
        return entity.GetPropertyValue(id, &out, tun::StringType::kDataType) == 0;
    };
    auto flag = [&](uint32_t id) {
        // The value is read and dropped: all that counts is that the entity has the property as a
        // boolean.
        bool value = false;
        return entity.GetPropertyValue(id, &value, tun::BooleanType::kDataType) == 0;
    };
    // A float read is required too; one that is no finite number keeps the
    // record's default.
    auto tempo = [&](uint32_t id, float& out) {
        float value = 0.0f;
        if (entity.GetPropertyValue(id, &value, tun::Float32Type::kDataType) != 0) return false;
        if (std::isfinite(value)) out = value;
        return true;
    };
    tov::utf8string variant;
    // The chain stops at the first read that fails, so the fields after it keep their defaults.
    // Every property listed here is required; the version and the densities further down are
    // optional.
    const bool read =
        text(kTQArrangementDisplayNameProperty, record.displayName) &&
        !record.displayName.empty() &&
        entity.GetPropertyValue(kTQArrangementSongAssetProperty, &ownSongAsset,
                                tun::AssetIDType::kDataType) == 0 &&
        text(kTQArrangementSongEventProperty, record.songEvent) &&
        text(kTQArrangementInputEventProperty, record.inputEvent) &&
        text(kTQArrangementEffectChainProperty, record.effectChainName) &&
        text(kTQArrangementMultiplayerChainProperty, record.effectChainMultiplayerName) &&
        flag(kTQArrangementFirstFlagProperty) &&
        tempo(kTQArrangementFirstTempoProperty, record.firstTempo) &&
        tempo(kTQArrangementSecondTempoProperty, record.secondTempo) &&
        text(kTQArrangementNameProperty, record.arrangementName) &&
        text(kTQArrangementSpeedProperty, variant) &&
        flag(kTQArrangementSecondFlagProperty);
    if (!read) return false;
    if (record.effectChainMultiplayerName.empty())
        record.effectChainMultiplayerName = record.effectChainName;
    record.isVocals = IsVocalsName(record.arrangementName) ? 1 : 0;
    // Matched with exact case: "Slow" gives 2, "Fast" gives 4, and any other text, the empty one
    // included, gives the middle class 3.
    record.speedClass = variant == "Slow" ? 2 : variant == "Fast" ? 4 : 3;
    uint32_t version = 0;
    // The property is unsigned and the field is not, so a value above 0x7FFFFFFF would turn
    // negative in the cast; it takes the default 51, as a missing one does.
    record.binaryVersion = entity.GetPropertyValue(kTQArrangementBinaryVersionProperty, &version,
                                                   tun::UInt32Type::kDataType) == 0 &&
                                   version <= 0x7FFFFFFFu
                               ? static_cast<int32_t>(version)
                               : TQArrangementInfo::kDefaultBinaryVersion;
    tun::PropertyKeyList keys;
    if (entity.GetPropertyKeys(kTQArrangementDensityProperty, keys) == 0) {
        for (const tov::utf8string& key : keys) {
            int32_t level = 0;
            // Keys that name no level, such as "32" or "x", are skipped. A level whose key exists
            // but whose value cannot be read gets 4.0, and a level without a key keeps 1.0.
            if (!LevelOfKey(key, level)) continue;
            float density = 0.0f;
            record.dynamicVisualDensity[level] =
                entity.GetPropertyValueByKey(kTQArrangementDensityProperty, key, &density,
                                             tun::Float32Type::kDataType) == 0
                    ? TQVisualDensity(density)
                    : TQArrangementInfo::kFallbackDensity;
        }
    }
    record.persistentId = entity.GetDataID();
    record.arrangementEntity = entity.GetID();
    return true;
}

// Puts the record's id on the target list if it passes every test: its attributes are found, it is
// marked as shipping, it has a song key that is not blank, and its arrangement name is among the
// collector's names. A record that fails one is passed over silently.
void TQCollectArrangementsByName(TQArrangementCollector& collector,
                                 const TQArrangementInfo& record) {
    if (collector.sources == nullptr) return;
    JSONObjectPtr attributes = collector.sources->GetSongAttributes(record.persistentId);
    if (attributes == nullptr) return;
    JSONValuePtr shipping = attributes->GetMember(JSONKey::Intern("Shipping"));
    const JSONBoolean* flag = shipping != nullptr ? shipping->AsBoolean() : nullptr;
    // A "Shipping" member that is missing or is no boolean counts as false.
    if (flag == nullptr || !flag->GetValue()) return;
    tov::utf8string songKey;
    if (!attributes->GetStringMember(JSONKey::Intern("SongKey"), songKey)) return;
    const char* text = songKey.c_str();
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // The loop above stepped over leading white space, so a key made of blanks alone ends here and
    // is treated like a missing one.
    if (*text == '\0') return;
    tov::utf8string arrangementName;
    attributes->GetStringMember(JSONKey::Intern("ArrangementName"), arrangementName);
    for (const tov::utf8string& name : collector.names) {
        if (!(name == arrangementName)) continue;
        // Asking first keeps an id from being added again when the scan is repeated over the same
        // list.
        if (!collector.sources->ListHolds(collector.targetList, record.persistentId))
            collector.sources->AddToList(collector.targetList, record.persistentId);
        // The first matching name settles it, so a name given twice in the collector has no
        // further effect.
        return;
    }
}

void TQForEachArrangement(const TQSongDirectory& directory, TQArrangementCollector& collector) {
    for (auto it = directory.RecordsBegin(); it != directory.RecordsEnd(); ++it) {
        // The collector gets its own copy, so it does not depend on the directory's record while
        // it calls into the sources. The copy also holds the chart, if one is loaded, until the
        // end of this pass.
        const TQArrangementInfo copy = it->second;
        TQCollectArrangementsByName(collector, copy);
    }
}
