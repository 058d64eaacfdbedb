// Sequence data: clip time, text-key queries and morph-key sync, evaluator
// order, the file forms old and new, clones; text keys and the string
// palette on their own.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstColorEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

// Link and string-index fields start at 0, so zero is a real reference and a field that refers to
// nothing holds all bits set instead.
constexpr uint32_t kNoLink = 0xFFFFFFFF;

// The engine started: interned texts need their table.
class SequenceDataTest : public AnimationTest {};

// The keys keep the order given, unsorted, which the lookup tests depend on. The local list is
// gone once this returns, so callers rely on the object holding keys of its own. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
KyPointer<KyTextKeyExtraData> Keys(std::initializer_list<std::pair<float, const char*>> keys) {
    std::vector<KyTextKey> list;
    for (const auto& [time, text] : keys) list.push_back({time, KyFixedString(text)});
    KyPointer<KyTextKeyExtraData> data = new KyTextKeyExtraData();
    EXPECT_TRUE(data->SetKeys(list.data(), static_cast<uint32_t>(list.size())));
    return data;
}

// Null keys give a clip without text keys. A caller may pass the result of Keys directly: that
// temporary pointer lives until the end of the calling expression, by which time the clip holds
// its own reference.
KyPointer<KySequenceData> Clip(const char* name, float duration, uint32_t cycle, KyTextKeyExtraData* keys) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(name));
    EXPECT_TRUE(data->SetDuration(duration));
    data->SetCycleType(cycle);
    data->SetTextKeys(keys);
    return data;
}

std::string VersionLine(uint32_t version) {
    return "Kestrion File Format, Version " + std::to_string(version >> 24) + "." +
           std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

// The result is not loadable yet. The caller still has to set the object records, and the strings
// if a record refers to them by index. Class 0 is the given class and the single top object is
// object 0, so the first record must be the object under test.
kyf::FileBytes OneObjectFile(uint32_t version, const char* className) {
    kyf::FileBytes file;
    file.version = version;
    file.line = VersionLine(version);
    file.classes = {className};
    file.topObjects = {0};
    return file;
}

// Time is multiplied by the frequency first, and the product is then fitted to the duration. A
// loop brings it into the clip by whole durations; the other two cycle types hold it at the nearer
// end.
TEST_F(SequenceDataTest, ScaledTimeWrapsLoopsAndClampsTheRest) {
    struct Row {
        const char* name;
        float duration;
        uint32_t cycle;
        float frequency;
        float time;
        float expected;
    };
    // Worked rows: 5.5 less two durations of 2 is 1.5, and -0.5 plus one duration is 1.5 as well.
    // With frequency 2, 0.75 becomes 1.5 and wraps to 0.5 in a clip of length 1. A loop exactly at
    // its end stays there instead of returning to 0, so the last pose can be reached. A duration
    // of 0 has to be handled apart, as there is nothing to wrap by.
    const Row rows[] = {
        {"loop of no length", 0.0f, KySequenceData::LOOP, 1.0f, 3.7f, 0.0f},
        {"loop of no length, negative", 0.0f, KySequenceData::LOOP, 1.0f, -2.0f, 0.0f},
        {"loop at its duration stays", 2.0f, KySequenceData::LOOP, 1.0f, 2.0f, 2.0f},
        {"loop past its duration wraps", 2.0f, KySequenceData::LOOP, 1.0f, 5.5f, 1.5f},
        {"loop negative wraps forward", 2.0f, KySequenceData::LOOP, 1.0f, -0.5f, 1.5f},
        {"loop scaled by frequency", 1.0f, KySequenceData::LOOP, 2.0f, 0.75f, 0.5f},
        {"clamp past the end", 2.0f, KySequenceData::CLAMP, 1.0f, 7.0f, 2.0f},
        {"clamp before the start", 2.0f, KySequenceData::CLAMP, 1.0f, -1.0f, 0.0f},
        {"clamp inside", 2.0f, KySequenceData::CLAMP, 0.5f, 3.0f, 1.5f},
        {"reverse only clamps", 2.0f, KySequenceData::REVERSE, 1.0f, 3.0f, 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KySequenceData> data = Clip("c", row.duration, row.cycle, nullptr);
        ASSERT_TRUE(data->SetFrequency(row.frequency));
        EXPECT_FLOAT_EQ(data->ComputeScaledTime(row.time), row.expected);
    }
}

// A refused number is reported by the return value and leaves the old one in place. A NaN or an
// infinity let in here would spread into each time computed from the clip.
TEST_F(SequenceDataTest, NumbersFromCodeThatAreNotFiniteAreRefused) {
    KyPointer<KySequenceData> data = Clip("c", 1.0f, KySequenceData::LOOP, nullptr);
    EXPECT_FALSE(data->SetFrequency(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(data->SetFrequency(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(data->SetDuration(-1.0f));
    EXPECT_FALSE(data->SetDuration(std::numeric_limits<float>::infinity()));
    // The frequency was not set successfully in this test, so 1 is the value a new clip starts
    // with, while the duration of 1 is the one Clip gave it.
    EXPECT_EQ(data->GetFrequency(), 1.0f);
    EXPECT_EQ(data->GetDuration(), 1.0f);
}

// The two "hit" keys are stored with the later time first. The answer 0.5 rather than 0.25 shows
// that the search goes by position in the array and not by time.
TEST_F(SequenceDataTest, KeyTimesAreTheFirstMatchInArrayOrder) {
    KyPointer<KySequenceData> data =
        Clip("c", 1.0f, KySequenceData::LOOP, Keys({{0.5f, "hit"}, {0.25f, "hit"}, {1.0f, "end"}}));
    EXPECT_EQ(data->GetKeyTimeAt(KyFixedString("hit")), 0.5f);
    EXPECT_EQ(data->GetKeyTimeAt(KyFixedString("end")), 1.0f);
    // -FLT_MAX is the answer for a text that no key has. It lies outside the range of real key
    // times, so callers can tell it from a key at 0.
    EXPECT_EQ(data->GetKeyTimeAt(KyFixedString("miss")), -FLT_MAX);
    EXPECT_EQ(data->GetKeyTimeAt(KyFixedString("")), -FLT_MAX);
    // The overload that takes a matcher also leaves the text it stopped at in the matcher, which
    // is why the matcher is a named variable and is read again after the call.
    KyTextKeyMatch match{KyFixedString("end")};
    EXPECT_EQ(data->GetKeyTimeAt(match), 1.0f);
    EXPECT_EQ(match.GetLastMatch(), KyFixedString("end"));
    // A clip with no text-key object gives the same answer as one whose keys do not match, so
    // callers need no null check of their own.
    KyPointer<KySequenceData> bare = Clip("b", 1.0f, KySequenceData::LOOP, nullptr);
    EXPECT_EQ(bare->GetKeyTimeAt(KyFixedString("end")), -FLT_MAX);
}

// Only texts starting with "morph:" count, and their times and order do not: ab and ba agree
// although "end" is in one of them alone. The test has to hold both ways, since a subset on either
// side would leave a morph key without a partner to map to.
TEST_F(SequenceDataTest, SyncNeedsTheSameMorphKeysOnBothSides) {
    KyPointer<KyTextKeyExtraData> ab = Keys({{0.0f, "morph:a"}, {0.5f, "morph:b"}, {1.0f, "end"}});
    KyPointer<KyTextKeyExtraData> ba = Keys({{0.2f, "morph:b"}, {0.6f, "morph:a"}});
    KyPointer<KyTextKeyExtraData> a = Keys({{0.0f, "morph:a"}});
    KyPointer<KyTextKeyExtraData> plain = Keys({{0.0f, "start"}});
    KyPointer<KyTextKeyExtraData> abc = Keys({{0.0f, "morph:a"}, {0.3f, "morph:b"}, {0.6f, "morph:c"}});
    // The rows hold plain pointers. The reference-counted pointers above own the key objects and
    // must stay in scope until the loop is done.
    struct Row {
        const char* name;
        KyTextKeyExtraData* own;
        KyTextKeyExtraData* other;
        bool expected;
    };
    const Row rows[] = {
        {"same keys in another order", ab, ba, true},
        {"no own keys", nullptr, ab, false},
        {"no other keys", ab, nullptr, false},
        {"the other has no morph keys", ab, plain, false},
        {"own lacks one of the other's", a, ab, false},
        {"the other lacks one of own", abc, ab, false},
        {"own has none at all", plain, ab, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KySequenceData> data = Clip("c", 1.0f, KySequenceData::LOOP, row.own);
        EXPECT_EQ(data->CanSyncTo(row.other), row.expected);
    }
}

TEST_F(SequenceDataTest, MorphFramesMapBetweenMatchingKeys) {
    // Source keys a at 0.2 and b at 0.6 of 1 s; target a at 1.0 and b at 3.0
    // of 4 s.
    KyPointer<KySequenceData> source =
        Clip("s", 1.0f, KySequenceData::LOOP, Keys({{0.2f, "morph:a"}, {0.6f, "morph:b"}}));
    KyPointer<KySequenceData> target =
        Clip("t", 4.0f, KySequenceData::LOOP, Keys({{1.0f, "morph:a"}, {3.0f, "morph:b"}}));
    // Halfway from a to b.
    EXPECT_NEAR(target->FindCorrespondingMorphFrame(*source, 0.4f), 2.0f, 1e-5f);
    // After b: 0.1 of the 0.6 from b to the next cycle's a, so a sixth of
    // the way from b (3.0) to the next a (5.0).
    EXPECT_NEAR(target->FindCorrespondingMorphFrame(*source, 0.7f), 3.0f + 2.0f / 6.0f, 1e-5f);
    // Before a: 0.4 of the 0.6 from the previous cycle's b (-0.4), which
    // lands past the target's end and wraps.
    EXPECT_NEAR(target->FindCorrespondingMorphFrame(*source, 0.0f), 3.0f + 2.0f * 4.0f / 6.0f - 4.0f, 1e-5f);
}

// Dividing by a span of 0 would give NaN or infinity, and that would travel on as the start time
// of the target clip. The exact frame is left open here; it has to be finite and lie within the
// target.
TEST_F(SequenceDataTest, AMorphFrameOfAClipOfNoLengthIsFinite) {
    // One morph key in a clip of duration 0: the span between the key and
    // itself a cycle on is 0.
    KyPointer<KySequenceData> source = Clip("s", 0.0f, KySequenceData::LOOP, Keys({{0.0f, "morph:a"}}));
    KyPointer<KySequenceData> target = Clip("t", 2.0f, KySequenceData::LOOP, Keys({{0.5f, "morph:a"}}));
    const float r = target->FindCorrespondingMorphFrame(*source, 0.3f);
    EXPECT_TRUE(std::isfinite(r));
    // Comparisons with NaN are false, so these bounds would fail on one too. They also catch a
    // result that was not brought back into the 2 s of the target.
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 2.0f);
}

// The expected order is colour, bool, float, point3, quaternion, transform, then the referenced
// evaluator, then those without a valid value. The last group is ordered by kind as well: the
// float one comes before the transform one although it was added later.
TEST_F(SequenceDataTest, EvaluatorsSortByValueKindKeepingTheirOrder) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString("c"));
    KyPointer<KyEvaluator> transform = new KyConstTransformEvaluator(
        KyQuatTransform({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f));
    KyPointer<KyEvaluator> emptyTransform = new KyConstTransformEvaluator();
    KyPointer<KyEvaluator> rotation = new KyConstQuaternionEvaluator({1.0f, 0.0f, 0.0f, 0.0f});
    KyPointer<KyEvaluator> point = new KyConstPoint3Evaluator({1.0f, 2.0f, 3.0f});
    KyPointer<KyEvaluator> floatA = new KyConstFloatEvaluator(0.5f);
    KyPointer<KyEvaluator> floatB = new KyConstFloatEvaluator(0.25f);
    KyPointer<KyEvaluator> flag = new KyConstBoolEvaluator(1.0f);
    KyPointer<KyEvaluator> colour = new KyConstColorEvaluator({1.0f, 0.0f, 0.0f, 1.0f});
    // -FLT_MAX marks a value as absent, so this evaluator has a kind but nothing to evaluate, like
    // the transform evaluator made without arguments above.
    KyPointer<KyEvaluator> channelless = new KyConstFloatEvaluator(-FLT_MAX);
    KyPointer<KyEvaluator> referenced = new KyConstFloatEvaluator(1.0f);
    // The flag is combined with what the slot already holds, so the other bits stored there
    // survive.
    referenced->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] |= KyEvaluator::EVAL_FLAG_REFERENCED;
    // The order of adding is mixed on purpose to give the sort work. floatA goes in before floatB
    // with the larger value, so finding them in that order afterwards shows a stable sort that
    // ignores the values.
    for (KyEvaluator* evaluator : {emptyTransform.Get(), referenced.Get(), transform.Get(), floatA.Get(),
                                   rotation.Get(), channelless.Get(), point.Get(), flag.Get(), floatB.Get(),
                                   colour.Get()})
        ASSERT_TRUE(data->AddEvaluator(evaluator));
    // Ten evaluators in twelve slots: the sort must cope with null entries, and the count below
    // has to stay at 10.
    data->SetEvaluatorArraySize(data->GetEvaluatorCount() + 2);  // two empty slots
    data->SortEvaluators();
    const KyEvaluator* expected[] = {colour, flag, floatA, floatB, point, rotation,
                                     transform, referenced, channelless, emptyTransform};
    ASSERT_EQ(data->GetEvaluatorCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(data->GetEvaluatorAt(i), expected[i]) << i;
}

// Shrinking drops references from the end, so b leaves the clip and a stays. An index past the new
// size gives null instead of reading outside the array. The local pointers keep both evaluators
// alive for the comparisons.
TEST_F(SequenceDataTest, TheArraySizeKeepsTheFirstReferences) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString("c"));
    KyPointer<KyEvaluator> a = new KyConstFloatEvaluator(0.5f);
    KyPointer<KyEvaluator> b = new KyConstFloatEvaluator(0.25f);
    data->AddEvaluator(a);
    data->AddEvaluator(b);
    data->SetEvaluatorArraySize(1);
    EXPECT_EQ(data->GetEvaluatorCapacity(), 1u);
    EXPECT_EQ(data->GetEvaluatorCount(), 1u);
    EXPECT_EQ(data->GetEvaluatorAt(0), a.Get());
    EXPECT_EQ(data->GetEvaluatorAt(1), nullptr);
}

TEST_F(SequenceDataTest, ACloneSharesTheTextKeysAndClonesTheEvaluators) {
    KyPointer<KyTextKeyExtraData> keys = Keys({{0.0f, "start"}});
    KyPointer<KySequenceData> data = Clip("c", 2.0f, KySequenceData::CLAMP, keys);
    KyPointer<KyEvaluator> evaluator = new KyConstFloatEvaluator(0.5f);
    data->AddEvaluator(evaluator);
    data->SetAccumRootName(KyFixedString("Arm"));
    data->SetFlags(0x10);
    // Read after the clip has taken its own reference, so the clone accounts for exactly one more.
    const uint32_t before = keys->GetRefCount();
    KyPointer<KySequenceData> clone = static_cast<KySequenceData*>(data->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTextKeys(), keys.Get());
    EXPECT_EQ(keys->GetRefCount(), before + 1);
    ASSERT_EQ(clone->GetEvaluatorCount(), 1u);
    EXPECT_NE(clone->GetEvaluatorAt(0), evaluator.Get());
    // The evaluators are different objects by now, so equality has to come from comparing their
    // contents and not their addresses.
    EXPECT_TRUE(clone->IsEqual(data));
}

class SequenceDataFileTest : public AnimationTest {};

// The texts, keys, evaluators and flags all pass through bytes and are compared as a whole. The
// two lookups are then tried with a name and an index that exist and with ones that do not, which
// give null.
TEST_F(SequenceDataFileTest, TheNewestFormRoundTripsEqual) {
    KyPointer<KySequenceData> data =
        Clip("wave", 1.5f, KySequenceData::LOOP, Keys({{0.0f, "start"}, {0.75f, "hit"}, {1.5f, "end"}}));
    ASSERT_TRUE(data->SetFrequency(2.0f));
    // The clip becomes the sole owner of these evaluators, since the test keeps no pointer to
    // them.
    data->AddEvaluator(new KyConstFloatEvaluator(0.5f));
    data->AddEvaluator(new KyConstPoint3Evaluator({1.0f, 2.0f, 3.0f}));
    data->SetAccumRootName(KyFixedString("Arm"));
    // Bit 0x8000 is set because one older version loses it on loading; in the newest form it has
    // to come back unchanged.
    data->SetFlags(KySequenceData::FLAG_TEMPORARY | 0x8000);
    ASSERT_TRUE(LoadBytes(SaveToBytes({data})));
    auto* loaded = KyDynamicCast<KySequenceData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(data));
    EXPECT_EQ(KySequenceData::FindSequenceData(*m_stream, KyFixedString("wave")), loaded);
    EXPECT_EQ(KySequenceData::FindSequenceData(*m_stream, KyFixedString("walk")), nullptr);
    EXPECT_EQ(KySequenceData::GetSequenceData(*m_stream, 0), loaded);
    EXPECT_EQ(KySequenceData::GetSequenceData(*m_stream, 1), nullptr);
}

TEST_F(SequenceDataFileTest, Bit8000IsClearedOnlyIn20501) {
    struct Row {
        uint32_t version;
        uint32_t flags;
    };
    const Row rows[] = {{0x14050001, 0x4001}, {0x14050002, 0xC001}};
    for (const Row& row : rows) {
        SCOPED_TRACE(VersionLine(row.version));
        kyf::FileBytes file = OneObjectFile(row.version, "KySequenceData");
        file.strings = {"clip"};
        kyf::FieldWriter record = file.Writer();
        record.U32(0).U32(0);                     // name, no evaluators (or items)
        if (row.version == 0x14050001) record.U32(0);  // the ignored word
        // No text keys, then the cycle type 2 between two floats, no root name, and the flags
        // last.
        record.U32(kNoLink).F32(1.0f).U32(2).F32(1.0f).U32(kNoLink).U32(0xC001);
        file.objects = {{0, record.Get()}};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        auto* loaded = KyDynamicCast<KySequenceData>(Top(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetFlags(), row.flags);
        // The cycle type lies behind the ignored word, so reading 2 here shows that the reader
        // stayed in step with the record in both versions.
        EXPECT_EQ(loaded->GetCycleType(), 2u);
        EXPECT_EQ(loaded->GetName(), KyFixedString("clip"));
    }
}

// An older clip of no items: begin 0.5, end 2.0, with its text keys.
kyf::FileBytes OlderClipFile(uint32_t version) {
    kyf::FileBytes file = OneObjectFile(version, "KySequenceData");
    // The second class is for the text keys, which become object 1 in the file; the clip's link
    // below refers to that position.
    file.classes = {"KySequenceData", "KyTextKeyExtraData"};
    const bool refs = version > 0x14010000;
    file.strings = {"old", "Root", "start"};
    kyf::FieldWriter clip = file.Writer();
    if (refs) clip.U32(0);
    else clip.Text("old");
    clip.U32(0).U32(0);     // items, the ignored word
    clip.F32(0.0f);         // ignored
    clip.U32(1);            // text keys
    clip.U32(0).F32(1.0f);  // loop, frequency
    clip.F32(0.5f).F32(2.0f).U32(kNoLink);
    if (refs) clip.U32(1);
    else clip.Text("Root");
    if (version > 0x14030007) clip.U32(0x8000);
    if (!refs) clip.U32(kNoLink);  // no palette
    kyf::FieldWriter keys = file.Writer();
    if (refs) keys.U32(0xFFFFFFFF);
    else keys.Text("");
    // The one key lies exactly at the clip's begin time. Had the loader moved keys to start at the
    // beginning, it would come back at 0.
    keys.U32(1).F32(0.5f);
    if (refs) keys.U32(2);
    else keys.Text("start");
    file.objects = {{0, clip.Get()}, {1, keys.Get()}};
    return file;
}

// The duration is not stored in these forms: it is worked out as 2.0 - 0.5 = 1.5. Saving then
// writes the current form, whatever version the clip was loaded from.
TEST_F(SequenceDataFileTest, AnOlderClipsLengthIsEndMinusBeginAndItSavesNewest) {
    for (uint32_t version : {0x14030009u, 0x14010000u}) {
        SCOPED_TRACE(VersionLine(version));
        ASSERT_TRUE(LoadBytes(OlderClipFile(version).Build())) << m_stream->GetLastErrorMessage();
        // Held by a counted pointer because the stream is loaded a second time below, and this
        // clip is still needed for the comparison.
        KyPointer<KySequenceData> loaded = KyDynamicCast<KySequenceData>(Top(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetDuration(), 1.5f);
        EXPECT_EQ(loaded->GetAccumRootName(), KyFixedString("Root"));
        // The older of the two files has no flags word, so its clip gets 0.
        EXPECT_EQ(loaded->GetFlags(), version > 0x14030007 ? 0x8000u : 0u);
        ASSERT_NE(loaded->GetTextKeys(), nullptr);
        // Key times are not shifted by the begin time.
        EXPECT_EQ(loaded->GetKeyTimeAt(KyFixedString("start")), 0.5f);
        // Saved, it is read back in the newest form, equal.
        const std::vector<uint8_t> saved = SaveToBytes({loaded});
        ASSERT_TRUE(LoadBytes(saved));
        auto* again = KyDynamicCast<KySequenceData>(Top(0));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(m_stream->GetFileVersion(), KyStream::kCurrentVersion);
        EXPECT_TRUE(again->IsEqual(loaded));
    }
}

// A link to an object of an unexpected class is dropped and the load still succeeds. The evaluator
// count then is 0, not 1 with an empty entry.
TEST_F(SequenceDataFileTest, ALinkOfAnotherClassIsNoTextKeysAndNoEvaluator) {
    kyf::FileBytes file = OneObjectFile(0x14050002, "KySequenceData");
    file.classes = {"KySequenceData", "KyStringPalette"};
    file.strings = {"clip"};
    kyf::FieldWriter clip = file.Writer();
    // The name is followed by a count of one evaluator, its link to object 1, and then the
    // text-key link, which also points to object 1, the palette.
    clip.U32(0).U32(1).U32(1).U32(1).F32(1.0f).U32(0).F32(1.0f).U32(kNoLink).U32(0);
    kyf::FieldWriter palette = file.Writer();
    palette.U32(0).U32(0);
    file.objects = {{0, clip.Get()}, {1, palette.Get()}};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* loaded = KyDynamicCast<KySequenceData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTextKeys(), nullptr);
    EXPECT_EQ(loaded->GetEvaluatorCount(), 0u);
}

// Keys whose time is NaN or infinite are left out and the rest move together, so three stored keys
// load as one. Dropping them is no load error, unlike a count that the file cannot hold.
TEST_F(SequenceDataFileTest, TextKeysOfNoFiniteTimeAreDroppedAndCountsAreBounded) {
    kyf::FileBytes file = OneObjectFile(0x14050002, "KyTextKeyExtraData");
    file.strings = {"a", "b"};
    kyf::FieldWriter keys = file.Writer();
    keys.U32(kNoLink).U32(3);
    keys.F32(0.25f).U32(0);
    keys.F32(std::numeric_limits<float>::quiet_NaN()).U32(1);
    keys.F32(std::numeric_limits<float>::infinity()).U32(1);
    file.objects = {{0, keys.Get()}};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* loaded = KyDynamicCast<KyTextKeyExtraData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetNumKeys(), 1u);
    EXPECT_EQ(loaded->GetKeys()[0].m_fTime, 0.25f);

    // The count claims 0x10000000 keys of eight bytes, which is 2 GiB, while a single key follows.
    // The load has to fail instead of trusting the number.
    kyf::FileBytes huge = OneObjectFile(0x14050002, "KyTextKeyExtraData");
    kyf::FieldWriter claim = huge.Writer();
    claim.U32(kNoLink).U32(0x10000000).F32(0.0f).U32(kNoLink);
    huge.objects = {{0, claim.Get()}};
    EXPECT_FALSE(LoadBytes(huge.Build()));
}

TEST_F(SequenceDataTest, PaletteTextsOutsideThePaletteAreEmpty) {
    // The last text, "xy", has no terminating zero before the buffer ends.
    const char bytes[] = {'a', 'r', 'm', 0, 'h', 'a', 'n', 'd', 0, 'x', 'y'};
    KyPointer<KyStringPalette> palette = new KyStringPalette();
    ASSERT_TRUE(palette->SetBuffer(bytes, sizeof(bytes)));
    struct Row {
        uint32_t offset;
        const char* expected;
    };
    // An offset may fall inside a text, so 5 gives the rest of "hand". Offset 9 starts the
    // unterminated text and counts as empty; 11 is the buffer's size, one past its last byte.
    const Row rows[] = {{0, "arm"}, {4, "hand"}, {5, "and"}, {9, ""}, {11, ""}, {0xFFFFFFFF, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        const KyFixedString text = palette->GetString(row.offset);
        // The result may hold no text at all, so it is checked before the text is read and
        // compared.
        EXPECT_STREQ(text.Exists() ? text.GetText() : "", row.expected);
    }
}

TEST_F(SequenceDataTest, TextKeysACloneHasItsOwnEqualKeys) {
    KyPointer<KyTextKeyExtraData> keys = Keys({{0.0f, "start"}, {1.0f, "end"}});
    KyPointer<KyTextKeyExtraData> clone = static_cast<KyTextKeyExtraData*>(keys->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetKeys(), keys->GetKeys());
    EXPECT_TRUE(clone->IsEqual(keys));
    // Count and times are the same as in keys, so the difference can only be found by comparing
    // the texts.
    KyPointer<KyTextKeyExtraData> other = Keys({{0.0f, "start"}, {1.0f, "stop"}});
    EXPECT_FALSE(other->IsEqual(keys));
}

}  // namespace
}  // namespace animtest
