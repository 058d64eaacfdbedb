// The engine's utilities: memory streams, paths, containers, bounds.
#include <cstring>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/system/KyFilePath.h"
#include "engine/main/system/KySystem.h"
#include "platform/dialog/MessageBox.h"
#include "tov/Memory/Memory.h"

namespace {

TEST(KyMemStream, WritesGrowByDoublingOrToTheRequest) {
    KyMemStream stream;
    std::vector<uint8_t> bytes(5000, 7);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(stream.Write(bytes.data(), 1000), 1000u);
        capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1024, 2048, 4096, 4096, 8192}));
    KyMemStream single;
    single.Write(bytes.data(), 5000);
    EXPECT_EQ(single.GetCapacity(), 5000u);

    const char data[] = "abcdef";
    KyMemStream reader(data, 6);
    EXPECT_EQ(reader.Write("x", 1), 0u);
    EXPECT_FALSE(reader.Seek(6, 0));
    EXPECT_TRUE(reader.Seek(5, 0));
    char out[4] = {};
    EXPECT_EQ(reader.Read(out, 4), 1u);
    EXPECT_EQ(out[0], 'f');
    char* handed = single.GetBuffer();
    tov::Free(handed);
}

TEST(KyFilePath, SplitsAndComposesAgain) {
    KyFilePath path("C:Data\\x.kyf");
    char buffer[13];
    EXPECT_EQ(path.GetNeededSize(), 13u);
    char small[12] = "untouched";
    EXPECT_FALSE(path.MakePath(small, sizeof(small)));
    EXPECT_STREQ(small, "untouched");
    ASSERT_TRUE(path.MakePath(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "C:Data\\x.kyf");
    path.SetSubDirectory("Sub");
    char longer[32];
    ASSERT_TRUE(path.MakePath(longer, sizeof(longer)));
    EXPECT_STREQ(longer, "C:Data\\Sub\\x.kyf");
}

TEST(KyContainers, ArraysKeepSizesAndMapsFindTheirKeys) {
    KyTArray<int*> array(0, 4);
    int values[3];
    EXPECT_EQ(array.Add(&values[0]), 0u);
    EXPECT_EQ(array.SetAt(5, &values[1]), true);
    EXPECT_EQ(array.GetSize(), 6u);
    EXPECT_EQ(array.GetEffectiveSize(), 2u);
    EXPECT_EQ(array.GetAllocatedSize(), 9u);
    EXPECT_EQ(array.AddFirstEmpty(&values[2]), 1u);
    EXPECT_FALSE(array.SetAt(70000, &values[0]));

    KyTHashMap<const void*, int> map(37);
    EXPECT_TRUE(map.SetAt(&values[0], 1));
    EXPECT_TRUE(map.SetAt(&values[0], 2));
    int found = 0;
    EXPECT_TRUE(map.GetAt(&values[0], found));
    EXPECT_EQ(found, 2);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_TRUE(map.RemoveAt(&values[0]));
    EXPECT_FALSE(map.GetAt(&values[0], found));
}

TEST(KyBound, MergesAndTransforms) {
    KyBound a{{0, 0, 0}, 1};
    a.Merge({{4, 0, 0}, 1});
    EXPECT_EQ(a.center, (KyPoint3{2, 0, 0}));
    EXPECT_EQ(a.radius, 3.0f);
    KyBound big{{0, 0, 0}, 5};
    big.Merge({{1, 0, 0}, 1});
    EXPECT_EQ(big.radius, 5.0f);
    KyTransform transform;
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

std::string s_shown;
void Observe(const char* text, const char* caption, uint32_t) {
    s_shown = std::string(caption) + "|" + text;
}

TEST(KyLocalizedMessageBox, ShowsTheInterfaceLanguageOrFallsBackToEnglish) {
    win32::SetMessageBoxObserver(&Observe);
    LocalizedBoxText texts[kBoxLanguageCount] = {{"Hello", "Title"}, {"Bonjour", "Titre"}, {"Hola", "T"},
                                                 {"Hallo", "Titel"}, {"Ciao", "T"},     {"Konnichiwa", "T"},
                                                 {"Hoi", "Kop"}};
    win32::SetUserDefaultUILanguage(0x0413);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Kop|Hoi");
    win32::SetUserDefaultUILanguage(0x0409);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Title|Hello");
    texts[kBoxFrench].text = "\xC3";  // a broken sequence
    win32::SetUserDefaultUILanguage(0x040C);
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Title|Hello");
    texts[kBoxFrench].text = "Caf\xC3\xA9";
    KyLocalizedMessageBox(texts, win32::MB_OK, win32::kNoWindow);
    EXPECT_EQ(s_shown, "Titre|Caf\xC3\xA9");
    EXPECT_FALSE(KyMessageBoxActive());
    win32::SetUserDefaultUILanguage(0x0409);
    win32::SetMessageBoxObserver(nullptr);
}

}  // namespace
