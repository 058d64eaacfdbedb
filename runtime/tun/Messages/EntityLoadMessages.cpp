// The entity-set key, the load parameters and the load request and result
// messages with their stream forms.
#include "runtime/tun/Messages/EntityLoadMessages.h"

#include <algorithm>
#include <cstring>

#include "tov/Streams/DataStream.h"

// Streams the request to load or unload an entity set and the progress result that answers it.
// Both messages write the base message part first, then hand their nested key, and for a request
// the parameters, to those records' own stream functions. No field is tagged here, so each reader
// has to take fields in the order and width its writer used. Readers fill the object as they go,
// so one that answers false can leave it partly changed.
TOV_IMPLEMENT_CLASS(tun::EntityLoadRequest, tov::IMessage)
TOV_IMPLEMENT_CLASS(tun::EntityLoadResult, tov::IMessage)

namespace tun {

void EntitySetKey::ToStream(tov::DataStream& stream) const {
    stream.WriteString(asset.urn);
    stream.WriteUInt8(asset.flag);
    stream.WriteUInt32(asset.value);
    stream.WriteUInt32(instance);
}

bool EntitySetKey::FromStream(tov::DataStream& stream) {
    // Flag and value are read into locals only to move the stream on to the instance. A key
    // written with flag 3 comes back with flag 0, yet still equals the original because comparison
    // ignores both.
    uint8_t flag = 0;
    uint32_t value = 0;
    asset.flag = 0;
    asset.value = 0;
    return stream.ReadString(asset.urn) && stream.ReadUInt8(flag) && stream.ReadUInt32(value) &&
           stream.ReadUInt32(instance);
}

bool operator<(const EntitySetKey& a, const EntitySetKey& b) {
    // Comparing only the shared length keeps memcmp inside both texts. "ab" and "abc" tie over two
    // bytes, then the size test puts "ab" first; the instance decides only between identical
    // texts.
    const size_t common = std::min(a.asset.urn.size(), b.asset.urn.size());
    const int order = std::memcmp(a.asset.urn.data(), b.asset.urn.data(), common);
    if (order != 0) return order < 0;
    if (a.asset.urn.size() != b.asset.urn.size()) return a.asset.urn.size() < b.asset.urn.size();
    return a.instance < b.instance;
}

bool operator==(const EntitySetKey& a, const EntitySetKey& b) {
    // The sizes are compared before memcmp, which reads a's length from both texts. The fields
    // used must stay the same as in operator<, or ordered lookups and equality would disagree.
    return a.instance == b.instance && a.asset.urn.size() == b.asset.urn.size() &&
           std::memcmp(a.asset.urn.data(), b.asset.urn.data(), a.asset.urn.size()) == 0;
}

uint32_t EntityLoadCodeMaskBit(int32_t code) {
    if (code >= 1 && code <= 7) return 1u << (code - 1);
    if (code >= kBlockServicesMissing && code <= kBlockCreationFailed) {
        // Counts down from the top bit: -1000 gives bit 31, and -997 gives 31 - 3 = 28, or
        // 0x10000000. The unnamed codes -999 and -998 lie in the range and get bits too.
        return 1u << (31 - (code - kBlockServicesMissing));
    }
    return 0;
}

void BlockLoadParameters::ToStream(tov::DataStream& stream) const {
    stream.WriteUInt64(category.GetValue());
    stream.WriteUInt32(context);
    stream.WriteUInt32(behavior);
    stream.WriteUInt32(mask);
    stream.WriteUInt8(flags);
    // Rotation and translation are written even when their flags are clear, so the record's layout
    // never varies.
    stream.WriteUInt8((flags & kBlockApplyRotation) != 0 ? 1 : 0);
    stream.WriteFloat32(rotation.x);
    stream.WriteFloat32(rotation.y);
    stream.WriteFloat32(rotation.z);
    stream.WriteUInt8((flags & kBlockApplyTranslation) != 0 ? 1 : 0);
    stream.WriteFloat32(translation.x);
    stream.WriteFloat32(translation.y);
    stream.WriteFloat32(translation.z);
    stream.WriteUInt32(loadLimit);
    stream.WriteUInt32(unloadLimit);
}

bool BlockLoadParameters::FromStream(tov::DataStream& stream) {
    uint64_t categoryValue = 0;
    uint8_t hasRotation = 0;
    uint8_t hasTranslation = 0;
    if (!stream.ReadUInt64(categoryValue) || !stream.ReadUInt32(context) ||
        !stream.ReadUInt32(behavior) || !stream.ReadUInt32(mask) || !stream.ReadUInt8(flags) ||
        !stream.ReadUInt8(hasRotation) || !stream.ReadFloat32(rotation.x) ||
        !stream.ReadFloat32(rotation.y) || !stream.ReadFloat32(rotation.z) ||
        !stream.ReadUInt8(hasTranslation) || !stream.ReadFloat32(translation.x) ||
        !stream.ReadFloat32(translation.y) || !stream.ReadFloat32(translation.z) ||
        !stream.ReadUInt32(loadLimit) || !stream.ReadUInt32(unloadLimit)) {
        category = tov::Category(categoryValue);
        return false;
    }
    category = tov::Category(categoryValue);
    // The separate bytes win over the flags byte: flags 0x6 with a rotation byte of 0 and a
    // translation byte of 1 ends as 0x4. Other bits pass through unchanged.
    flags = static_cast<uint8_t>(flags & ~(kBlockApplyRotation | kBlockApplyTranslation));
    if (hasRotation != 0) flags |= kBlockApplyRotation;
    if (hasTranslation != 0) flags |= kBlockApplyTranslation;
    return true;
}

EntityLoadRequest::EntityLoadRequest(const EntitySetKey& key, const BlockLoadParameters* parameters,
                                     bool reload)
    : m_action(reload ? kEntityLoadReload : kEntityLoadLoad), m_key(key) {
    // With null the defaults stay, including category 0, which means no reports.
    if (parameters != nullptr) m_parameters = *parameters;
}

EntityLoadRequest::EntityLoadRequest(uint32_t action, const EntitySetKey& key,
                                     const tov::Category& category, uint32_t context,
                                     uint32_t behavior)
    : m_action(action), m_key(key) {
    m_parameters.category = category;
    m_parameters.context = context;
    m_parameters.behavior = behavior;
}

void EntityLoadRequest::ToStream(tov::DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteUInt32(m_action);
    m_key.ToStream(stream);
    m_parameters.ToStream(stream);
}

bool EntityLoadRequest::FromStream(tov::DataStream& stream) {
    return IMessage::FromStream(stream) && stream.ReadUInt32(m_action) &&
           m_key.FromStream(stream) && m_parameters.FromStream(stream);
}

void EntityLoadResult::ToStream(tov::DataStream& stream) {
    IMessage::ToStream(stream);
    m_key.ToStream(stream);
    stream.WriteUInt32(m_context);
    stream.WriteUInt32(static_cast<uint32_t>(m_code));
}

bool EntityLoadResult::FromStream(tov::DataStream& stream) {
    uint32_t code = 0;
    if (!IMessage::FromStream(stream) || !m_key.FromStream(stream) ||
        !stream.ReadUInt32(m_context) || !stream.ReadUInt32(code)) {
        return false;
    }
    // The code travels as its unsigned bit pattern, so -1000 is sent as 0xFFFFFC18 and the cast
    // restores the sign. It is stored only once every read has succeeded.
    m_code = static_cast<int32_t>(code);
    return true;
}

}  // namespace tun
