// Interned strings: one entry per text, exact reference counts under
// concurrent use, the comparisons, the length limit and the scene-graph arrays.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tov/Strings/InternedString.h"

namespace {

// Drives the interned-string table through its handles and checks reference counts and entry
// counts after each change. The fixture builds the process-wide table before a test body runs, and
// tears it down afterwards only once the entry count is back to zero, so a handle that outlives
// its test shows up as a failure. Counts in the tests are absolute: an entry's count is its live
// handles plus one for the table itself. The last fixture tests reach the same table through
// KyFixedString and KyFixedStringArray, so their leaks are caught the same way.
class InternedStringTest : public ::testing::Test {
protected:
    // The fatal assertions keep a test body from running without a table. Starting from zero
    // entries lets the tests compare against exact entry counts.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        m_table = tov::InternedStringTable::Get();
        ASSERT_NE(m_table, nullptr);
        ASSERT_EQ(m_table->GetEntryCount(), 0u);
    }
    // Runs after the test's local handles are destroyed, so any entry still counted here was kept
    // by something that failed to release it. The count is read before Shutdown, after which Get()
    // gives null.
    void TearDown() override {
        // Every test drops its handles: nothing may be left behind.
        EXPECT_EQ(m_table->GetEntryCount(), 0u);
        tov::InternedStringTable::Shutdown();
        EXPECT_EQ(tov::InternedStringTable::Get(), nullptr);
    }
    tov::InternedStringTable* m_table = nullptr;
};

TEST_F(InternedStringTest, OneEntryPerTextCountedByItsHandles) {
    std::string source = "Guitar";
    tov::InternedString first(source.c_str());
    tov::InternedString second("Guitar");
    tov::InternedString other("Bass");
    ASSERT_TRUE(first.Exists());
    EXPECT_EQ(first, second);
    // Compares addresses, not characters: equal texts share one stored copy. The next line shows
    // that copy is the table's own and not the caller's buffer.
    EXPECT_EQ(first.GetText(), second.GetText());
    EXPECT_NE(first.GetText(), source.c_str());
    EXPECT_FALSE(first == other);
    EXPECT_STREQ(first, "Guitar");
    EXPECT_EQ(first.GetLength(), 6u);
    // Two handles plus the table's own reference.
    EXPECT_EQ(first.GetRefCount(), 3);
    EXPECT_EQ(other.GetRefCount(), 2);
    EXPECT_EQ(m_table->GetEntryCount(), 2u);

    {
        tov::InternedString copy(first);
        EXPECT_EQ(first.GetRefCount(), 4);
        // Interning the interned text itself finds the same entry.
        tov::InternedString again(first.GetText());
        EXPECT_EQ(again, first);
        EXPECT_EQ(first.GetRefCount(), 5);
    }
    EXPECT_EQ(first.GetRefCount(), 3);

    // Assignment moves one reference: "Guitar" falls from 3 to 2 and "Bass" rises from 2 to 3.
    second = other;
    EXPECT_EQ(first.GetRefCount(), 2);
    EXPECT_EQ(other.GetRefCount(), 3);
    // Assigning a handle to itself must leave the count at 3; a release without a matching acquire
    // would give 2.
    second = second;
    EXPECT_EQ(other.GetRefCount(), 3);

    // The last handle of a text takes it out of the table.
    first = tov::InternedString();
    EXPECT_FALSE(first.Exists());
    EXPECT_EQ(m_table->GetEntryCount(), 1u);
    // The old entry is gone, so this makes a new one, counted 2 for the new handle and the table.
    tov::InternedString reborn("Guitar");
    EXPECT_EQ(reborn.GetRefCount(), 2);
    EXPECT_EQ(m_table->GetEntryCount(), 2u);
}

// Both handles name the same entry, so the assignment leaves the count at 3 and dropping the copy
// brings it to 2. If the assignment lost a reference, the text would leave the table while name
// still pointed at it.
TEST_F(InternedStringTest, AssigningTheLastHandleOfATextToItselfThroughACopyKeepsIt) {
    tov::InternedString name("Lonely");
    tov::InternedString copy(name);
    name = copy;
    copy = tov::InternedString();
    EXPECT_STREQ(name, "Lonely");
    EXPECT_EQ(name.GetRefCount(), 2);
}

// A null handle and a handle to the empty text are different things. Null gives length 0, count 0
// and a null pointer and takes no entry; "" is interned like other texts and Exists() is true for
// it.
TEST_F(InternedStringTest, NullHandles) {
    tov::InternedString none;
    tov::InternedString fromNull(nullptr);
    EXPECT_FALSE(none.Exists());
    EXPECT_FALSE(fromNull.Exists());
    EXPECT_EQ(none.GetLength(), 0u);
    EXPECT_EQ(none.GetRefCount(), 0);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);
    EXPECT_EQ(m_table->AddString(nullptr), nullptr);
    tov::InternedString empty("");
    EXPECT_TRUE(empty.Exists());
    EXPECT_EQ(empty.GetLength(), 0u);
}

// 65535 bytes is the longest text that can be interned. A longer one yields the null handle and
// must leave the entries already in the table untouched.
TEST_F(InternedStringTest, TextsOf65536BytesOrMoreGetTheNullHandle) {
    std::string longest(65535, 'x');
    tov::InternedString kept(longest.c_str());
    ASSERT_TRUE(kept.Exists());
    EXPECT_EQ(kept.GetLength(), 65535u);
    EXPECT_TRUE(kept.Equals(longest.c_str()));

    // Texts that a length cut to 16 bits would wrongly match: 65536 -> 0 and
    // 65542 -> 6 bytes.
    tov::InternedString empty("");
    tov::InternedString six("xxxxxx");
    // With only 16 bits kept, 65536 would become 0, 65542 would become 6 and 200000 would become
    // 3392. Each text is all 'x', so the first two would then match the entries made above; the
    // counts of 2 prove that no such match took a reference.
    for (size_t length : {size_t{65536}, size_t{65536 + 6}, size_t{200000}}) {
        std::string tooLong(length, 'x');
        tov::InternedString refused(tooLong.c_str());
        EXPECT_FALSE(refused.Exists()) << length;
        EXPECT_EQ(empty.GetRefCount(), 2) << length;
        EXPECT_EQ(six.GetRefCount(), 2) << length;
        EXPECT_EQ(kept.GetRefCount(), 2) << length;
    }
    EXPECT_EQ(m_table->GetEntryCount(), 3u);
}

TEST_F(InternedStringTest, Comparisons) {
    tov::InternedString name("Fret Board");
    tov::InternedString none;
    tov::InternedString empty("");
    // The interned pointer itself, for the row where argument and handle share one address. That
    // matters most for the empty text: Contains("") is false for a separate "" but true for the
    // handle's own pointer.
    const char* same = name.GetText();
    struct Case {
        // A pointer, so that a row can refer to a handle above without making another one.
        const tov::InternedString* handle;
        const char* text;
        bool equals, equalsNoCase, contains, containsNoCase;
    };
    // Besides plain matches, the rows fix the edge rules: an empty pattern is not contained in
    // "Fret Board", a null handle equals a null pointer but contains nothing, and "Boards" fails
    // because it runs past the end of the text.
    const Case cases[] = {
        {&name, same, true, true, true, true},
        {&name, "Fret Board", true, true, true, true},
        {&name, "fret board", false, true, false, true},
        {&name, "Board", false, false, true, true},
        {&name, "BOARD", false, false, false, true},
        {&name, "d", false, false, true, true},
        {&name, "Boards", false, false, false, false},
        {&name, "", false, false, false, false},
        {&name, nullptr, false, false, false, false},
        {&none, nullptr, true, true, false, false},
        {&none, "x", false, false, false, false},
        {&empty, "", true, true, false, false},
        {&empty, empty.GetText(), true, true, true, true},
        {&empty, "a", false, false, false, false},
    };
    for (const Case& c : cases) {
        const char* shown = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(c.handle->Equals(c.text), c.equals) << shown;
        EXPECT_EQ(c.handle->EqualsNoCase(c.text), c.equalsNoCase) << shown;
        EXPECT_EQ(c.handle->Contains(c.text), c.contains) << shown;
        EXPECT_EQ(c.handle->ContainsNoCase(c.text), c.containsNoCase) << shown;
    }
}

// The hash multiplies by 33 and adds each byte as a signed value, in 32-bit wraparound arithmetic,
// then takes the remainder by 513. "ab" gives 3299 and so bucket 221. "\xFF" adds -1 and lands in
// bucket 480, where an unsigned byte would give 255; "a\x80" gives 3073 and bucket 508 instead of
// 251.
TEST_F(InternedStringTest, BucketHashTakesBytesAsSigned) {
    struct Case {
        const char* text;
        uint32_t bucket;
    };
    // "ab": 33 * 97 + 98; "\xFF": 0xFFFFFFFF mod 513; "a\x80": 33 * 97 - 128.
    const Case cases[] = {
        {"", 0},
        {"ab", (33u * 97u + 98u) % 513u},
        {"\xFF", 0xFFFFFFFFu % 513u},
        {"a\x80", (33u * 97u - 128u) % 513u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            tov::InternedStringTable::BucketOf(c.text, std::char_traits<char>::length(c.text)),
            c.bucket)
            << c.text;
    }
}

// Eight threads create, copy, reassign and drop handles to overlapping texts, so entries are added
// and removed while others look them up. A lost or doubled reference shows in the exact counts
// taken after the join.
TEST_F(InternedStringTest, CountsStayExactUnderEightThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    constexpr int kShared = 12;
    std::vector<std::string> shared;
    for (int i = 0; i < kShared; ++i) shared.push_back("shared" + std::to_string(i));

    // Holds text 0 for the whole test, so that entry is never removed, while the other shared
    // texts may vanish and return between rounds.
    tov::InternedString anchor(shared[0].c_str());
    // Sized before the threads start and not resized while they run. Each thread touches only
    // kept[t], so the vectors need no lock.
    std::vector<std::vector<tov::InternedString>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::string own = "thread" + std::to_string(t);
            tov::InternedString slot;
            for (int round = 0; round < kRounds; ++round) {
                // Texts that come and go while other threads do the same.
                tov::InternedString common(shared[round % kShared].c_str());
                tov::InternedString mine((own + std::to_string(round % 7)).c_str());
                tov::InternedString copy(common);
                slot = copy;
                slot = mine;
                // The offset by t makes the threads ask for different shared texts in the same
                // round: in round 0 thread 3 takes text 3.
                tov::InternedString again(shared[(round + t) % kShared].c_str());
                copy = again;
            }
            for (int i = 0; i < kShared; ++i) kept[t].emplace_back(shared[i].c_str());
        });
    }
    // Counts are exact only after the join: by then each thread's local handles are gone and just
    // those in kept remain.
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < kShared; ++i) {
        tov::InternedString probe(shared[i].c_str());
        // One handle per thread, the probe, the anchor for text 0, the table.
        int32_t expected = kThreads + 1 + (i == 0 ? 1 : 0) + 1;
        EXPECT_EQ(probe.GetRefCount(), expected) << shared[i];
    }
    // The per-thread texts had no surviving handles, so just the 12 shared ones are left. Text 0
    // was counted 11 above, the others 10.
    EXPECT_EQ(m_table->GetEntryCount(), static_cast<uint32_t>(kShared));
    kept.clear();
    EXPECT_EQ(anchor.GetRefCount(), 2);
    EXPECT_EQ(m_table->GetEntryCount(), 1u);
}

// Uses no fixture, so no table exists here. Creating a handle must then give null instead of
// failing, and this also relies on TearDown having removed the table of an earlier test.
TEST(InternedStringWithoutTable, GivesTheNullHandle) {
    ASSERT_EQ(tov::InternedStringTable::Get(), nullptr);
    tov::InternedString name("early");
    EXPECT_FALSE(name.Exists());
}

TEST_F(InternedStringTest, FixedStringArrayBlocksReleaseTheirHandles) {
    // The elements start as null handles and take no entries, which is why filling two of the
    // three gives an entry count of 2.
    KyFixedString* array = KyFixedString::AllocateArray(3);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(array[i].Exists());
    array[0] = "Diffuse";
    array[2] = "Normal";
    EXPECT_EQ(m_table->GetEntryCount(), 2u);
    // Deleting the block must release both handles; the fixture's final entry count proves it. A
    // null block is accepted, and a count of 0x20000000 elements is refused with null.
    KyFixedString::DeleteArray(array);
    KyFixedString::DeleteArray(nullptr);
    EXPECT_EQ(KyFixedString::AllocateArray(0x20000000u), nullptr);
}

// The size is one past the highest index set so far, even when a null was stored there, and the
// effective size counts the non-null entries. SetSize changes the maximum, not the number of
// entries in use, unless it cuts some off.
TEST_F(InternedStringTest, FixedStringArrayTracksSizeAndNonEmptyEntries) {
    KyFixedString a("POSITION");
    KyFixedString b("NORMAL");
    KyFixedString none;
    {
        KyFixedStringArray array(4, 2);
        EXPECT_EQ(array.GetMaxSize(), 4);
        EXPECT_EQ(array.GetGrowBy(), 2);
        struct Step {
            uint16_t index;
            const KyFixedString* handle;
            bool stored;
            uint16_t size, nonEmpty;
        };
        // The rows run in order on one array, and each expectation builds on the state left by the
        // row before it.
        const Step steps[] = {
            {2, &a, true, 3, 1},     // beyond the size: the size follows
            {0, &none, true, 3, 1},  // null over null
            {0, &b, true, 3, 2},     // fills an empty entry
            {2, &b, true, 3, 2},     // replaces a non-empty entry
            {2, &none, true, 3, 1},  // empties it
            {3, &none, true, 4, 1},  // a null beyond the size still extends it
            {4, &a, false, 4, 1},    // at the maximum: nothing stored
        };
        for (const Step& step : steps) {
            EXPECT_EQ(array.SetAt(step.index, *step.handle), step.stored) << step.index;
            EXPECT_EQ(array.GetSize(), step.size) << step.index;
            EXPECT_EQ(array.GetEffectiveSize(), step.nonEmpty) << step.index;
        }
        EXPECT_EQ(array.GetAt(0), b);
        EXPECT_FALSE(array.GetAt(9).Exists());
        // The handle b, entry 0 and the table make 3; the copy of b that entry 2 held was released
        // when null replaced it.
        EXPECT_EQ(b.GetRefCount(), 3);

        array.SetAt(1, a);
        ASSERT_EQ(array.GetEffectiveSize(), 2);
        array.SetSize(6);  // growing keeps the entries
        EXPECT_EQ(array.GetMaxSize(), 6);
        EXPECT_EQ(array.GetSize(), 4);
        EXPECT_EQ(array.GetAt(1), a);
        EXPECT_EQ(array.GetAt(0), b);
        EXPECT_EQ(a.GetRefCount(), 3);

        array.SetSize(1);  // shrinking drops entries 1 and up
        EXPECT_EQ(array.GetSize(), 1);
        EXPECT_EQ(array.GetEffectiveSize(), 1);
        EXPECT_EQ(a.GetRefCount(), 2);
        EXPECT_EQ(b.GetRefCount(), 3);
        EXPECT_EQ(array.GetAt(0), b);

        // A maximum of zero drops the last entry and makes SetAt refuse index 0. The array can
        // still be grown again, and the entry stored next is left for the destructor.
        array.SetSize(0);
        EXPECT_EQ(array.GetSize(), 0);
        EXPECT_EQ(array.GetEffectiveSize(), 0);
        EXPECT_FALSE(array.SetAt(0, a));
        EXPECT_EQ(b.GetRefCount(), 2);
        array.SetSize(2);
        array.SetAt(1, a);
    }
    // Read after the array's scope has ended: only a and the table still count, so the destructor
    // released entry 1.
    EXPECT_EQ(a.GetRefCount(), 2);
}

}  // namespace
