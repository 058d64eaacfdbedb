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

bool IsVocalsName(const tov::utf8string& name) {
    return strcasecmp(name.c_str(), "Vocals") == 0;
}

bool IsURN(const tov::utf8string& text) {
    return std::strncmp(text.c_str(), "urn:", 4) == 0;
}

// The stored member itself: a string member that is some other kind of
// value must not read as present.
bool ReadString(const JSONObject& attributes, const char* name, tov::utf8string& out) {
    return attributes.GetStringMember(JSONKey::Intern(name), out);
}

// "BinaryVersion": a number truncated to an integer; one that is no finite
// number in 0..2^31-1 is no version.
bool ReadVersion(const JSONObject& attributes, int32_t& version) {
    JSONValuePtr value = attributes.GetMember(JSONKey::Intern("BinaryVersion"));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    const double v = std::trunc(number->GetValue());
    if (!std::isfinite(v) || v < 0.0 || v > 2147483647.0) return false;
    version = static_cast<int32_t>(v);
    return true;
}

void ReadDensities(const JSONObject& attributes, TQArrangementInfo& record) {
    JSONValuePtr value = attributes.GetMember(JSONKey::Intern("DynamicVisualDensity"));
    const JSONArray* array = value != nullptr ? value->AsArray() : nullptr;
    if (array == nullptr) return;
    const uint32_t count =
        std::min<uint32_t>(array->GetCount(), TQArrangementInfo::kVisualDensityCount);
    for (uint32_t i = 0; i < count; ++i) {
        JSONValuePtr element = array->GetAt(i);
        const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
        record.dynamicVisualDensity[i] = number != nullptr ? TQVisualDensity(number->GetValue())
                                                           : TQArrangementInfo::kFallbackDensity;
    }
}

// A script-set float of the entity: kept only when finite.
void ReadFiniteFloat(tun::Entity& entity, uint32_t id, float& out) {
    float value = 0.0f;
    if (entity.GetPropertyValue(id, &value, tun::Float32Type::kDataType) == 0 &&
        std::isfinite(value))
        out = value;
}

// A level key of the density property: the whole decimal numbers 0..31.
bool LevelOfKey(const tov::utf8string& key, int32_t& level) {
    const char* text = key.c_str();
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 ||
        value >= TQArrangementInfo::kVisualDensityCount)
        return false;
    level = static_cast<int32_t>(value);
    return true;
}

}  // namespace

float TQVisualDensity(double value) {
    const float density = static_cast<float>(value);
    return std::isfinite(density) && density > 0.0f ? density : TQArrangementInfo::kFallbackDensity;
}

bool TQReadArrangementManifestEntry(const char* key, const JSONObject& attributes,
                                    TQArrangementInfo& record, tov::utf8string& why) {
    record = TQArrangementInfo();
    if (key == nullptr || !record.persistentId.FromGUIDString(key) ||
        record.persistentId.IsZero()) {
        why = "its key is no persistent id";
        return false;
    }
    if (!ReadString(attributes, "DisplayName", record.displayName) || record.displayName.empty()) {
        why = "it has no display name";
        return false;
    }
    tov::utf8string arrangementName;
    const struct {
        const char* name;
        tov::utf8string* out;
    } texts[] = {{"SongEvent", &record.songEvent},
                 {"InputEvent", &record.inputEvent},
                 {"EffectChainName", &record.effectChainName},
                 {"EffectChainMultiplayerName", &record.effectChainMultiplayerName},
                 {"ArrangementName", &arrangementName}};
    for (const auto& text : texts) {
        if (!ReadString(attributes, text.name, *text.out)) {
            why = tov::utf8string(tov::utf8string::kFormatted, "it has no text \"%s\"", text.name);
            return false;
        }
    }
    record.isVocals = IsVocalsName(arrangementName) ? 1 : 0;
    if (record.effectChainMultiplayerName.empty())
        record.effectChainMultiplayerName = record.effectChainName;
    record.binaryVersion = TQArrangementInfo::kDefaultBinaryVersion;
    if (attributes.GetMember(JSONKey::Intern("BinaryVersion")) != nullptr &&
        !ReadVersion(attributes, record.binaryVersion)) {
        TOV_LOG(tov::kLogErr2, "arrangements: %s names no chart version; 51 is taken", key);
        record.binaryVersion = TQArrangementInfo::kDefaultBinaryVersion;
    }
    ReadDensities(attributes, record);
    if (!ReadString(attributes, "SongAsset", record.songAssetURN) || !IsURN(record.songAssetURN)) {
        why = "its song asset is no URN";
        return false;
    }
    // Album art that is no URN (a plain file name) is no album art, and no
    // reason to drop the entry.
    tov::utf8string albumArt;
    if (ReadString(attributes, "AlbumArt", albumArt) && IsURN(albumArt))
        record.albumArtURN = albumArt;
    record.fromManifest = 1;
    return true;
}

void TQReadArrangementEntity(tun::Entity& entity, TQArrangementInfo& record) {
    record = TQArrangementInfo();
    const struct {
        uint32_t id;
        tov::utf8string* out;
    } texts[] = {{kTQArrangementDisplayNameProperty, &record.displayName},
                 {kTQArrangementSongEventProperty, &record.songEvent},
                 {kTQArrangementInputEventProperty, &record.inputEvent},
                 {kTQArrangementEffectChainProperty, &record.effectChainName},
                 {kTQArrangementMultiplayerChainProperty, &record.effectChainMultiplayerName}};
    for (const auto& text : texts)
        entity.GetPropertyValue(text.id, text.out, tun::StringType::kDataType);
    if (record.effectChainMultiplayerName.empty())
        record.effectChainMultiplayerName = record.effectChainName;
    tov::utf8string name;
    entity.GetPropertyValue(kTQArrangementNameProperty, &name, tun::StringType::kDataType);
    record.isVocals = IsVocalsName(name) ? 1 : 0;
    tov::AssetID asset;
    if (entity.GetPropertyValue(kTQArrangementSongAssetProperty, &asset,
                                tun::AssetIDType::kDataType) == 0)
        record.songAssetURN = asset.urn;
    ReadFiniteFloat(entity, kTQArrangementFirstTempoProperty, record.firstTempo);
    ReadFiniteFloat(entity, kTQArrangementSecondTempoProperty, record.secondTempo);
    tov::utf8string speed;
    entity.GetPropertyValue(kTQArrangementSpeedProperty, &speed, tun::StringType::kDataType);
    record.speedClass = speed == "Slow" ? 2 : speed == "Fast" ? 4 : 3;
    uint32_t version = 0;
    record.binaryVersion = entity.GetPropertyValue(kTQArrangementBinaryVersionProperty, &version,
                                                   tun::UInt32Type::kDataType) == 0 &&
                                   version <= 0x7FFFFFFFu
                               ? static_cast<int32_t>(version)
                               : TQArrangementInfo::kDefaultBinaryVersion;
    tun::PropertyKeyList keys;
    if (entity.GetPropertyKeys(kTQArrangementDensityProperty, keys) == 0) {
        for (const tov::utf8string& key : keys) {
            int32_t level = 0;
            float density = 0.0f;
            if (!LevelOfKey(key, level) ||
                entity.GetPropertyValueByKey(kTQArrangementDensityProperty, key, &density,
                                             tun::Float32Type::kDataType) != 0)
                continue;
            record.dynamicVisualDensity[level] = TQVisualDensity(density);
        }
    }
    record.persistentId = entity.GetDataID();
    record.arrangementEntity = entity.GetID();
}

bool TQFileArrangementEntity(TQSongDirectory& directory, tun::Entity& entity) {
    tov::AssetID block;
    if (!TQIsArrangementEntity(&entity, block) || entity.GetDataID().IsZero() ||
        directory.FindArrangement(entity.GetDataID()) != nullptr)
        return false;
    TQArrangementInfo record;
    TQReadArrangementEntity(entity, record);
    if (!directory.InsertRecord(record.persistentId, record)) return false;
    TOV_LOG(tov::kLogLvl0, "arrangements: %s \"%s\" from its entity, version %d%s",
            record.persistentId.ToString().c_str(), record.displayName.c_str(),
            record.binaryVersion, record.isVocals ? ", vocals" : "");
    return true;
}

void TQCollectArrangementsByName(TQArrangementCollector& collector,
                                 const TQArrangementInfo& record) {
    if (collector.sources == nullptr) return;
    JSONObjectPtr attributes = collector.sources->GetSongAttributes(record.persistentId);
    if (attributes == nullptr) return;
    JSONValuePtr shipping = attributes->GetMember(JSONKey::Intern("Shipping"));
    const JSONBoolean* flag = shipping != nullptr ? shipping->AsBoolean() : nullptr;
    if (flag == nullptr || !flag->GetValue()) return;
    tov::utf8string songKey;
    if (!attributes->GetStringMember(JSONKey::Intern("SongKey"), songKey)) return;
    const char* text = songKey.c_str();
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (*text == '\0') return;
    tov::utf8string arrangementName;
    attributes->GetStringMember(JSONKey::Intern("ArrangementName"), arrangementName);
    for (const tov::utf8string& name : collector.names) {
        if (!(name == arrangementName)) continue;
        if (!collector.sources->ListHolds(collector.targetList, record.persistentId))
            collector.sources->AddToList(collector.targetList, record.persistentId);
        return;
    }
}

void TQForEachArrangement(const TQSongDirectory& directory, TQArrangementCollector& collector) {
    for (auto it = directory.RecordsBegin(); it != directory.RecordsEnd(); ++it) {
        const TQArrangementInfo copy = it->second;
        TQCollectArrangementsByName(collector, copy);
    }
}
