// Number values: one shared, immutable instance per distinct value while any
// holder keeps it alive.
#pragma once

#include <bit>
#include <cstddef>

#include "data/json/JSONKey.h"
#include "data/json/JSONValue.h"

class JSONTextReader;
class JSONTreeArena;

class JSONNumber final : public JSONValue {
public:
    // The shared number for the value (0.0 and -0.0 are one entry: the first
    // created, with its sign). NaN compares equal to nothing and is never
    // shared: each call gives a new instance.
    static JSONPtr<JSONNumber> Create(double value);
    // Create for `count` values under few holds of the number lock, their
    // table slots asked for ahead of their reads: a document of many
    // distinct numbers then waits for those lines together, not one after
    // another. Each out[i] carries one reference for the caller. The
    // numbers not yet shared are made in `arena` when one is given (a
    // parse's own chunks).
    static void CreateMany(const double* values, size_t count, JSONNumber** out,
                           JSONTreeArena* arena = nullptr);
    // CreateMany with out[i] carrying uses[i] references (at least one
    // each; one each when uses is null). The shared table places a value by
    // the high bits of ShareHash: values given in ascending order of it meet
    // the table's slots in the order of their addresses, so a large batch
    // reads the table as a stream instead of at random. True when every
    // value but a NaN came out as the table's shared number (false when the
    // table is not there or could not grow). hashTops, when given, holds
    // the high 32 bits of each value's ShareHash, so that none is hashed
    // again.
    static bool CreateCounted(const double* values, const uint32_t* uses, size_t count,
                              JSONNumber** out, JSONTreeArena* arena,
                              const uint32_t* hashTops = nullptr);
    static uint64_t ShareHash(double value) {
        // 0.0 and -0.0 are one entry.
        return JSONKey::MixHash(value == 0.0 ? 0 : std::bit_cast<uint64_t>(value));
    }
    // Release of one reference of each, the last references under one hold
    // of the lock.
    static void ReleaseMany(const JSONNumber* const* numbers, size_t count);
    // Release of counts[i] references of each numbers[i] (a tree freed
    // whole), the last references under one hold of the lock a batch at a
    // time.
    static void ReleaseCounted(const JSONNumber* const* numbers, const uint32_t* counts,
                               size_t count);
    // Within a JSONReleaseScope the release is gathered and made with others
    // through ReleaseMany by the time the outermost scope ends; outside one
    // it is made at once.
    static void DeferRelease(const JSONNumber* number);

    double GetValue() const { return m_value; }

    // Atomic: numbers are shared by trees on every thread.
    int32_t AddRef() const override;
    // `count` references at once: a parse counts the numbers it hands out
    // from its cache and adds them together (the parser's ParseInterning).
    void AddRefs(uint32_t count) const;
    int32_t Release() const override;
    int32_t GetType() const override { return kJSONTypeNumber; }
    JSONValuePtr Clone() const override;
    const JSONNumber* AsNumber() const override { return this; }
    JSONNumber* AsNumber() override { return this; }
    // Written as "%f" when that text reads back to the same value, otherwise in
    // the shortest form that does; a non-finite value is written as null.
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;

    static JSONPtr<JSONNumber> ParseText(const char** cursor);
    static JSONPtr<JSONNumber> ParseReader(JSONTextReader& reader);

    // Start-up and shutdown of the number table (JSONLibraryStartup/Shutdown).
    static void StartupTable();
    static void ShutdownTable();
    // Number of live shared numbers.
    static size_t GetTableCount();

private:
    friend class JSONTreeArena;
    explicit JSONNumber(double value) : JSONValue(kJSONTypeNumber), m_value(value) {}
    ~JSONNumber() override = default;

    const double m_value;
};

// A number as a 32-bit integer: truncated toward zero to 64 bits, of which the
// low 32 bits are kept. NaN and values outside the 64-bit range give the
// processor's "integer indefinite" 0x8000000000000000, whose low half is 0.
inline int32_t JSONTruncateToInt32(double value) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}
