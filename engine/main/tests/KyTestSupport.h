// What the engine's tests share: the process set-up of the scene-graph
// library, and small concrete classes of the abstract bases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "tov/Strings/InternedString.h"

namespace kytest {

// Counts its updates; streamable unless told otherwise.
class TestController : public KyTimeController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TestController)
    void Update(float time) override {
        ++updates;
        lastTime = time;
    }
    bool CheckTargetType(KyObjectNET*) const override { return true; }
    bool IsStreamable() const override { return streamable; }
    bool AnimatesTransform() const override { return transform; }
    int updates = 0;
    float lastTime = 0.0f;
    bool streamable = true;
    bool transform = false;
};

// A property of a chosen type code.
class TestProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TestProperty)
    explicit TestProperty(int32_t type = kAlpha) : m_type(type) {}
    int32_t Type() const override { return m_type; }
    void LoadBinary(KyStream& stream) override {
        KyProperty::LoadBinary(stream);
        stream.Read(m_type);
    }
    void SaveBinary(KyStream& stream) override {
        KyProperty::SaveBinary(stream);
        stream.Write(m_type);
    }
    bool IsEqual(const KyObject* other) const override {
        return KyProperty::IsEqual(other) && static_cast<const TestProperty*>(other)->m_type == m_type;
    }

private:
    int32_t m_type;
};

class TestEffect : public KyDynamicEffect {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TestEffect)
    TestEffect() { SetEffectType(2); }
};

// Starts the interned strings and the scene-graph library for each test,
// with the test classes and the box registered and an update process set.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Saves the objects into memory.
    std::vector<uint8_t> SaveToBytes(const std::vector<KyObject*>& objects);
    // Loads bytes into the fixture's stream.
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    KyObject* Top(uint32_t index) { return m_stream->GetObjectAt(index); }

    KyStream* m_stream = nullptr;
};

}  // namespace kytest
