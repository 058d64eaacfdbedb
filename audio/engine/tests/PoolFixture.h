// A memory manager with the engine's default pool, for tests of the parts
// that allocate there without a running engine.
#pragma once

#include <gtest/gtest.h>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

class DefaultPoolTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
    }
    void TearDown() override {
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
    }
    uint32_t UsedBytes() const {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
        return info.usedBytes;
    }
};
