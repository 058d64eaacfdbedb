// What the animation library's tests share: the engine started, saving and
// loading through memory, and small key arrays built from tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/stream/KyStream.h"

namespace animtest {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<uint8_t> SaveToBytes(const std::vector<KyObject*>& objects);
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    KyObject* Top(uint32_t index) { return m_stream->GetObjectAt(index); }

    KyStream* m_stream = nullptr;
};

// An owned key array of one kind, freed through the kind's table entry.
struct KeyArray {
    KyAnimationKey::KeyContent content = KyAnimationKey::CONTENT_FLOAT;
    KyAnimationKey::KeyType type = KyAnimationKey::KEY_LINEAR;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;

    KeyArray(KyAnimationKey::KeyContent content, KyAnimationKey::KeyType type, uint32_t count);
    ~KeyArray();
    KeyArray(const KeyArray&) = delete;
    KeyArray& operator=(const KeyArray&) = delete;
    KeyArray(KeyArray&& other) noexcept
        : content(other.content), type(other.type), keys(other.keys), count(other.count) {
        other.keys = nullptr;
        other.count = 0;
    }

    uint8_t Stride() const { return KyAnimationKey::GetKeySize(content, type); }
    template <typename K>
    K& At(uint32_t index) {
        return *static_cast<K*>(KyAnimationKey::GetKeyAt(keys, index, Stride()));
    }
    // Runs the kind's FillDerived, as data classes do after they load.
    void Fill();
};

// A test object that holds one key array and streams it: u32 content,
// u32 key type, u32 count and the kind's keys.
void RegisterKeyHolder();
void UnregisterKeyHolder();
KyObject* NewKeyHolder(KeyArray& array);  // takes the array's keys
// The held array of a loaded holder: content, type, keys and count.
bool HeldKeys(const KyObject* object, KyAnimationKey::KeyContent& content,
              KyAnimationKey::KeyType& type, const KyAnimationKey*& keys, uint32_t& count);

}  // namespace animtest

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyEvaluator.h"

namespace animtest {

// B-spline data owning copies of the control points (plain, then compact
// shorts), and a basis record for `count` points.
KyPointer<KyBSplineData> MakeBSplineData(const std::vector<float>& points,
                                         const std::vector<int16_t>& compact = {});
KyPointer<KyBSplineBasisData> MakeBSplineBasis(uint32_t count);

// One evaluator channel driven as a sequence's scratch pad drives it: a
// header, a segment record and fill data of its own (and its own copy of a
// B-spline basis), refilled when the time leaves the window (at its end too
// when the header asks), then evaluated.
class ChannelDriver {
public:
    // False when the evaluator asks for no record (unless `force`).
    bool Init(const KyEvaluator& evaluator, uint32_t channel, bool force = false,
              uint16_t outputIndex = 3);
    // The channel's value at the time into `value` (a float, point3,
    // quaternion or colour; bools as a float).
    bool Evaluate(float time, void* value);

    KyScratchPad::SegmentHeader m_kHeader;
    KyScratchPad::SegmentType m_eSegmentType = KyScratchPad::SP_FILL_DATA;
    uint32_t m_uiFillSize = 0;
    alignas(16) unsigned char m_aucRecord[256] = {};
    alignas(16) unsigned char m_aucFill[256] = {};
    KyPointer<KyBSplineBasisData> m_spBasis;

private:
    const KyEvaluator* m_pkEvaluator = nullptr;
    uint32_t m_uiChannel = 0;
};

}  // namespace animtest
