// The channel id on which messages travel: a tagged 64-bit id of kind 2 that
// holds the owner's base id, a net id and the channel's usage.
#pragma once

#include <cstdint>

#include "tov/Messages/TaggedID64.h"
#include "tov/Object/ClassInfo.h"

namespace tov {

class DataStream;

// Bits 0-26 base id, 27-58 net id, 59-60 usage, 61-63 the tag (63 and 62
// set, 61 clear). Equal when all 64 bits are; ordered as unsigned 64-bit
// numbers, which is the key order of every map keyed by category.
class Category : public TaggedID64 {
public:
    static constexpr int32_t kUsagePublic = 0;
    static constexpr int32_t kUsageProcessUnique = 1;
    static constexpr int32_t kUsagePrivate = 2;
    static constexpr int32_t kUsageGloballyUnique = 3;
    static constexpr uint32_t kMaxBaseID = 0x07FFFFFF;
    static constexpr uint64_t kConstructedTag = 0xC000000000000000ull;

    // All 64 bits 0: what a category copied from a zeroed constant holds. It
    // is not InvalidCategory.
    constexpr Category() = default;
    constexpr explicit Category(uint64_t value) : TaggedID64(value) {}

    // A usage above 3 leaves usage 0; a base id above kMaxBaseID leaves base id 0.
    constexpr Category(uint8_t usage, uint32_t netId, uint32_t baseId)
        : TaggedID64(kConstructedTag) {
        SetUsage(usage);
        StoreField(27, 32, netId);
        if (baseId <= kMaxBaseID) StoreField(0, 27, baseId);
    }

    // A usage above 3 is refused; a negative one is taken by its low two bits.
    constexpr bool SetUsage(int32_t usage) {
        if (usage > 3) return false;
        StoreField(59, 2, static_cast<uint64_t>(usage));
        return true;
    }

    constexpr uint32_t GetBaseID() const { return static_cast<uint32_t>(ReadField(0, 27)); }
    constexpr uint32_t GetNetID() const { return static_cast<uint32_t>(ReadField(27, 32)); }
    constexpr int32_t GetUsage() const { return static_cast<int32_t>(ReadField(59, 2)); }

    // Category(public, netId, classId).
    static constexpr Category MakeServicePublicCategory(ClassID classId, uint32_t netId) {
        return Category(kUsagePublic, netId, classId);
    }

    // The whole value as one 64-bit unit in the stream's byte order.
    bool ToStream(DataStream& stream) const;
    // False, and the category unchanged, when fewer than 8 bytes remain.
    bool FromStream(DataStream& stream);
};

// The default sender and destination of every message; its subscriptions are
// never handed to a net layer.
inline constexpr Category InvalidCategory{Category::kUsagePublic, 0xFFF, 0x07F00004};
// Where the message service registers itself with a net layer.
inline constexpr Category NetMessageServiceCategory{Category::kUsagePublic, 0xFFF, 0x07F00002};

}  // namespace tov
