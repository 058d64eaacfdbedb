// The pools, plug-in allocators and registered test plug-ins that tests of
// effect stages and plug-in sources need, without a running engine; and
// effect objects made from item bodies as a bank would hold them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestPlugins.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "tools/bankgen/ItemWriter.h"

namespace fv_test_plugins {

class PluginTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
        ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
        CAuPluginAllocator::LowerEngine().SetPoolId(g_LEngineDefaultPoolId);
        ASSERT_TRUE(RegisterTestPlugins());
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        ASSERT_NE(g_pIndex, nullptr);
    }
    void TearDown() override {
        for (CAuFxBase* fx : m_effects) fx->Release();
        m_effects.clear();
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        CAuLowerEngine::FreeCachedBuffers();
        CAuPluginRegistry::Get().Term();
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        CAuPluginAllocator::LowerEngine().SetPoolId(AU_INVALID_POOL_ID);
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }

    // An effect of the plug-in `key` whose parameter block is `params` (the
    // floats in parameter-id order), in the effect table as a bank would
    // leave it; kept until the test ends.
    CAuFxBase* MakeFx(AuUniqueID id, AuPluginID key, const std::vector<float>& params = {}) {
        bankgen::EffectDescription description;
        description.id = id;
        description.pluginKey = key;
        description.params.resize(params.size() * sizeof(float));
        if (!params.empty())
            std::memcpy(description.params.data(), params.data(), params.size() * 4);
        const bankgen::Item item = bankgen::EffectItem(description);
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &id, 4);
        body.insert(body.end(), item.body.begin(), item.body.end());
        auto* fx = AuNew<CAuFxBase>(g_DefaultPoolId, id);
        if (fx == nullptr) return nullptr;
        fx->AddRef();
        g_pIndex->Insert(fx);
        m_effects.push_back(fx);
        if (fx->ReadEffect(body.data(), static_cast<uint32_t>(body.size())) != AU_Success) {
            return nullptr;
        }
        return fx;
    }

    static uint32_t UsedBytes(AuMemPoolId pool) {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
        return info.usedBytes;
    }

private:
    std::vector<CAuFxBase*> m_effects;
};

}  // namespace fv_test_plugins
