// A state's small-block pool: a freed block goes back only to a request of
// its own size class, a resize within the class keeps the block and one
// across classes keeps the contents, the kept bytes stay within the budget,
// and the pool goes with its last block (a leak would show in the sanitized
// run). A state over the pool runs scripts and closes.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <vector>

#include "runtime/tun/Lua/LuaBlockPool.h"
#include "runtime/tun/Lua/LuaCompat.h"

namespace {

using tun::LuaBlockPool;

void* New(LuaBlockPool* pool, size_t size) { return LuaBlockPool::Allocate(pool, nullptr, LUA_TSTRING, size); }
void Free(LuaBlockPool* pool, void* block, size_t size) { LuaBlockPool::Allocate(pool, block, size, 0); }

TEST(LuaBlockPool, AFreedBlockComesBackOnlyForItsOwnClass) {
    auto* pool = new LuaBlockPool();
    void* anchor = New(pool, 1000);  // the "state": keeps the pool alive
    void* block = New(pool, 40);
    Free(pool, block, 40);
    EXPECT_EQ(pool->GetKeptBytes(), 48u);
    struct Case {
        size_t size;
        bool same;
    };
    // 40 is in the class of 33..48 bytes.
    const Case cases[] = {{32, false}, {49, false}, {300, false}, {33, true}};
    std::vector<std::pair<void*, size_t>> taken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* next = New(pool, c.size);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next == block, c.same);
        std::memset(next, 0x5A, c.size);  // the whole request is usable
        taken.emplace_back(next, c.size);
    }
    EXPECT_EQ(pool->GetKeptBytes(), 0u);
    EXPECT_EQ(pool->GetLiveCount(), 5u);
    for (const auto& [pointer, size] : taken) Free(pool, pointer, size);
    Free(pool, anchor, 1000);  // the last block: the pool is gone
}

TEST(LuaBlockPool, ResizesKeepTheBlockInItsClassAndTheContentsAcross) {
    auto* pool = new LuaBlockPool();
    void* anchor = New(pool, 1000);
    auto* block = static_cast<char*>(New(pool, 20));
    std::memcpy(block, "abcdefghijklmnopqrs", 20);
    EXPECT_EQ(LuaBlockPool::Allocate(pool, block, 20, 30), block);  // 17..32
    auto* larger = static_cast<char*>(LuaBlockPool::Allocate(pool, block, 30, 200));
    ASSERT_NE(larger, nullptr);
    EXPECT_STREQ(larger, "abcdefghijklmnopqrs");
    auto* huge = static_cast<char*>(LuaBlockPool::Allocate(pool, larger, 200, 5000));
    ASSERT_NE(huge, nullptr);
    EXPECT_STREQ(huge, "abcdefghijklmnopqrs");
    auto* back = static_cast<char*>(LuaBlockPool::Allocate(pool, huge, 5000, 10));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, "abcdefghij", 10), 0);
    EXPECT_EQ(pool->GetLiveCount(), 2u);  // resizes are no new blocks
    Free(pool, back, 10);
    Free(pool, anchor, 1000);
}

TEST(LuaBlockPool, KeepsNoMoreThanItsBudget) {
    auto* pool = new LuaBlockPool();
    void* anchor = New(pool, 1000);
    const size_t count = LuaBlockPool::kKeptBudget / LuaBlockPool::kLargestSmall + 10;
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) blocks.push_back(New(pool, LuaBlockPool::kLargestSmall));
    for (void* block : blocks) Free(pool, block, LuaBlockPool::kLargestSmall);
    EXPECT_EQ(pool->GetKeptBytes(), LuaBlockPool::kKeptBudget);
    Free(pool, anchor, 1000);
}

TEST(LuaBlockPool, AStateOverThePoolRunsAndCloses) {
    lua_State* state = tun::CreateLuaState();
    ASSERT_NE(state, nullptr);
    void* data = nullptr;
    ASSERT_EQ(lua_getallocf(state, &data), &LuaBlockPool::Allocate);
    const char* chunk =
        "local t = {} for i = 1, 20000 do t[i] = tostring(i) .. string.rep('x', i % 300) end "
        "for i = 1, 20000, 2 do t[i] = nil end collectgarbage() "
        "local n = 0 for i = 2, 20000, 2 do if #t[i] == #tostring(i) + i % 300 then n = n + 1 end end return n";
    ASSERT_EQ(luaL_dostring(state, chunk), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_tointeger(state, -1), 10000);
    EXPECT_GT(static_cast<LuaBlockPool*>(data)->GetLiveCount(), 1u);
    lua_close(state);  // gives the pool back with the state's last block
}

}  // namespace
