// Version-49 vocal records widened to the version-51 layout the reader
// builds its vocals from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/play/ChartFileFormat.h"

namespace {

// Builds narrow vocal records, widens a list of them and compares the result field by field, down
// to the bits of the floats and the unused bytes of the text. Records start filled with 0xEE, so a
// field left unset is noticed, and then get a zeroed lyric with the given bytes copied in. The
// byte count must not exceed the lyric field; filling it completely leaves no terminator, which is
// the case the widening has to cut short.
TQChartVocalRecord49 Narrow(float time, int32_t note, float length, const char* text,
                            size_t bytes) {
    TQChartVocalRecord49 record;
    std::memset(&record, 0xEE, sizeof(record));  // no stray zeros to hide a missed copy
    record.time = time;
    record.note = note;
    record.length = length;
    std::memset(record.lyric, 0, sizeof(record.lyric));
    std::memcpy(record.lyric, text, bytes);
    return record;
}

TEST(VocalWidening, AnEmptyListStaysEmpty) {
    TQArray<TQChartVocalRecord49> source;
    TQArray<TQChartVocalRecord51> wide;
    TQWidenVocalRecords(source, wide);
    EXPECT_TRUE(wide.empty());
}

TEST(VocalWidening, RecordsKeepTheirValuesAndTextsEndWithinTheNarrowField) {
    // Widening has to make room for a terminator within these 32 bytes, so 31 letters remain.
    const std::string full(32, 'x');  // all 32 bytes, no terminator
    struct Case {
        const char* name;
        TQChartVocalRecord49 record;
        std::string text;
    };
    // The values are ones a loose copy or comparison would blur: -0.0 equals 0.0 under ==, and the
    // float next to 3.0 differs in its last bit. "Hey" is copied with 4 bytes to include its
    // terminator.
    const Case cases[] = {
        {"short text", Narrow(1.25f, 64, 0.5f, "Hey", 4), "Hey"},
        {"full field", Narrow(-0.0f, -7, 1e-30f, full.data(), 32), full.substr(0, 31)},
        {"negative note", Narrow(std::nextafter(3.0f, 4.0f), -2147483647 - 1, 7.0f, "", 0), ""},
    };
    TQArray<TQChartVocalRecord49> source;
    for (const Case& c : cases) source.push_back(c.record);
    const TQArray<TQChartVocalRecord49> before = source;
    TQArray<TQChartVocalRecord51> wide;
    TQWidenVocalRecords(source, wide);
    ASSERT_EQ(wide.size(), source.size());
    // The 3 is the number of rows in cases and has to grow with the table.
    EXPECT_EQ(std::memcmp(before.data(), source.data(), sizeof(TQChartVocalRecord49) * 3), 0)
        << "the source is left as it was";
    for (size_t i = 0; i < wide.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(std::memcmp(&wide[i].time, &cases[i].record.time, 4), 0);
        EXPECT_EQ(wide[i].note, cases[i].record.note);
        EXPECT_EQ(std::memcmp(&wide[i].length, &cases[i].record.length, 4), 0);
        EXPECT_EQ(std::string(wide[i].lyric), cases[i].text);
        // Starts at the terminator itself: byte 3 for "Hey", byte 31 for the full field. Leftover
        // bytes after the text would not show in the string comparison above.
        for (size_t b = cases[i].text.size(); b < sizeof(wide[i].lyric); ++b)
            EXPECT_EQ(wide[i].lyric[b], 0) << "byte " << b;
    }
}

}  // namespace
