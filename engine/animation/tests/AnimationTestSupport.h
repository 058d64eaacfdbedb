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
bool HeldKeys(const KyObject* object, KyAnimationKey::KeyContent& content, KyAnimationKey::KeyType& type,
              const KyAnimationKey*& keys, uint32_t& count);

}  // namespace animtest
