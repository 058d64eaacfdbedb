// The engine's utilities: memory streams, paths, containers, bounds.
#include <cstring>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/system/KyFilePath.h"
#include "engine/main/system/KySystem.h"
#include "engine/main/system/KyThreadCleanup.h"
#include "platform/dialog/MessageBox.h"
#include "tov/Memory/Memory.h"

namespace {

// Pins down the exact results of small engine helpers, each test building its own objects and
// sharing nothing with the others. The container, path and stream tests work at the edges: one
// byte too few, one index too far, an entry overwritten or removed. The bound and half tests use
// inputs whose results can be worked out by hand. The cleanup and message box tests go through
// plain function pointers, which carry no context, so they report through the file-level
// s_cleanups and s_shown and must unregister what they installed before they end.
TEST(KyMemStream, WritesGrowByDoublingOrToTheRequest) {
    KyMemStream stream;
    std::vector<uint8_t> bytes(5000, 7);
    std::vector<uint32_t> capacities;
    // Running totals of 1000 to 5000 bytes: 2000 needs 2048, 3000 needs 4096, 4000 still fits
    // there, and 5000 doubles once more to 8192.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(stream.Write(bytes.data(), 1000), 1000u);
        capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1024, 2048, 4096, 4096, 8192}));
    KyMemStream single;
    // A single request beyond the doubled size is granted exactly, so this stream holds 5000 bytes
    // and not 8192.
    single.Write(bytes.data(), 5000);
    EXPECT_EQ(single.GetCapacity(), 5000u);

    const char data[] = "abcdef";
    // A stream built over existing bytes refuses writes, reporting 0 bytes written. Its last valid
    // offset is 5, so a seek to the end itself fails, and a read of 4 from offset 5 is cut to the
    // single byte left.
    KyMemStream reader(data, 6);
    EXPECT_EQ(reader.Write("x", 1), 0u);
    EXPECT_FALSE(reader.Seek(6, 0));
    EXPECT_TRUE(reader.Seek(5, 0));
    char out[4] = {};
    EXPECT_EQ(reader.Read(out, 4), 1u);
    EXPECT_EQ(out[0], 'f');
    // The caller takes over the buffer here and has to give it back through tov::Free.
    char* handed = single.GetBuffer();
    tov::Free(handed);
}

TEST(KyFilePath, SplitsAndComposesAgain) {
    KyFilePath path("C:Data\\x.kyf");
    char buffer[13];
    EXPECT_EQ(path.GetNeededSize(), 13u);
    // Twelve characters and the terminator need 13 bytes, so this buffer is one short. A failed
    // MakePath must leave it unchanged and not half filled.
    char small[12] = "untouched";
    EXPECT_FALSE(path.MakePath(small, sizeof(small)));
    EXPECT_STREQ(small, "untouched");
    ASSERT_TRUE(path.MakePath(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "C:Data\\x.kyf");
    // The subdirectory lands between the directory and the file name, with its separator supplied
    // by the path.
    path.SetSubDirectory("Sub");
    char longer[32];
    ASSERT_TRUE(path.MakePath(longer, sizeof(longer)));
    EXPECT_STREQ(longer, "C:Data\\Sub\\x.kyf");
}

TEST(KyContainers, ArraysKeepSizesAndMapsFindTheirKeys) {
    KyTArray<int*> array(0, 4);
    // Left uninitialised on purpose of use: the elements serve as distinct addresses and their
    // contents are not read.
    int values[3];
    EXPECT_EQ(array.Add(&values[0]), 0u);
    // Writing past the end stretches the size to 6 and leaves slots 1 to 4 empty, so two entries
    // count as effective. The allocation becomes the index 5 plus the grow step 4, which is 9.
    EXPECT_EQ(array.SetAt(5, &values[1]), true);
    EXPECT_EQ(array.GetSize(), 6u);
    EXPECT_EQ(array.GetEffectiveSize(), 2u);
    EXPECT_EQ(array.GetAllocatedSize(), 9u);
    // Slot 1 is the first hole, so the entry goes there and not to the end. The refused index
    // 70000 below is larger than 16 bits can hold.
    EXPECT_EQ(array.AddFirstEmpty(&values[2]), 1u);
    EXPECT_FALSE(array.SetAt(70000, &values[0]));

    KyTHashMap<const void*, int> map(37);
    EXPECT_TRUE(map.SetAt(&values[0], 1));
    // A second SetAt on the same key replaces the value and still returns true, so the count stays
    // at 1.
    EXPECT_TRUE(map.SetAt(&values[0], 2));
    int found = 0;
    EXPECT_TRUE(map.GetAt(&values[0], found));
    EXPECT_EQ(found, 2);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_TRUE(map.RemoveAt(&values[0]));
    EXPECT_FALSE(map.GetAt(&values[0], found));
}

// A counted list and a node hand out what they hold by index, and nothing
// at or past their used size, also where the allocation goes further.
TEST(KyContainers, CountedListsAndNodesAnswerTheirEntriesAndNothingPastThem) {
    // These handles keep the three nodes alive for the whole test, so b can still be compared
    // after the list has let go of it.
    KyPointer<KyNode> a = new KyNode(), b = new KyNode(), c = new KyNode();
    KyTCountedList<KyNode> list;  // grows by four
    for (KyNode* node : {a.Get(), b.Get(), c.Get()}) ASSERT_TRUE(list.Append(node));
    // One row per round. Removing b moves c down from index 2 to 1, and index 2 must then answer
    // null, not the old c.
    const KyNode* const kept[][4] = {{a.Get(), b.Get(), c.Get(), nullptr}, {a.Get(), c.Get(), nullptr, nullptr}};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_TRUE(list.Remove(b.Get()));
        }
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(list.GetAt(i), kept[round][i]) << round << " " << i;
        EXPECT_EQ(list.GetAt(70000), nullptr);
        EXPECT_EQ(list.GetLast(), c.Get());
    }

    // A node keeps its slots in place, unlike the list: index 1 stays a null gap between a and c,
    // and detaching c empties slot 2 without moving a.
    KyPointer<KyNode> parent = new KyNode(4);
    parent->SetAt(0, a);
    parent->SetAt(2, c);
    const KyAVObject* const children[] = {a.Get(), nullptr, c.Get(), nullptr, nullptr};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(parent->GetAt(i), children[i]) << i;
    EXPECT_EQ(parent->GetAt(70000), nullptr);
    parent->DetachChild(c);
    EXPECT_EQ(parent->GetAt(0), a.Get());
    EXPECT_EQ(parent->GetAt(2), nullptr);
}

TEST(KyBound, MergesAndTransforms) {
    KyBound a{{0, 0, 0}, 1};
    // The two spheres span x from -1 to 5, which gives centre 2 and radius 3.
    a.Merge({{4, 0, 0}, 1});
    EXPECT_EQ(a.center, (KyPoint3{2, 0, 0}));
    EXPECT_EQ(a.radius, 3.0f);
    KyBound big{{0, 0, 0}, 5};
    // The small sphere reaches 1 + 1 = 2 from the centre, well inside 5, so the merge must not
    // change the larger one.
    big.Merge({{1, 0, 0}, 1});
    EXPECT_EQ(big.radius, 5.0f);
    KyTransform transform;
    // A quarter turn about z. The centre (1, 0, 0) turns to (0, 1, 0), is scaled to (0, 3, 0) and
    // then moved to (0, 3, 5); the radius takes the scale alone, 2 * 3 = 6.
    transform.rotate.m[0][0] = 0;
    transform.rotate.m[0][1] = -1;
    transform.rotate.m[1][0] = 1;
    transform.rotate.m[1][1] = 0;
    transform.translate = {0, 0, 5};
    transform.scale = 3;
    KyBound moved;
    moved.Update({{1, 0, 0}, 2}, transform);
    EXPECT_EQ(moved.center, (KyPoint3{0, 3, 5}));
    EXPECT_EQ(moved.radius, 6.0f);
}

TEST(KyBound, ComesFromTheBoxOfThePointsInFloatsOrHalves) {
    // The box runs from (0, 0, 0) to (4, 3, 0), so its middle is (2, 1.5, 0). The farthest point
    // lies sqrt(4 + 2.25) = 2.5 away.
    const KyPoint3 points[] = {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}};
    KyBound bound;
    bound.ComputeFromData(3, points);
    EXPECT_EQ(bound.center, (KyPoint3{2, 1.5f, 0}));
    EXPECT_EQ(bound.radius, 2.5f);
    // No points resets the bound to its default; the previous result must not survive.
    bound.ComputeFromData(0, points);
    EXPECT_EQ(bound, KyBound());
    const float packed[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    KyBound::ComputeFromPoints(bound, 3, packed);
    EXPECT_EQ(bound.center, (KyPoint3{1, 1, 0}));
    EXPECT_FLOAT_EQ(bound.radius, std::sqrt(2.0f));
    // 1.0 and 0.0 as halves, an unread fourth half each.
    const uint16_t halves[] = {0x3C00, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF};
    KyBound fromHalves;
    KyBound::ComputeFromStream(fromHalves, 2, halves, 8);
    const float asFloats[] = {1, 0, 0, 0, 0, 0};
    KyBound::ComputeFromPoints(bound, 2, asFloats);
    EXPECT_EQ(fromHalves, bound);
    // The sevens show that a call with 16 as its last argument returns without writing the bound.
    KyBound untouched{{7, 7, 7}, 7};
    KyBound::ComputeFromStream(untouched, 2, asFloats, 16);
    EXPECT_EQ(untouched.radius, 7.0f);
}

TEST(KyHalf, ConvertsWithTheEnginesTruncatingRule) {
    struct Row {
        float value;
        uint16_t half;
    };
    // Values below the smallest normal half, 2^-14, become plain 0 even when negative, and values
    // too large stop at the largest finite half, 65504. 1.0009 lies just under 1 + 2^-10 and drops
    // to 0x3C00, where rounding to nearest would give 0x3C01.
    for (const Row& row : {Row{1.0f, 0x3C00}, Row{-2.0f, 0xC000}, Row{0.5f, 0x3800}, Row{5e-5f, 0},
                           Row{-5e-5f, 0}, Row{6.103515625e-05f, 0x0400}, Row{1e9f, 0x7BFF},
                           Row{-1e9f, 0xFBFF}, Row{1.0009765625f, 0x3C01}, Row{1.0009f, 0x3C00}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(KyFloatToHalf(row.value), row.half);
    }
    // NaN takes the same result as a positive overflow, not a half NaN.
    EXPECT_EQ(KyFloatToHalf(std::nanf("")), 0x7BFF);
    EXPECT_EQ(KyHalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(KyHalfToFloat(0xC000), -2.0f);
    EXPECT_EQ(KyHalfToFloat(0), 0.0f);
}

// Each callback appends its own decimal digit, so the number records the order of the calls as
// well as their count.
int s_cleanups = 0;
void CountCleanup() {
    s_cleanups = s_cleanups * 10 + 1;
}
void CountOtherCleanup() {
    s_cleanups = s_cleanups * 10 + 2;
}

TEST(KyThreadCleanup, RunsTheNewestCallbackFirstAndForgetsRemovedOnes) {
    s_cleanups = 0;
    KyAddThreadCleanupCallback(&CountCleanup);
    KyAddThreadCleanupCallback(&CountOtherCleanup);
    KyRunThreadCleanupCallbacks();
    // The later callback ran first: 0 * 10 + 2 = 2, then 2 * 10 + 1 = 21.
    EXPECT_EQ(s_cleanups, 21);
    KyRemoveThreadCleanupCallback(&CountOtherCleanup);
    // Removing a callback that is already gone must do no harm. The run after it gives 1, which
    // also shows that the first run did not use up the remaining registration.
    KyRemoveThreadCleanupCallback(&CountOtherCleanup);
    s_cleanups = 0;
    KyRunThreadCleanupCallbacks();
    EXPECT_EQ(s_cleanups, 1);
    KyRemoveThreadCleanupCallback(&CountCleanup);
}

std::string s_shown;
// The text arrives before the caption but is stored after it, so expectations read "caption|text".
void Observe(const char* text, const char* caption, uint32_t) {
    s_shown = std::string(caption) + "|" + text;
}

TEST(KyLocalizedMessageBox, ShowsTheInterfaceLanguageOrFallsBackToEnglish) {
    win32::SetMessageBoxObserver(&Observe);
    LocalizedBoxText texts[kBoxLanguageCount] = {{"Hello", "Title"}, {"Bonjour", "Titre"}, {"Hola", "T"},
                                                 {"Hallo", "Titel"}, {"Ciao", "T"},     {"Konnichiwa", "T"},
                                                 {"Hoi", "Kop"}};
    // 0x0413 is Dutch, 0x0409 US English and 0x040C French; the Dutch pair is the last row.
    win32::SetUserDefaultUILanguage(0x0413);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Kop|Hoi");
    win32::SetUserDefaultUILanguage(0x0409);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Title|Hello");
    // 0xC3 opens a two-byte UTF-8 sequence that the terminator cuts off. The fallback replaces
    // text and caption together, so no French title appears over an English text.
    texts[kBoxFrench].text = "\xC3";  // a broken sequence
    win32::SetUserDefaultUILanguage(0x040C);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Title|Hello");
    texts[kBoxFrench].text = "Caf\xC3\xA9";
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Titre|Caf\xC3\xA9");
    EXPECT_FALSE(KyMessageBoxActive());
    // The language and the observer are process-wide settings, so both are put back for later
    // tests.
    win32::SetUserDefaultUILanguage(0x0409);
    win32::SetMessageBoxObserver(nullptr);
}

}  // namespace
