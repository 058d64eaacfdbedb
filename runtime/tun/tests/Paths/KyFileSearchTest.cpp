// The candidates of a file search, and the limits of its buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tun/Paths/KyFileSearch.h"

namespace {

std::vector<std::string> Candidates(KyFileSearch& search) {
    std::vector<std::string> all;
    char buffer[KyFileSearch::kPathSize];
    while (search.Next(buffer, sizeof(buffer))) all.push_back(buffer);
    return all;
}

TEST(KyFileSearch, GivesFourCandidatesInOrder) {
    struct Row {
        const char* name;
        const char* base;
        std::vector<std::string> candidates;
    };
    const Row rows[] = {
        {"textures/wood.dds",
         "C:/Game/Data/scene.dat",
         {"textures\\wood.dds", "wood.dds", "C:\\Game\\Data\\textures\\wood.dds",
          "C:\\Game\\Data\\wood.dds"}},
        {"D:\\Art\\wood.dds",
         "C:\\Game\\Data\\scene.dat",
         {"D:\\Art\\wood.dds", "wood.dds", "C:\\Game\\Data\\Art\\wood.dds",
          "C:\\Game\\Data\\wood.dds"}},
        {"", "C:\\Game\\Data\\scene.dat", {"", "", "C:\\Game\\Data\\", "C:\\Game\\Data\\"}},
        {"textures/wood.dds",
         "",
         {"textures\\wood.dds", "wood.dds", "textures\\wood.dds", "wood.dds"}},
        {"textures/wood.dds",
         "scene.dat",
         {"textures\\wood.dds", "wood.dds", "textures\\wood.dds", "wood.dds"}},
        {"\\\\server\\share\\wood.dds",
         "",
         {"\\\\server\\share\\wood.dds", "wood.dds", "\\\\server\\share\\wood.dds", "wood.dds"}},
        {"a//b///c.tga", "", {"a\\b\\c.tga", "c.tga", "a\\b\\c.tga", "c.tga"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyFileSearch search;
        search.SetBaseFromPath(row.base);
        search.SetFileName(row.name);
        EXPECT_EQ(Candidates(search), row.candidates);
        // Nothing more until a reset, which gives the same four again.
        char untouched[8] = "same";
        EXPECT_FALSE(search.Next(untouched, sizeof(untouched)));
        EXPECT_STREQ(untouched, "same");
        search.Reset();
        EXPECT_EQ(Candidates(search), row.candidates);
    }
}

TEST(KyFileSearch, KeepsEveryCopyInsideItsBuffers) {
    KyFileSearch search;
    const std::string longName(300, 'n');
    search.SetFileName(longName.c_str());
    EXPECT_EQ(std::string(search.GetFileName()), longName.substr(0, 259));
    search.SetFileName(nullptr);
    EXPECT_STREQ(search.GetFileName(), "");

    // A name part of more than 255 characters is refused: its candidates are
    // empty, and the walk still ends after four.
    search.SetFileName(std::string(257, 'x').c_str());
    EXPECT_EQ(Candidates(search), (std::vector<std::string>{"", "", "", ""}));

    // A base folder that would not fit is refused as a whole.
    const std::string deep =
        "C:\\" + std::string(250, 'd') + "\\" + std::string(20, 'e') + "\\f.dat";
    search.SetBaseFromPath(deep.c_str());
    EXPECT_STREQ(search.GetBaseFolder(), "");

    // A caller's buffer too small for a candidate gets the empty text.
    search.SetBaseFromPath("C:\\Game\\scene.dat");
    search.SetFileName("wood.dds");
    search.Reset();
    char small[12];
    std::vector<std::string> got;
    while (search.Next(small, sizeof(small))) got.push_back(small);
    EXPECT_EQ(got, (std::vector<std::string>{"wood.dds", "wood.dds", "", ""}));
}

}  // namespace
