// The associative property classes: an ordered map from text keys to values
// of one of the eighteen value types.
#pragma once

#include <cstring>
#include <map>

#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace tun {

// Keys in byte order (unsigned bytes; a prefix sorts first; no case folding),
// so the empty key sorts before every other. Compared here, byte by byte:
// keys are short (counters, ids), and a set read back in another order
// than its keys' compares a key with a handful of nodes per write, where
// the string's out-of-line compare and the library's memcmp were most of
// the write.
struct PropertyKeyLess {
    bool operator()(const tov::utf8string& left, const tov::utf8string& right) const {
        const size_t leftSize = left.size();
        const size_t rightSize = right.size();
        const size_t common = leftSize < rightSize ? leftSize : rightSize;
        const auto* a = reinterpret_cast<const unsigned char*>(left.data());
        const auto* b = reinterpret_cast<const unsigned char*>(right.data());
        if (common > kShortKey) {
            const int order = std::memcmp(a, b, common);
            if (order != 0) return order < 0;
            return leftSize < rightSize;
        }
        for (size_t i = 0; i < common; ++i) {
            if (a[i] != b[i]) return a[i] < b[i];
        }
        return leftSize < rightSize;
    }
    static constexpr size_t kShortKey = 16;
};

// Implements the keyed and class operations; the scalar operations keep the
// shared bodies (answer 7). Each key's value follows the rules of the scalar
// twin: default, text rule, equality and stream form.
template <typename Tag>
class AssocProperty final : public IProperty {
public:
    using Value = typename Tag::Value;
    using Map = std::map<tov::utf8string, Value, PropertyKeyLess,
                         tov::StdAllocator<std::pair<const tov::utf8string, Value>>>;

    AssocProperty() = default;

    // The creation function kept by type name: an empty map; null when
    // memory is exhausted.
    static IProperty* Create();

    int32_t GetValueByKey(PropertyID id, const tov::utf8string& key, void* out) override;
    int32_t SetValueByKey(PropertyID id, const tov::utf8string& key, const void* value) override;
    int32_t SetValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                    const tov::utf8string& text) override;
    int32_t GetCount(PropertyID id, uint32_t& count) override;
    int32_t GetKeys(PropertyID id, PropertyKeyList& keys) override;
    int32_t GetNextKey(PropertyID id, const tov::utf8string& key, tov::utf8string& next) override;
    int32_t RemoveKey(PropertyID id, const tov::utf8string& key) override;
    tov::ClassID GetPropertyClassID() const override { return Tag::kAssocClassID; }
    tov::ClassID GetDataType(PropertyID) const override { return Tag::kDataType; }
    IProperty* Clone() const override;
    // The key count, then each key as a text followed by its value.
    void Write(PropertyID id, tov::DataStream& stream) override;
    // Merges: keys the stream does not mention keep their values. Stops at
    // the first entry the stream does not hold whole.
    bool Read(PropertyID id, tov::DataStream& stream) override;
    bool SkipValue(PropertyID id, tov::DataStream& stream) override;
    bool Equals(const IProperty* other) const override;
    bool AssignValue(const IProperty* other) override;

    const Map& GetMap() const { return m_map; }

private:
    Map m_map;
};

extern template class AssocProperty<BooleanType>;
extern template class AssocProperty<CharType>;
extern template class AssocProperty<SInt16Type>;
extern template class AssocProperty<UInt16Type>;
extern template class AssocProperty<SInt32Type>;
extern template class AssocProperty<UInt32Type>;
extern template class AssocProperty<SInt64Type>;
extern template class AssocProperty<UInt64Type>;
extern template class AssocProperty<Float32Type>;
extern template class AssocProperty<Float64Type>;
extern template class AssocProperty<StringType>;
extern template class AssocProperty<EntityRefType>;
extern template class AssocProperty<Point2Type>;
extern template class AssocProperty<Point3Type>;
extern template class AssocProperty<Matrix3Type>;
extern template class AssocProperty<ColorType>;
extern template class AssocProperty<ColorAType>;
extern template class AssocProperty<AssetIDType>;

}  // namespace tun
