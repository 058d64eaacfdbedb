// The Flash value wrappers from Lua: types and values, members, Invoke's
// arguments and its refused counts, matrices, display info, the data
// stream's GetObject with given and forged handles, and the release of a
// movie's values before its wrappers are collected.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <string>

#include "engine/main/system/KyMain.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxValueHandles.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr const char* kMovieScript = R"LUA(
_root.target = {}
function _root.target.record(self, a, b) _root.seen = tostring(a) .. "," .. tostring(b) end
_root.target.name = "box"
_root.self = _root  -- the root as a variable: a display object for the tests
)LUA";

constexpr uint32_t kOwner = 77;

class GFxValues_ : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        folder = std::filesystem::path(testing::TempDir()) /
                 ("gfxval_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        uikit::Ptr<uikit::D3D9Renderer> kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        manager = KyGFxManager::Create(nullptr, folder.string().c_str(), false, kit.Get(), nullptr, nullptr);
        ASSERT_TRUE(manager);
        moviegen::MovieDescription description;
        std::string reason;
        const std::string path = (folder / "values.swf").string();
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, description, kMovieScript, &reason)) << reason;
        movie = manager->AddOverlayMovie(path.c_str(), true, true);
        ASSERT_TRUE(movie);
        manager->Advance(0);
        L = tun::CreateLuaState();
        ASSERT_NE(L, nullptr);
        tun::OpenDataStreamModule(L);
        registry.AddOwner(kOwner);
        OpenGFxValueModule(L, &registry);
        uikit::Value target;
        ASSERT_TRUE(movie->GetView()->GetVariable(&target, "_root.target"));
        PushGFxValue(L, target, kOwner);
        lua_setglobal(L, "target");
    }
    void TearDown() override {
        if (L != nullptr) lua_close(L);
        registry.ReleaseAll();
        movie = nullptr;
        manager = nullptr;
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
    }
    // The chunk's result as text, or "error: <message>".
    std::string Run(const std::string& chunk) {
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            std::string message = std::string("error: ") + (lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?");
            lua_pop(L, 1);
            return message;
        }
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return text;
    }
    std::string Seen() {
        uikit::Value seen;
        movie->GetView()->GetVariable(&seen, "_root.seen");
        return seen.GetText();
    }

    std::filesystem::path folder;
    KyPointer<KyGFxManager> manager;
    KyPointer<KyGFxMovie> movie;
    GFxValueRegistry registry;
    lua_State* L = nullptr;
};

TEST_F(GFxValues_, TypesAndValues) {
    EXPECT_EQ(Run("return target:GetType()"), "Object");
    EXPECT_EQ(Run("return target:GetMember('name'):GetValue()"), "box");
    EXPECT_EQ(Run("return target:GetMember('missing'):GetType()"), "Null");
    const std::string undefinedValue = Run("return target:GetMember('missing'):GetValue()");
    EXPECT_EQ(undefinedValue.rfind("error: ", 0), 0u);
    EXPECT_NE(undefinedValue.find(": Unknown Type of GFxValue! Unrecoverable error"), std::string::npos)
        << undefinedValue;
}

TEST_F(GFxValues_, GetElementWrapsEachElementAndNothingOutsideTheArray) {
    uikit::Value target;
    uikit::Value list;
    uikit::Value inner;
    ASSERT_TRUE(movie->GetView()->GetVariable(&target, "_root.target"));
    movie->GetView()->CreateObject(&inner, nullptr, nullptr, 0);
    ASSERT_TRUE(inner.SetMember("name", uikit::Value("inner")));
    movie->GetView()->CreateArray(&list);
    ASSERT_TRUE(list.SetArraySize(3));
    ASSERT_TRUE(list.SetElement(0, uikit::Value("first")));
    ASSERT_TRUE(list.SetElement(1, uikit::Value(7.0)));
    ASSERT_TRUE(list.SetElement(2, inner));
    ASSERT_TRUE(target.SetMember("list", list));
    EXPECT_EQ(Run("return target:GetMember('list'):GetElement(0):GetValue()"), "first");
    EXPECT_EQ(Run("return target:GetMember('list'):GetElement(1):GetValue()"), "7.0");
    // An object element is a wrapper of its own, listed under the owner.
    EXPECT_EQ(Run("return target:GetMember('list'):GetElement(2):GetMember('name'):GetValue()"), "inner");
    const std::string nothing = Run("return target:GetMember('missing'):GetType()");
    for (const char* index : {"3", "-1", "0/0", "1e12"}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Run(std::string("return target:GetMember('list'):GetElement(") + index + "):GetType()"), nothing);
    }
}

TEST_F(GFxValues_, SetMemberTakesPrimitivesAndWrappersButNotTables) {
    EXPECT_EQ(Run("target:SetMember('t', {1}) return target:GetMember('t'):GetType()"), "Null");
    EXPECT_EQ(Run("target:SetMember('n', 5) return target:GetMember('n'):GetValue()"), "5.0");
    EXPECT_EQ(Run("target:SetMember('self', target) return target:GetMember('self'):GetMember('name'):GetValue()"),
              "box");
}

TEST_F(GFxValues_, InvokeFillsItsArgumentsByCountAndRefusesBadCounts) {
    Run("target:Invoke(2, 'record', {1, 'a'})");
    EXPECT_EQ(Seen(), "1,a");
    Run("target:Invoke(2, 'record', {1})");
    EXPECT_EQ(Seen(), "1,nil");
    for (const char* count : {"-1", "0/0", "257"}) {
        SCOPED_TRACE(count);
        const std::string answer = Run(std::string("return target:Invoke(") + count + ", 'record', {})");
        // The count is the first argument after the object (a method call).
        EXPECT_NE(answer.find("bad argument #1 to 'Invoke' (an argument count from 0 to 256)"), std::string::npos)
            << answer;
    }
}

TEST_F(GFxValues_, EveryMethodChecksItsObject) {
    for (const char* call : {"target.GetType({})", "target.GetMember(5, 'x')", "target.SetMember({}, 'x', 1)",
                             "target.Invoke('x', 1, 'f', {})"}) {
        SCOPED_TRACE(call);
        const std::string answer = Run(std::string("return ") + call);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
        EXPECT_NE(answer.find("error: "), std::string::npos);
    }
}

TEST_F(GFxValues_, MatricesRefuseWhatIsNotANumber) {
    const std::string bad3d = Run("local m = {} for i = 1, 16 do m[i] = 1 end m[7] = 'x' target:SetDisplayMatrix3D(m)");
    EXPECT_NE(bad3d.find("Number expected in                     3D matrix"), std::string::npos) << bad3d;
    EXPECT_NE(bad3d.find("Check matrix format in SetDisplayMatrix3D"), std::string::npos) << bad3d;
    const std::string badMul = Run("local m = target:GetDisplayMatrix3D() local n = {} return m:Mul(n)");
    EXPECT_NE(badMul.find("Number expected in \t\t\t\t\t\t\t\t\t3D matrix"), std::string::npos) << badMul;
    // b x a: a translation after a scale.
    EXPECT_EQ(Run("local a = target:GetDisplayMatrix3D() a[1] = 2 "
                  "local b = target:GetDisplayMatrix3D() b[4] = 3 "
                  "local p = a:Mul(b) return p[1] .. ' ' .. p[4]"),
              "2.0 3.0");
}

TEST_F(GFxValues_, SetDisplayInfoStopsAtTheFirstMissingFieldWithItsValue) {
    EXPECT_EQ(Run("local ok, e = pcall(target.SetDisplayInfo, target, {x = 1, y = 2, rotation = 0, xscale = 100, "
                  "yscale = 100, alpha = 50, visible = true, z = 0, xrotation = 0, yrotation = 0}) "
                  "return tostring(ok) .. ' ' .. tostring(e)"),
              "false nil");
}

TEST_F(GFxValues_, GetObjectResolvesAGivenHandleAndForgedOnesGiveNil) {
    uikit::Value target;
    ASSERT_TRUE(movie->GetView()->GetVariable(&target, "_root.target"));
    const uint64_t handle = GFxValueHandles::Register(target, kOwner);
    tov::DataStreamPtr stream(new tov::DataStream(64));
    stream->WriteUInt64(handle);
    stream->WriteUInt64(handle + 12345);
    stream->Seek(0);
    tun::PushDataStream(L, stream);
    lua_setglobal(L, "args");
    EXPECT_EQ(Run("return args:GetObject():GetMember('name'):GetValue()"), "box");
    EXPECT_EQ(Run("return tostring(args:GetObject())"), "nil");
    GFxValueHandles::Unregister(handle);
    tun::PushDataStream(L, nullptr);
    lua_setglobal(L, "empty");
    EXPECT_NE(Run("return empty:GetObject()").find("Get from NULL DataSream"), std::string::npos);
}

// The methods know their own objects by the metatable: another userdata, a
// table or a number as the object is the checked type's argument error.
TEST_F(GFxValues_, MethodsRefuseObjectsThatAreNoWrappers) {
    tov::DataStreamPtr stream(new tov::DataStream(16));
    tun::PushDataStream(L, stream);
    lua_setglobal(L, "stream");
    for (const char* chunk : {"return target.GetMember(stream, 'name')", "return target.GetMember({}, 'name')",
                              "return target.GetType(5)", "return target.GetElement(stream, 1)"}) {
        SCOPED_TRACE(chunk);
        const std::string answer = Run(chunk);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
        EXPECT_NE(answer.find("Corvanta.Lua.GFxValue expected"), std::string::npos) << answer;
    }
    // A light userdata is no wrapper, even when its type was given the
    // wrappers' metatable.
    lua_pushlightuserdata(L, &stream);
    luaL_getmetatable(L, kGFxValueMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "light");
    for (const char* chunk : {"return target.GetMember(light, 'name')", "return target.GetElement(light, 1)"}) {
        SCOPED_TRACE(chunk);
        const std::string answer = Run(chunk);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
        EXPECT_NE(answer.find("Corvanta.Lua.GFxValue expected"), std::string::npos) << answer;
    }
    // Nor is it a wrapper's value to set.
    EXPECT_EQ(Run("target:SetMember('light', light) return target:GetMember('light'):GetType()"),
              Run("return target:GetMember('missing'):GetType()"));
    lua_pushlightuserdata(L, nullptr);
    lua_pushnil(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    // `target`, made outside the methods, is one of theirs, and so is what
    // they make.
    EXPECT_EQ(Run("return target:GetMember('name'):GetType()"), "String");
    EXPECT_EQ(Run("local m = target:GetMember('name') return m.GetType(m)"), "String");
}

TEST_F(GFxValues_, AWrapperCollectedAfterItsMovieWentReleasesNothing) {
    Run("kept = target:GetMember('record') other = target:GetMember('record')");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 3u);  // target and the two
    const uint32_t before = movie->GetView()->GetLiveObjectCount();
    registry.ReleaseOwner(kOwner);
    EXPECT_FALSE(registry.HasOwner(kOwner));
    Run("kept = nil other = nil target = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(movie->GetView()->GetLiveObjectCount(), before);
    EXPECT_EQ(Run("return 1"), "1");
}

// Wrappers of plain values (numbers, booleans, short strings) are neither
// listed nor finalized; they must still be distinct wrappers of the one
// metatable, go undefined with their owner, and leave the finalizer in
// place for the wrappers made after them.
TEST_F(GFxValues_, PlainWrappersAreDistinctUnlistedAndGoWithTheirOwner) {
    EXPECT_EQ(Run("a = target:GetMember('name') b = target:GetMember('name') return rawequal(a, b)"), "false");
    EXPECT_EQ(Run("return getmetatable(a) == getmetatable(target) and type(getmetatable(a).__gc)"), "function");
    EXPECT_EQ(Run("return a:GetValue() .. b:GetType()"), "boxString");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 1u);  // target only

    // One made after a plain one is still finalized: it leaves the list
    // when collected.
    Run("r = target:GetMember('record') n = target:GetMember('name')");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 2u);
    Run("r = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 1u);

    // A string too long to live inside its string object is listed.
    Run("target:SetMember('long', string.rep('x', 40)) l = target:GetMember('long')");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 2u);
    EXPECT_EQ(Run("return #l:GetValue()"), "40");

    // Its owner goes and a movie of the same key comes: the plain ones made
    // before are undefined, as the listed ones are, also as arguments.
    registry.ReleaseOwner(kOwner);
    registry.AddOwner(kOwner);
    EXPECT_EQ(Run("return a:GetType() .. b:GetType() .. l:GetType()"), "NullNullNull");
    EXPECT_EQ(Run("return n:GetType()"), "Null");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 0u);
}

TEST_F(GFxValues_, AFinalizerCalledByAScriptLeavesAnEmptyWrapper) {
    // The finalizer is reachable through the methods' table: a script that
    // calls it must not destroy the value twice or use a destroyed one.
    Run("r = target:GetMember('record')");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 2u);
    EXPECT_EQ(Run("r.__gc(r) r.__gc(r) return r:GetType()"), "Null");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 1u);
    Run("r = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(registry.GetLiveCount(kOwner), 1u);
}

TEST_F(GFxValues_, APlainWrapperOfAnUnregisteredOwnerKeepsItsValue) {
    uikit::Value target;
    ASSERT_TRUE(movie->GetView()->GetVariable(&target, "_root.target"));
    PushGFxValue(L, target, kOwner + 1);  // never registered
    lua_setglobal(L, "stray");
    Run("s = stray:GetMember('name')");
    registry.ReleaseOwner(kOwner);
    registry.ReleaseOwner(kOwner + 1);
    EXPECT_EQ(Run("return s:GetValue()"), "box");
    EXPECT_EQ(Run("return stray:GetMember('name'):GetValue()"), "box");
}

TEST_F(GFxValues_, APlainWrapperAsAnArgumentIsReadAfterItsOwnerWent) {
    Run("n = target:GetMember('name')");
    uikit::Value other;
    ASSERT_TRUE(movie->GetView()->GetVariable(&other, "_root.target"));
    PushGFxValue(L, other, kOwner + 2);
    lua_setglobal(L, "elsewhere");
    registry.AddOwner(kOwner + 2);
    registry.ReleaseOwner(kOwner);
    // n's owner went: it is undefined, and an undefined argument sets nothing.
    Run("elsewhere:SetMember('copied', n)");
    EXPECT_EQ(Run("return elsewhere:GetMember('copied'):GetType()"), "Null");
}

}  // namespace

TEST_F(GFxValues_, SetDisplayMatrixTakesTheTranslationFromElementsFiveAndSix) {
    uikit::Value root;
    ASSERT_TRUE(movie->GetView()->GetVariable(&root, "_root.self"));
    ASSERT_TRUE(root.IsDisplayObject());
    PushGFxValue(L, root, kOwner);
    lua_setglobal(L, "root");
    struct Case {
        const char* table;
        float row0[3];
        float row1[3];
    };
    // Each case after a matrix with a translation, so a missing one shows.
    const Case cases[] = {
        {"{1, 0, 0, 1}", {1, 0, 0}, {0, 1, 0}},
        {"{2, 0.5, -0.5, 3, 10, 20}", {2, 0.5f, 10}, {-0.5f, 3, 20}},
        {"{2, 'x', 0, 3, 4, true}", {2, 0, 4}, {0, 3, 0}},
        {"{}", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(Run("root:SetDisplayMatrix({9, 9, 9, 9, 5, 7}) root:SetDisplayMatrix(" + std::string(c.table) +
                      ") return 'ok'"),
                  "ok");
        uikit::Matrix2D matrix;
        ASSERT_TRUE(root.GetDisplayMatrix(&matrix));
        for (int col = 0; col < 3; ++col) {
            EXPECT_FLOAT_EQ(matrix.m[0][col], c.row0[col]) << "row 0 column " << col;
            EXPECT_FLOAT_EQ(matrix.m[1][col], c.row1[col]) << "row 1 column " << col;
        }
    }
}

TEST(GFxValueRegistryList, WrappersLeaveFromAnyPlaceAndTheOwnersReleaseReachesOnlyTheListed) {
    GFxValueRegistry registry;
    registry.AddOwner(3);
    GFxValueWrapper wrappers[4];
    for (int i = 0; i < 4; ++i) {
        wrappers[i].value = uikit::Value(static_cast<double>(i));
        wrappers[i].owner = i < 3 ? 3 : 9;  // the last one's owner is not registered
        registry.Link(&wrappers[i]);
    }
    EXPECT_EQ(registry.GetLiveCount(3), 3u);
    EXPECT_FALSE(wrappers[3].listed);
    registry.Link(&wrappers[0]);  // twice: listed once
    EXPECT_EQ(registry.GetLiveCount(3), 3u);
    // The middle one, the newest and an unlisted one leave.
    EXPECT_TRUE(registry.Unlink(&wrappers[1]));
    EXPECT_FALSE(registry.Unlink(&wrappers[1]));
    EXPECT_TRUE(registry.Unlink(&wrappers[2]));
    EXPECT_FALSE(registry.Unlink(&wrappers[3]));
    EXPECT_EQ(registry.GetLiveCount(3), 1u);
    registry.ReleaseOwner(3);
    EXPECT_TRUE(wrappers[0].value.IsUndefined());
    EXPECT_DOUBLE_EQ(wrappers[1].value.GetNumber(), 1.0);
    EXPECT_DOUBLE_EQ(wrappers[2].value.GetNumber(), 2.0);
    EXPECT_DOUBLE_EQ(wrappers[3].value.GetNumber(), 3.0);
    // A wrapper collected after its owner went releases nothing.
    EXPECT_FALSE(registry.Unlink(&wrappers[0]));
    EXPECT_EQ(registry.GetLiveCount(3), 0u);
}
