// The DataStream script module: byte layouts shared with native code, reads
// past the end, read-only streams, nested streams and the error texts.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tov/Streams/DataStream.h"
#include "tov/Streams/StreamInfo.h"

namespace {

using luatest::ErrorOf;
using luatest::Eval;

// Works on a bare Lua state with just this module opened, without a world or a scheduler. The
// state is made anew for each test, so globals do not carry over.
class DataStreamModuleTest : public testing::Test {
protected:
    void SetUp() override {
        state = tun::CreateLuaState();
        ASSERT_NE(state, nullptr);
        tun::OpenDataStreamModule(state);
    }
    void TearDown() override { lua_close(state); }

    // The native stream of a global holding a data-stream userdata.
    tov::DataStream* Native(const char* global) {
        lua_getglobal(state, global);
        tov::DataStream** slot = tun::TestDataStream(state, -1);
        // Popping is harmless to the slot because the global still refers to the userdata.
        lua_pop(state, 1);
        return slot != nullptr ? *slot : nullptr;
    }
    // Shows the whole buffer from its start as hex, wherever the read position is. A missing
    // stream gives an empty text.
    std::string Bytes(const char* global) {
        tov::DataStream* stream = Native(global);
        std::string hex;
        for (uint32_t i = 0; stream != nullptr && i < stream->GetSize(); ++i) {
            // Room for two hex digits and the closing zero.
            char byte[4];
            std::snprintf(byte, sizeof(byte), "%02X", stream->GetBuffer()[i]);
            hex += byte;
        }
        return hex;
    }

    lua_State* state = nullptr;
};

struct LayoutCase {
    const char* puts;   // statements on the stream s
    const char* bytes;  // what the stream then holds
};

TEST_F(DataStreamModuleTest, PutsWriteTheNativeLayout) {
    // Values are cut to their width and written low byte first: 300 is 12C hex, so one byte keeps
    // 2C. A string is a four-byte count and then its characters without a closing zero, so 'abc'
    // takes seven bytes and nil only a count of 0. A Point3 table that is too short is filled up
    // with 0.
    const LayoutCase cases[] = {
        {"s:PutUInt8(300)", "2C"},
        {"s:PutSInt8(-1)", "FF"},
        {"s:PutSInt16(-2)", "FEFF"},
        {"s:PutUInt32(1)", "01000000"},
        {"s:PutSInt64(-2)", "FEFFFFFFFFFFFFFF"},
        {"s:PutEntityID(0xF000000000000001)", "01000000000000F0"},
        {"s:PutUInt64(0xF000000000000001)", "01000000000000F0"},
        {"s:PutFloat32(1)", "0000803F"},
        {"s:PutFloat64(1)", "000000000000F03F"},
        {"s:PutBool(2) s:PutBool(false)", "0100"},
        {"s:PutString('abc')", "03000000616263"},
        {"s:PutString(nil)", "00000000"},
        {"s:PutPoint3({1, 2})", "0000803F0000004000000000"},
        // The id's bytes in memory order: the GUID text's first groups reversed.
        {"s:PutID128('{00112233-4455-6677-8899-AABBCCDDEEFF}')",
         "33221100554477668899AABBCCDDEEFF"},
    };
    for (const LayoutCase& row : cases) {
        SCOPED_TRACE(row.puts);
        // The stream is a global here, not a local, because Bytes looks it up by name after the
        // chunk has ended.
        ASSERT_EQ(Eval(state, std::string("s = DataStream.new() ") + row.puts + " return true"),
                  "true");
        EXPECT_EQ(Bytes("s"), row.bytes);
    }
}

TEST_F(DataStreamModuleTest, GetsReadBackWhatPutsWrote) {
    // Reset moves back to the start before reading; without it a read would begin at the end. A
    // read that asks for more than is left gives zero and takes nothing: with the single byte 7,
    // GetUInt32 answers 0 and GetUInt8 still finds the 7. A Point3 is read number by number, so
    // one stored float gives 1, 0, 0.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"s:PutSInt16(-2) s:Reset() return s:GetUInt16()", "65534"},
        {"s:PutUInt64(0xF000000000000001) s:Reset() return s:GetEntityID() == 0xF000000000000001",
         "true"},
        {"s:PutUInt64(-1) s:Reset() return s:GetUInt64()", "-1"},
        {"s:PutSInt8(-5) s:Reset() return s:GetSInt8()", "-5"},
        {"s:PutUInt32(4294967295) s:Reset() return s:GetUInt32()", "4294967295"},
        {"s:PutString('abc') s:Reset() return s:GetString() .. tostring(s:Eof())", "abctrue"},
        {"s:PutBool(true) s:Reset() return s:GetBool()", "true"},
        {"s:PutFloat64(0.1) s:Reset() return s:GetFloat64() == 0.1", "true"},
        {"s:PutMatrix3({{1,2,3},{4,5,6},{7,8,9}}) s:Reset() local m = s:GetMatrix3() "
         "return m[1][1] + m[2][2] + m[3][3]",
         "15.0"},
        {"s:PutColorA({1, 2, 3, 4}) s:Reset() local c = s:GetColorA() return #c .. c[4]", "44.0"},
        {"s:PutID128('00112233445566778899AABBCCDDEEFF') s:Reset() return s:GetID128()",
         "00112233445566778899AABBCCDDEEFF"},
        {"return s:GetSInt32() .. tostring(s:Eof())", "0true"},
        {"s:PutUInt8(7) s:Reset() return s:GetUInt32() .. ' ' .. s:GetUInt8()", "0 7"},
        {"s:PutFloat32(1) s:Reset() local p = s:GetPoint3() return p[1] .. p[2] .. p[3]",
         "1.00.00.0"},
        {"s:PutUInt32(10) s:PutUInt8(1) s:Reset() return '[' .. s:GetString() .. ']' .. "
         "tostring(s:Eof())",
         "[]false"},
        {"return s:GetID128()", "00000000000000000000000000000000"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        // Uses the module's second constructor name; the layout test above uses DataStream.new.
        EXPECT_EQ(Eval(state, std::string("local s = DataStream.DataStream() ") + row.code),
                  row.expected);
    }
}

TEST_F(DataStreamModuleTest, PutStreamNestsAndFreezesTheOtherStream) {
    // The nested stream is written as its byte count, 1, followed by its content, 09. From then on
    // b is read-only, so the later PutUInt8(1) is dropped without an error and b still holds one
    // byte.
    ASSERT_EQ(Eval(state,
                   "a = DataStream.new() b = DataStream.new() b:PutUInt8(9) "
                   "a:PutStream(b) b:PutUInt8(1) a:Reset() c = a:GetStream() "
                   "return c:GetUInt8() .. tostring(c:Eof())"),
              "9true");
    EXPECT_EQ(Bytes("b"), "09");
    EXPECT_EQ(Bytes("a"), "0100000009");
    EXPECT_TRUE(Native("b")->IsReadOnly());
    // A read-only stream takes nothing, not even a stream, and marks nothing.
    ASSERT_EQ(Eval(state, "d = DataStream.new() b:PutStream(d) return true"), "true");
    EXPECT_FALSE(Native("d")->IsReadOnly());
    EXPECT_EQ(Bytes("b"), "09");
    // A stream whose count announces more than there is gives an empty one.
    EXPECT_EQ(Eval(state,
                   "local s = DataStream.new() s:PutUInt32(5) s:PutUInt8(1) s:Reset() "
                   "local t = s:GetStream() return tostring(t:Eof())"),
              "true");
}

TEST_F(DataStreamModuleTest, StreamsCrossToNativeCodeInEitherByteOrder) {
    tov::DataStreamPtr swapped(new tov::DataStream());
    // With byte order 0 the high byte comes first, so 1 is stored as 00 01 where a new stream
    // would hold 01 00. The script reads 1 either way, since reading follows the stream's own
    // setting.
    swapped->GetStreamInfo()->SetByteOrder(0);
    tun::PushDataStream(state, swapped);
    lua_setglobal(state, "s");
    ASSERT_EQ(Eval(state, "s:PutUInt16(1) s:PutUInt8(2) s:Reset() return s:GetUInt16()"), "1");
    EXPECT_EQ(Bytes("s"), "000102");
    // One reference belongs to this test and one to the userdata: the script works on this very
    // stream, not on a copy.
    EXPECT_EQ(swapped->GetRefCount(), 2);
    // Once the global is gone, a full collection finalizes the userdata, and that must give its
    // reference back.
    lua_pushnil(state);
    lua_setglobal(state, "s");
    lua_gc(state, LUA_GCCOLLECT, 0);
    EXPECT_EQ(swapped->GetRefCount(), 1);
}

// Behaviours called without arguments each get a stream of none: so many a
// frame must not each leave an object behind for the collector to finalize.
TEST_F(DataStreamModuleTest, StreamsOfNoneTakeNoHeapPerPush) {
    // The first push comes before the measurement, so anything set up only once is not counted.
    tun::PushDataStream(state, nullptr);
    lua_setglobal(state, "first");
    // With the collector stopped, garbage cannot be reclaimed and would show in the count. Even 16
    // bytes per push would add about 156 kilobytes over the loop, far above the limit of 2.
    lua_gc(state, LUA_GCSTOP, 0);
    const int before = lua_gc(state, LUA_GCCOUNT, 0);
    for (int i = 0; i < 10000; ++i) {
        tun::PushDataStream(state, nullptr);
        // What is pushed for no stream still passes as a data-stream userdata; only the pointer in
        // its slot is null.
        ASSERT_NE(tun::TestDataStream(state, -1), nullptr);
        EXPECT_EQ(*tun::TestDataStream(state, -1), nullptr);
        lua_pop(state, 1);
    }
    EXPECT_LT(lua_gc(state, LUA_GCCOUNT, 0) - before, 2) << "kilobytes";
    lua_gc(state, LUA_GCRESTART, 0);
    tun::PushDataStream(state, nullptr);
    lua_setglobal(state, "second");
    EXPECT_EQ(ErrorOf(state, "second:PutUInt8(1)"), "Put to NULL DataSream");
    // Running the finalizer by hand on one empty stream must leave a later one usable. Reset and
    // Eof accept a stream of none, while a put raises an error.
    EXPECT_EQ(Eval(state, "first.__gc(first) second:Reset() return tostring(second:Eof())"), "true");
}

TEST_F(DataStreamModuleTest, MissingAndWrongStreamsRaiseTheirTexts) {
    tun::PushDataStream(state, nullptr);
    lua_setglobal(state, "none");
    // A nil in place of the stream counts as a null stream, but a table fails the type check with
    // Lua's own argument error. PutBool refuses 0.5, though the layout test shows that it takes 2.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"DataStream.new().GetUInt8(nil)", "Get from NULL DataSream"},
        {"none:GetString()", "Get from NULL DataSream"},
        {"none:PutUInt8(1)", "Put to NULL DataSream"},
        {"DataStream.new():PutBool(0.5)",
         "Type error in bapiLua::LuaTraits<bool>::FromLuaObject (arg 2), expected 'tov::Bool' "
         "got 'number'"},
        {"DataStream.new():PutID128('xyz')", "Bad tov::ID128 format 'xyz'."},
        {"DataStream.new().PutUInt8({}, 1)",
         "test:1: bad argument #1 to 'PutUInt8' (Corvanta.Lua.DataStream expected, got table)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        // The texts are compared whole, character for character, so changing the wording in the
        // module breaks these rows.
        EXPECT_EQ(ErrorOf(state, row.code), row.expected);
    }
    // Searching backwards from position 0 tests for a prefix; the rest of this message is left
    // open.
    EXPECT_EQ(ErrorOf(state, "DataStream.new():PutStream(nil)").rfind("Put to NULL DataSream: ", 0),
              0u);
    EXPECT_EQ(Eval(state, "none:Reset() return tostring(none:Eof())"), "true");
    // Two new streams are separate objects, and an empty one is at its end from the start.
    EXPECT_EQ(Eval(state,
                   "local a, b = DataStream.new(), DataStream.new() "
                   "return tostring(a ~= b and a:Eof() and b:Eof())"),
              "true");
    // Eleven characters cover the name and the opening bracket; what follows is not compared.
    EXPECT_EQ(Eval(state, "return tostring(DataStream.new()):sub(1, 11)"), "DataStream(");
}

}  // namespace
