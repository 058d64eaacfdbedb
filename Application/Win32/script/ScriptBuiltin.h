// The one mechanism behind every built-in of the game's script module: a
// family declares a table of rows (name, argument count range, argument kinds
// with the defaults of optional ones, result kind, body), and one trampoline
// turns a row into a Lua function. Bodies are plain C++ functions over a
// TQScriptCall, so they are tested without Lua.
//
// The road of a call: the trampoline checks the count, does the strict
// checks, reads every argument with the runtime's readers into the call's
// values (a refused value leaves the reader's message on the stack), runs the
// body and pushes its result. A refusal raises the message only after every
// native value of the call is gone: Lua errors unwind with longjmp and run no
// destructors.
//
// Main thread only (the Lua state's).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Strings/utf8string.h"

struct lua_State;

namespace tov {
class DataStream;
}

class TQScriptWorld;

// How an argument is read from Lua.
enum class TQArgKind : uint8_t {
    kBool,        // boolean, integral number (non-zero true), nil (false)
    kStrictBool,  // boolean only
    kStrictInt,   // number (numeric strings too) only; signed 32-bit
    kInt,         // number, numeric string, nil (0); signed 32-bit
    kUInt,        // as kInt; unsigned 32-bit
    kU16,         // as kInt; unsigned 16-bit, the low bits kept
    kU64,         // as kInt; unsigned 64-bit (ids)
    kEntity,      // as kU64
    kFloat,       // as kInt; 32-bit float, 0 when not finite
    kString,      // string or number; nil is the empty text
    kText,        // string or number; nil is a null pointer
    kStream,      // a DataStream userdata; nil is a null pointer
    kPoint2,      // a table of two numbers (each 0 when not finite)
    kPoint3,      // a table of three numbers
    kColor,       // a table of three numbers (red, green, blue)
};

enum class TQResultKind : uint8_t {
    kNone,
    kBool,
    kInteger,  // a 64-bit integer; 32-bit results are sign-extended first
    kNumber,   // a double; Float32 results widened
    kString,
    kPoint2,  // a new table {x, y}, no metatable
    kPoint3,  // a new table {x, y, z} with the global Point3 as metatable
};

// One argument of a row. An optional argument (at a position past the
// row's minimum count) keeps its default when the caller stops before it.
struct TQArgSpec {
    TQArgKind kind = TQArgKind::kInt;
    double defaultNumber = 0.0;         // numbers and booleans (non-zero true)
    const char* defaultText = nullptr;  // strings; null is the empty text
};

// The values of one call: argument i in args[i], the result in result. Only
// the fields of the value's kind are meaningful.
struct TQScriptValue {
    bool boolean = false;
    int64_t integer = 0;  // every integer kind, sign- or zero-extended
    double number = 0.0;  // floats
    tov::utf8string text;
    const char* rawText = nullptr;        // kText: valid for the call only
    tov::DataStream* stream = nullptr;    // kStream: not counted, the call's
    float vector[3] = {0.0f, 0.0f, 0.0f};  // Point2, Point3, Color
};

constexpr int kMaxBuiltinArgs = 9;

struct TQScriptCall {
    int count = 0;  // how many arguments the script passed
    TQScriptValue args[kMaxBuiltinArgs];
    TQScriptValue result;

    // Readers of an argument in its kind's native form.
    bool Bool(int i) const { return args[i].boolean; }
    int32_t Int(int i) const { return static_cast<int32_t>(args[i].integer); }
    uint32_t UInt(int i) const { return static_cast<uint32_t>(args[i].integer); }
    uint64_t U64(int i) const { return static_cast<uint64_t>(args[i].integer); }
    float Float(int i) const { return static_cast<float>(args[i].number); }
    const tov::utf8string& Text(int i) const { return args[i].text; }

    // Result writers.
    void ReturnBool(bool value) { result.boolean = value; }
    void ReturnInteger(int64_t value) { result.integer = value; }
    void ReturnNumber(double value) { result.number = value; }
    void ReturnString(const tov::utf8string& value) { result.text = value; }
    void ReturnVector(float x, float y, float z = 0.0f) {
        result.vector[0] = x;
        result.vector[1] = y;
        result.vector[2] = z;
    }
};

using TQBuiltinBody = void (*)(TQScriptWorld& world, TQScriptCall& call);

// One row of a family's table.
struct TQBuiltinSpec {
    const char* name;  // the key in TourStage; error texts qualify it
    int8_t minArgs;
    int8_t maxArgs;
    TQArgSpec args[kMaxBuiltinArgs];
    TQResultKind result;
    TQBuiltinBody body;
};

// A family's rows.
struct TQBuiltinFamily {
    const TQBuiltinSpec* rows;
    size_t count;
};

// The prefix that qualifies a built-in's name in its error texts.
constexpr const char* kBuiltinQualifier = "TourStageBuiltins::";

// Fills the call's defaults for the positions the script left out; what a
// body test does to call a body as the trampoline would.
void TQApplyBuiltinDefaults(const TQBuiltinSpec& spec, TQScriptCall& call);

// Pushes the row as a Lua function (a closure over the row, which must live
// as long as the state).
void TQPushBuiltin(lua_State* state, const TQBuiltinSpec& spec);

// Short names for the family tables' rows.
namespace TQArg {
inline constexpr TQArgSpec Bool{TQArgKind::kBool};
inline constexpr TQArgSpec StrictBool{TQArgKind::kStrictBool};
inline constexpr TQArgSpec StrictInt{TQArgKind::kStrictInt};
inline constexpr TQArgSpec Int{TQArgKind::kInt};
inline constexpr TQArgSpec UInt{TQArgKind::kUInt};
inline constexpr TQArgSpec U16{TQArgKind::kU16};
inline constexpr TQArgSpec U64{TQArgKind::kU64};
inline constexpr TQArgSpec Entity{TQArgKind::kEntity};
inline constexpr TQArgSpec Float{TQArgKind::kFloat};
inline constexpr TQArgSpec String{TQArgKind::kString};
inline constexpr TQArgSpec Text{TQArgKind::kText};
inline constexpr TQArgSpec Stream{TQArgKind::kStream};
inline constexpr TQArgSpec Point2{TQArgKind::kPoint2};
inline constexpr TQArgSpec Point3{TQArgKind::kPoint3};
inline constexpr TQArgSpec Color{TQArgKind::kColor};
// An optional argument with its default.
constexpr TQArgSpec Optional(TQArgKind kind, double number, const char* text = nullptr) {
    return TQArgSpec{kind, number, text};
}
}  // namespace TQArg

namespace TQResult {
inline constexpr TQResultKind None = TQResultKind::kNone;
inline constexpr TQResultKind Bool = TQResultKind::kBool;
inline constexpr TQResultKind Integer = TQResultKind::kInteger;
inline constexpr TQResultKind Number = TQResultKind::kNumber;
inline constexpr TQResultKind String = TQResultKind::kString;
inline constexpr TQResultKind Point2 = TQResultKind::kPoint2;
inline constexpr TQResultKind Point3 = TQResultKind::kPoint3;
}  // namespace TQResult
