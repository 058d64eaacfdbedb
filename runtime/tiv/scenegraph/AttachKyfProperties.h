// The entity property types that carry attachment values: the scalar
// "AttachedKyfAsset" (0xF0000201) and the keyed "AssocAttachedKyfAsset"
// (0xF0000203). The scene-graph service registers them with the flat-model
// manager. Main thread, like every property.
#pragma once

#include <map>

#include "runtime/tun/CoreRuntime/AttachKyfData.h"
#include "runtime/tun/Properties/IProperty.h"

namespace tun {
class FlatModelManager;
}

class AttachedKyfAssetProperty final : public tun::IProperty {
public:
    static constexpr tov::ClassID kClassID = 0xF0000201;
    static constexpr const char* kTypeName = "AttachedKyfAsset";
    static tun::IProperty* Create();

    AttachedKyfAssetProperty() = default;
    explicit AttachedKyfAssetProperty(const tun::AttachKyfData& value) : m_value(value) {}

    int32_t GetValue(tun::PropertyID id, void* out) override;
    int32_t SetValue(tun::PropertyID id, const void* value) override;
    // 1 for text that does not parse; an equal value still answers 0.
    int32_t SetValueFromString(tun::PropertyID id, const tov::utf8string& text) override;
    tov::ClassID GetPropertyClassID() const override { return kClassID; }
    tov::ClassID GetDataType(tun::PropertyID) const override {
        return tun::AttachKyfData::kClassID;
    }
    tun::IProperty* Clone() const override;
    void Write(tun::PropertyID id, tov::DataStream& stream) override;
    bool Read(tun::PropertyID id, tov::DataStream& stream) override;
    bool SkipValue(tun::PropertyID id, tov::DataStream& stream) override;
    bool Equals(const tun::IProperty* other) const override;

private:
    tun::AttachKyfData m_value;
};

class AssocAttachedKyfAssetProperty final : public tun::IProperty {
public:
    static constexpr tov::ClassID kClassID = 0xF0000203;
    static constexpr const char* kTypeName = "AssocAttachedKyfAsset";
    static tun::IProperty* Create();

    int32_t GetValueByKey(tun::PropertyID id, const tov::utf8string& key, void* out) override;
    int32_t SetValueByKey(tun::PropertyID id, const tov::utf8string& key,
                          const void* value) override;
    int32_t SetValueFromStringByKey(tun::PropertyID id, const tov::utf8string& key,
                                    const tov::utf8string& text) override;
    int32_t GetCount(tun::PropertyID id, uint32_t& count) override;
    int32_t GetKeys(tun::PropertyID id, tun::PropertyKeyList& keys) override;
    int32_t GetNextKey(tun::PropertyID id, const tov::utf8string& key,
                       tov::utf8string& next) override;
    int32_t RemoveKey(tun::PropertyID id, const tov::utf8string& key) override;
    int32_t GetValue(tun::PropertyID, void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValue(tun::PropertyID, const void*) override {
        return tun::PropertyResult_NotScalar;
    }
    int32_t SetValueFromString(tun::PropertyID, const tov::utf8string&) override {
        return tun::PropertyResult_NotScalar;
    }
    tov::ClassID GetPropertyClassID() const override { return kClassID; }
    tov::ClassID GetDataType(tun::PropertyID) const override {
        return tun::AttachKyfData::kClassID;
    }
    tun::IProperty* Clone() const override;
    void Write(tun::PropertyID id, tov::DataStream& stream) override;
    bool Read(tun::PropertyID id, tov::DataStream& stream) override;
    bool SkipValue(tun::PropertyID id, tov::DataStream& stream) override;
    bool Equals(const tun::IProperty* other) const override;

private:
    std::map<tov::utf8string, tun::AttachKyfData> m_values;
};

// Both types under their names and class ids; false when either was taken.
bool RegisterAttachKyfPropertyTypes(tun::FlatModelManager& models);

// The value's stream form: name, asset, offset, rotation, scale.
void WriteAttachKyfData(tov::DataStream& stream, const tun::AttachKyfData& value);
// False, nothing consumed beyond what was read, when the stream ends early.
bool ReadAttachKyfData(tov::DataStream& stream, tun::AttachKyfData& value);
bool SkipAttachKyfData(tov::DataStream& stream);
