// Play-next items: commands, slots and ids, the builders' checks, look-ups,
// the clean-up after a played item and the master event.
#include <cstring>

#include "game/career/playnext/TQPlayNextPractice.h"
#include "game/career/tests/PlayNextSupport.h"

namespace {

using namespace playnexttest;
using TQPlayNext::RiffKind;

// Both ids are written as 32 upper-case hex digits, the form the commands print, so expected
// strings can hold them unchanged.
constexpr const char* kSongA = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kSongB = "FFEEDDCCBBAA99887766554433221100";

// The tests make events and event songs as entities, pass them to the TQPlayNext builders, and
// inspect the resulting items in the profile by slot key or by command.
class PlayNextItems : public PlayNextRig {
protected:
    // The id ends up in the item's command, so it decides whether two events are the same: 7 gives
    // AddEvent(7). The guitar class decides which events compete to be the master event.
    tun::EntityPtr Event(uint32_t id, const char* guitarClass = "Standard") {
        tun::EntityPtr event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, id);
        Set(event.Get(), ids::kGuitarClass, guitarClass);
        Set(event.Get(), ids::kEventTitle, "3 songs at the Pier");
        return event;
    }
    // The song text comes back inside the commands built from this entity, and cqp is copied to
    // the item as the points needed to qualify.
    tun::EntityPtr EventSong(const char* song, uint32_t cqp) {
        tun::EntityPtr eventSong = world.Spawn("EventSong");
        Set(eventSong.Get(), 0x9FD0B55Du, song);
        Set(eventSong.Get(), ids::kCQPRequired, cqp);
        return eventSong;
    }
};

// An item's command is also its identity for look-ups and for refusing duplicates, so every
// character counts. A section is printed as name:number, here chorus:3. The three phrase kinds
// differ in their prefix and in the leading 64, 63 or 62. The argument order is not always the
// printed one: the unqualified song prints its event id before the song.
TEST(PlayNextCommands, EveryKindFormatsItsCommand) {
    TQChartSection section;
    std::strcpy(section.name, "chorus");
    section.number = 3;
    const struct {
        tov::utf8string command;
        const char* expected;
    } cases[] = {
        {TQPlayNext::FormatAddEventCommand(12), "AddEvent(12)"},
        {TQPlayNext::FormatEventUnqualifiedSongCommand(kSongA, 4),
         "EventUnqualifiedSong(4,00112233445566778899AABBCCDDEEFF)"},
        {TQPlayNext::FormatEventUntriedSongCommand(kSongA),
         "EventUntriedSong(00112233445566778899AABBCCDDEEFF)"},
        {TQPlayNext::FormatNewSongCommand(kSongA), "NewSong(75,00112233445566778899AABBCCDDEEFF)"},
        {TQPlayNext::FormatPracticeSongCommand(kSongA),
         "PracticeSong(69,00112233445566778899AABBCCDDEEFF)"},
        {TQPlayNext::FormatArticulationCommand("Bends", 2), "Articulation(Bends,2)"},
        {TQPlayNext::FormatChordBookCommand(kSongA, 5),
         "ChordBook(00112233445566778899AABBCCDDEEFF,5)"},
        {TQPlayNext::FormatAcceleratorSectionCommand(kSongA, section),
         "RiffAccelerator_Section(00112233445566778899AABBCCDDEEFF,chorus:3)"},
        {TQPlayNext::FormatFreeSpeedSectionCommand(kSongA, section),
         "RiffFreeSpeed_Section(00112233445566778899AABBCCDDEEFF,chorus:3)"},
        {TQPlayNext::FormatLevellerSectionCommand(kSongA, section),
         "RiffLeveller_Section(00112233445566778899AABBCCDDEEFF,chorus:3)"},
        {TQPlayNext::FormatPhraseCommand(RiffKind::Accelerator, "L", kSongA, "riff", 2),
         "RiffAccelerator_Phrase(64,L,00112233445566778899AABBCCDDEEFF,riff,2)"},
        {TQPlayNext::FormatPhraseCommand(RiffKind::FreeSpeed, "L", kSongA, "riff", 2),
         "RiffFreeSpeed_Phrase(63,L,00112233445566778899AABBCCDDEEFF,riff,2)"},
        {TQPlayNext::FormatPhraseCommand(RiffKind::Leveller, "L", kSongA, "riff", 2),
         "RiffLeveller_Phrase(62,L,00112233445566778899AABBCCDDEEFF,riff,2)"},
        {TQPlayNext::FormatPhraseLabel(RiffKind::Leveller, "Night Drive", "riff", 4),
         "Night Drive - [Leveller] Phrase riff/4"},
        {TQPlayNext::FormatStrumfairCommand("Duck Hunt"), "Strumfair(Duck Hunt)"},
        {TQPlayNext::FormatUnlockCommand("Pedal_Fuzz"), "Unlock(Pedal_Fuzz)"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.expected);
        EXPECT_STREQ(one.command.c_str(), one.expected);
    }
}

TEST(PlayNextCommands, AChartNameWithoutTerminatorIsCutAtItsThirtyTwoBytes) {
    // The section's name fills all 32 bytes and the number follows it in the
    // record: a reader that looks for the NUL would run into the number.
    TQChartSection section;
    std::memset(section.name, 'x', sizeof(section.name));
    // The number is made of four equal non-zero bytes, so a reader that runs past the name meets
    // no zero byte there and would add visible letters. Read properly, it prints as 1094795585.
    section.number = 0x41414141;
    const tov::utf8string command = TQPlayNext::FormatLevellerSectionCommand(kSongA, section);
    EXPECT_STREQ(command.c_str(), ("RiffLeveller_Section(00112233445566778899AABBCCDDEEFF," +
                                   std::string(32, 'x') + ":1094795585)")
                                      .c_str());
    // Phrase names follow the same rule: a full name of 32 characters is kept whole and read no
    // further.
    TQChartPhrase phrase;
    std::memset(phrase.name, 'p', sizeof(phrase.name));
    EXPECT_EQ(TQPlayNext::ChartName(phrase.name).length(), 32u);
}

TEST_F(PlayNextItems, TheSameEventTwiceMakesOneItemAndARetiredOneMakesRoomForASecond) {
    tun::EntityPtr event = Event(7);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), event.Get());
    // The second call finds an active item with the same command and leaves it alone, so slot "0"
    // stays the only one.
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), event.Get());
    ASSERT_EQ(Keys(), std::vector<std::string>({"0"}));
    tun::Entity* first = Item("0");
    EXPECT_EQ(Text(first, ids::kCompareStr), "AddEvent(7)");
    EXPECT_EQ(Text(first, ids::kPlayNextType), "Event");
    EXPECT_EQ(Text(first, ids::kPlayNextSubType), "Normal");
    EXPECT_EQ(Text(first, ids::kGameTypeName), "PlaySong_Flow_Event");
    EXPECT_EQ(Number(first, ids::kPriority), 175u);
    EXPECT_EQ(Text(first, ids::kEventTitle), "3 songs at the Pier");
    EXPECT_EQ(Text(first, ids::kGuitarClass), "Standard");
    // The builder also writes the command back to the event entity, which lets the event name its
    // item later.
    EXPECT_EQ(Text(event.Get(), 0x7A72F161u), "AddEvent(7)") << "the event's PlayNextCommand";
    tov::utf8string entry;
    first->GetPropertyValueByKey(ids::kCommandOnSelected, tov::utf8string("Command"), &entry,
                                 tun::StringType::kDataType);
    EXPECT_STREQ(entry.c_str(), "StartEvent");

    // Retiring sets a flag and removes nothing. Look-ups pass over the retired item, so the same
    // event can be added again, but it must go to slot "1" and takes a larger id.
    TQPlayNext::RetireItem(first);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), event.Get());
    ASSERT_EQ(Keys(), std::vector<std::string>({"0", "1"}));
    EXPECT_TRUE(Flag(Item("0"), ids::kCleaned)) << "the retired item keeps its slot";
    EXPECT_GT(Number(Item("1"), ids::kPlayNextId), Number(first, ids::kPlayNextId));
}

// Slot keys are numbers as text, and a new item takes the lowest one that is missing or holds a
// null reference. Taking the number of entries instead would overwrite a live item whenever there
// is a gap.
TEST_F(PlayNextItems, ANewItemTakesTheFirstFreeSlot) {
    // Keys "0" to "4" with "2" null, then "0", "1", "3".
    for (uint32_t i = 0; i < 5; ++i) {
        // The same song is added each time, so the item must be retired before the next round; an
        // active one would be found again and no new slot would be filled.
        TQPlayNext::AddNewSong(fake, Song(kSongA), profile.Get(), profile.Get());
        TQPlayNext::RetireItem(Item(std::to_string(i).c_str()));
    }
    ASSERT_EQ(Keys().size(), 5u);
    // The key "2" stays in the map with a null reference, which must count as free although the
    // key exists.
    const tun::EntityID none = tun::kDefaultEntityRef;
    profile->SetPropertyValueByKey(ids::kPlayNextSaveData, tov::utf8string("2"), &none,
                                   tun::kEntityRefDataType);
    tun::Entity* made = TQPlayNext::CreateItem(fake, profile.Get(), ids::kSongItemModel);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Item("2"), made);
    // Keys "0" to "4" are all taken now, so the count, 5, gives the next key.
    made = TQPlayNext::CreateItem(fake, profile.Get(), ids::kSongItemModel);
    EXPECT_EQ(Item("5"), made) << "no free key: the count";

    profile->RemovePropertyKey(ids::kPlayNextSaveData, tov::utf8string("2"));
    profile->RemovePropertyKey(ids::kPlayNextSaveData, tov::utf8string("4"));
    profile->RemovePropertyKey(ids::kPlayNextSaveData, tov::utf8string("5"));
    // Three entries with a gap: the count would give "3", which is in use, so the gap at "2" has
    // to be found first.
    ASSERT_EQ(Keys(), std::vector<std::string>({"0", "1", "3"}));
    made = TQPlayNext::CreateItem(fake, profile.Get(), ids::kSongItemModel);
    EXPECT_EQ(Item("2"), made);
    EXPECT_EQ(TQPlayNext::CreateItem(fake, profile.Get(), 0x1234u), nullptr) << "unknown model";
}

// The call returns the stored value and stores the next one. After 0xFFFFFFFF the counter goes to
// 1, not back to 0. A null entity, or one without the counter property, gives 0 as well, so a
// result of 0 does not prove that an id was allocated.
TEST_F(PlayNextItems, TheCounterStartsAtZeroAndWrapsToOne) {
    EXPECT_EQ(TQPlayNext::AllocatePlayNextId(profile.Get()), 0u);
    EXPECT_EQ(Number(profile.Get(), ids::kNextPlayNextId), 1u);
    Set(profile.Get(), ids::kNextPlayNextId, 0xFFFFFFFFu);
    EXPECT_EQ(TQPlayNext::AllocatePlayNextId(profile.Get()), 0xFFFFFFFFu);
    EXPECT_EQ(Number(profile.Get(), ids::kNextPlayNextId), 1u);
    EXPECT_EQ(TQPlayNext::AllocatePlayNextId(nullptr), 0u);
    tun::EntityPtr noCounter = world.Spawn("Event");
    EXPECT_EQ(TQPlayNext::AllocatePlayNextId(noCounter.Get()), 0u);
}

// The chord template has no name, technique 9 is unknown and the pedal's last text is empty, so
// each builder must give up. The unchanged counter shows that this check comes before an id is
// taken; otherwise failed attempts would use up ids.
TEST_F(PlayNextItems, BuildersWithoutTheirNamesMakeNothingAndLookNothingUp) {
    TQChordTemplate unnamed;
    TQPlayNext::AddChordBook(fake, Song(kSongA), profile.Get(), profile.Get(), 0, unnamed);
    TQPlayNext::AddArticulation(fake, 9, profile.Get(), profile.Get());
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", ""};
    TQPlayNext::AddUnlock(fake, profile.Get(), "Pedal_Fuzz");
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Number(profile.Get(), ids::kNextPlayNextId), 0u) << "no id was handed out";

    // The same calls succeed once the names exist, so the names were the only thing lacking. The
    // items fill slots "0" to "2" in call order, which the checks below rely on.
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", "A fuzz pedal"};
    fake.techniques[9] = "Slides";
    TQChordTemplate named;
    std::strcpy(named.name, "Am");
    TQPlayNext::AddUnlock(fake, profile.Get(), "Pedal_Fuzz");
    TQPlayNext::AddArticulation(fake, 9, profile.Get(), profile.Get());
    TQPlayNext::AddChordBook(fake, Song(kSongA), profile.Get(), profile.Get(), 4, named);
    EXPECT_EQ(Active(), std::vector<std::string>({"Unlock(Pedal_Fuzz)", "Articulation(Slides,9)",
                                                  "ChordBook(00112233445566778899AABBCCDDEEFF,4)"}));
    EXPECT_EQ(Text(Item("0"), ids::kPlayNextSubType), "Pedal");
    EXPECT_EQ(Number(Item("2"), ids::kPriority), 66u);
    EXPECT_EQ(Text(Item("2"), ids::kChordName), "Am");
}

TEST_F(PlayNextItems, SectionItemsKeepTheirLevelsUnderPositionKeys) {
    fake.displayNames[kSongA] = "Night Drive";
    TQChartSection section;
    std::strcpy(section.name, "solo");
    section.number = 2;
    TQPlayNext::TQSectionParameters parameters;
    // The entity that supplies the item's id is passed separately from the one that holds the
    // item. Here the profile is both.
    parameters.counter = profile.Get();
    parameters.sectionIndex = 5;
    // The parameters keep only a pointer, so the section must stay alive until AddSection returns.
    parameters.section = &section;
    parameters.levels = {3, 1, 4};
    parameters.mastery = 42.5f;
    TQPlayNext::AddSection(fake, RiffKind::Accelerator, Song(kSongA), profile.Get(), parameters);
    tun::Entity* item = Item("0");
    EXPECT_EQ(Text(item, ids::kCompareStr),
              "RiffAccelerator_Section(00112233445566778899AABBCCDDEEFF,solo:2)");
    EXPECT_EQ(Text(item, ids::kSongDisplayName), "Night Drive");
    EXPECT_EQ(Number(item, ids::kSectionIndex), 5u);
    for (int32_t i = 0; i < 3; ++i) {
        // The start value -9 is none of the expected levels, so a read that finds no entry cannot
        // pass as a match. The levels 3, 1 and 4 are stored under the keys "0", "1" and "2".
        int32_t level = -9;
        item->GetPropertyValueByKey(ids::kSectionPhraseLevels, tov::utf8string(std::to_string(i).c_str()),
                                    &level, tun::SInt32Type::kDataType);
        EXPECT_EQ(level, parameters.levels[i]) << i;
    }
    TQChartPhrase phrase;
    std::strcpy(phrase.name, "riff");
    // The command contains the readable label as well as the song id, so it depends on the song's
    // display name. Of the last two arguments only the 2 appears in it, once in the label and once
    // at the end.
    TQPlayNext::AddPhrase(fake, RiffKind::Leveller, phrase, Song(kSongA), profile.Get(),
                          profile.Get(), 1, 2);
    EXPECT_EQ(Text(Item("1"), ids::kCompareStr),
              "RiffLeveller_Phrase(62,Night Drive - [Leveller] Phrase "
              "riff/2,00112233445566778899AABBCCDDEEFF,riff,2)");
}

TEST_F(PlayNextItems, LookUpsIgnoreEmptyCommandsAndRetiredItems) {
    // An item made without a builder keeps an empty command. It takes slot "0" and would be the
    // match if an empty search were allowed.
    tun::Entity* blank = TQPlayNext::CreateItem(fake, profile.Get(), ids::kSongItemModel);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(TQPlayNext::FindItem(fake, profile.Get(), ""), nullptr)
        << "an empty command finds nothing, even the item with an empty command";
    TQPlayNext::AddNewSong(fake, Song(kSongA), profile.Get(), profile.Get());
    const tov::utf8string command = TQPlayNext::FormatNewSongCommand(kSongA);
    tun::Entity* item = TQPlayNext::FindItem(fake, profile.Get(), command.c_str());
    ASSERT_EQ(item, Item("1"));
    // Marking twice shows that the flag is set and not toggled.
    TQPlayNext::MarkSuccessful(fake, profile.Get(), command.c_str());
    TQPlayNext::MarkSuccessful(fake, profile.Get(), command.c_str());
    EXPECT_TRUE(Flag(item, ids::kSuccessfulPerformance));

    TQPlayNext::ForceClean(profile.Get(), world.entities.Get(), command.c_str());
    EXPECT_EQ(TQPlayNext::FindItem(fake, profile.Get(), command.c_str()), nullptr);
    // Both earlier slots are still held, one by the blank item and one by the retired item, so the
    // rebuilt item goes to "2".
    TQPlayNext::AddNewSong(fake, Song(kSongA), profile.Get(), profile.Get());
    EXPECT_EQ(TQPlayNext::FindItem(fake, profile.Get(), command.c_str()), Item("2")) << "rebuilt";
}

// What a clean-up does depends on the kind of item. An unlock item is retired at once, an
// articulation waits for its successful performance, and an interval item is not retired even when
// it was performed.
TEST_F(PlayNextItems, AnUnlockIsRetiredUnperformedAndAnArticulationIsKept) {
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", "A fuzz pedal"};
    fake.techniques[1] = "Bends";
    TQPlayNext::AddUnlock(fake, profile.Get(), "Pedal_Fuzz");
    TQPlayNext::AddArticulation(fake, 1, profile.Get(), profile.Get());
    TQPlayNext::CleanItem(fake, profile.Get(), Item("0"));
    TQPlayNext::CleanItem(fake, profile.Get(), Item("1"));
    EXPECT_EQ(Active(), std::vector<std::string>({"Articulation(Bends,1)"}));
    Set(Item("1"), ids::kSuccessfulPerformance, true);
    TQPlayNext::CleanItem(fake, profile.Get(), Item("1"));
    EXPECT_TRUE(Active().empty());
    tun::Entity* interval = TQPlayNext::CreateItem(fake, profile.Get(), ids::kIntervalItemModel);
    Set(interval, ids::kSuccessfulPerformance, true);
    TQPlayNext::CleanItem(fake, profile.Get(), interval);
    EXPECT_FALSE(Flag(interval, ids::kCleaned)) << "an interval item is left alone";
}

// A song's save can hold items of its own, separate from the profile's. The song search must look
// in that save alone and give null when the song, the player or the command leads nowhere.
TEST_F(PlayNextItems, ASongItemIsFoundInTheSongsSaveOnly) {
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", "A fuzz pedal"};
    const tov::ID128 song = Song("5F0A0004000000000000000000000001");
    tun::EntityPtr save = world.Spawn("TestProfile");
    fake.songSaves[song.ToString().c_str()] = save.Get();
    // The same command is put into both containers, so only comparing the entity itself can tell
    // which one was searched.
    TQPlayNext::AddUnlock(fake, save.Get(), "Pedal_Fuzz");
    TQPlayNext::AddUnlock(fake, profile.Get(), "Pedal_Fuzz");
    tun::Entity* found = TQPlayNext::FindSongItem(fake, 0, song, "Unlock(Pedal_Fuzz)");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, TQPlayNext::ItemAtKey(save.Get(), world.entities.Get(), tov::utf8string("0")))
        << "the song's save holds it, not the profile";
    const struct {
        const char* what;
        int32_t player;
        tov::ID128 song;
        const char* command;
    } none[] = {{"a song never played", 0, Song("5F0A0004000000000000000000000002"),
                 "Unlock(Pedal_Fuzz)"},
                {"a zero song", 0, tov::ID128(), "Unlock(Pedal_Fuzz)"},
                {"an empty command", 0, song, ""},
                {"an unknown command", 0, song, "Unlock(Other)"},
                {"no profile", 1, song, "Unlock(Pedal_Fuzz)"}};
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TQPlayNext::FindSongItem(fake, c.player, c.song, c.command), nullptr);
    }
}

// This look-up works below FindItem and, unlike it, accepts an empty command. Retired items are
// passed over in both. The three items take slots "0", "1" and "2" in the order they are made.
TEST_F(PlayNextItems, TheLookUpFindsTheFirstActiveEqualCommandWrittenOrDefault) {
    tun::Entity* unwritten = TQPlayNext::CreateItem(fake, profile.Get(), ids::kUnlockItemModel);
    tun::Entity* retired = TQPlayNext::CreateItem(fake, profile.Get(), ids::kUnlockItemModel);
    tun::Entity* active = TQPlayNext::CreateItem(fake, profile.Get(), ids::kUnlockItemModel);
    ASSERT_NE(active, nullptr);
    Set(retired, ids::kCompareStr, "Unlock(A)");
    Set(retired, ids::kCleaned, true);
    Set(active, ids::kCompareStr, "Unlock(A)");
    tov::utf8string key;
    ASSERT_TRUE(TQPlayNext::FindItemKeyByCommand(profile.Get(), world.entities.Get(), key,
                                                 "Unlock(A)"));
    EXPECT_STREQ(key.c_str(), "2") << "the retired item before it is passed over";
    ASSERT_TRUE(TQPlayNext::FindItemKeyByCommand(profile.Get(), world.entities.Get(), key, ""));
    EXPECT_STREQ(key.c_str(), "0") << "an item never given a command holds the model's empty one";
    EXPECT_FALSE(TQPlayNext::FindItemKeyByCommand(profile.Get(), world.entities.Get(), key,
                                                  "Unlock(B)"));
    (void)unwritten;
}

// The song's save stores the items while the profile hands out their ids, so one counter serves
// all of a player's containers. The arcade command carries the looked-up name, Racer, and the
// unlock key is kept as a property of the item.
TEST_F(PlayNextItems, TechniqueAndArcadeRecommendationsGoToTheSongsSaveCountedByTheProfile) {
    fake.techniques[3] = "Bends";
    fake.strumfair["Arcade_Racer"] = "Racer";
    const tov::ID128 song = Song("5F0A0004000000000000000000000001");
    tun::EntityPtr save = world.Spawn("TestProfile");
    fake.songSaves[song.ToString().c_str()] = save.Get();
    TQPlayNext::RecommendArticulation(fake, 0, song, 3);
    TQPlayNext::RecommendStrumfair(fake, 0, song, "Arcade_Racer");
    // The repeated recommendation finds the first one in the save, so the list keeps two items and
    // the counter stops at 2.
    TQPlayNext::RecommendArticulation(fake, 0, song, 3);
    EXPECT_EQ(Active(save.Get()), (std::vector<std::string>{"Articulation(Bends,3)",
                                                            "Strumfair(Racer)"}));
    EXPECT_TRUE(Active().empty()) << "the profile holds none of them";
    EXPECT_EQ(Number(profile.Get(), ids::kNextPlayNextId), 2u) << "the profile counts them";
    tun::Entity* arcade =
        TQPlayNext::ItemAtKey(save.Get(), world.entities.Get(), tov::utf8string("1"));
    EXPECT_EQ(Text(arcade, ids::kStrumfairUnlockKey), "Arcade_Racer");
    EXPECT_EQ(Text(arcade, ids::kPlayNextType), "Strumfair");
    tun::Entity* lesson =
        TQPlayNext::ItemAtKey(save.Get(), world.entities.Get(), tov::utf8string("0"));
    EXPECT_EQ(Text(lesson, ids::kGameTypeName), "PlaySong_Techniques");

    // A song never played, an empty key or no profile make nothing.
    const tov::ID128 other = Song("5F0A0004000000000000000000000002");
    // Each call lacks one thing: a save for the song, an unlock key, or a profile for player 1.
    // The counter still being 2 afterwards shows that no id was spent on them.
    TQPlayNext::RecommendArticulation(fake, 0, other, 3);
    TQPlayNext::RecommendStrumfair(fake, 0, song, "");
    TQPlayNext::RecommendStrumfair(fake, 1, song, "Arcade_Other");
    EXPECT_EQ(Active(save.Get()).size(), 2u);
    EXPECT_EQ(Number(profile.Get(), ids::kNextPlayNextId), 2u);
}

TEST_F(PlayNextItems, CleanDependenciesNeedsBothEntitiesByTheirIds) {
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", "A fuzz pedal"};
    TQPlayNext::AddUnlock(fake, profile.Get(), "Pedal_Fuzz");
    const tun::EntityID item = Item("0")->GetID();
    // Any id far above the last one made will do, since it only has to belong to no entity.
    const tun::EntityID missing = item + 1000;
    const struct {
        const char* what;
        tun::EntityID profile;
        tun::EntityID item;
    } untouched[] = {{"null item id", profile->GetID(), 0},
                     {"missing item", profile->GetID(), missing},
                     {"missing profile", missing, item},
                     {"null profile id", 0, item}};
    for (const auto& c : untouched) {
        SCOPED_TRACE(c.what);
        TQPlayNext::CleanDependencies(fake, c.profile, c.item);
        EXPECT_EQ(Active(), std::vector<std::string>({"Unlock(Pedal_Fuzz)"}));
    }
    // With both ids valid the same item is retired, so the calls above failed because of their ids
    // and not because of the item.
    TQPlayNext::CleanDependencies(fake, profile->GetID(), item);
    EXPECT_TRUE(Active().empty()) << "an unperformed unlock item is retired";
}

// Unqualified-song commands name the event, but untried-song commands name only the song. The
// second untried call for song A therefore adds nothing, and five calls make four items.
TEST_F(PlayNextItems, APerformedEventRetiresOnlyItsOwnSongItems) {
    tun::EntityPtr seven = Event(7);
    tun::EntityPtr eight = Event(8);
    tun::EntityPtr songA = EventSong(kSongA, 10);
    tun::EntityPtr songB = EventSong(kSongB, 10);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), seven.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, songA.Get(), profile.Get(), seven.Get());
    TQPlayNext::AddEventUntriedSong(fake, songA.Get(), profile.Get(), seven.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, songB.Get(), profile.Get(), eight.Get());
    TQPlayNext::AddEventUntriedSong(fake, songA.Get(), profile.Get(), eight.Get());
    ASSERT_EQ(Keys().size(), 4u) << "the untried song names only the song";
    // Slot "0" is event 7. Cleaning it retires the event, its unqualified song and the untried
    // item of song A. That untried item was asked for by event 8 too, but it is shared and goes as
    // well. Only event 8's unqualified song B is left.
    Set(Item("0"), ids::kSuccessfulPerformance, true);
    TQPlayNext::CleanItem(fake, profile.Get(), Item("0"));
    EXPECT_EQ(Active(), std::vector<std::string>(
                            {"EventUnqualifiedSong(8,FFEEDDCCBBAA99887766554433221100)"}));
}

// Points are set, not added up: 9 followed by 10 leaves 10, not 19. The requirement of 10 is met
// at exactly 10, and the change to qualified happens in CleanAfterSong, not when the points are
// set.
TEST_F(PlayNextItems, PointsQualifyAtTheRequirementAndThenStop) {
    tun::EntityPtr event = Event(3);
    tun::EntityPtr song = EventSong(kSongA, 10);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), event.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, song.Get(), profile.Get(), event.Get());
    tun::Entity* item = Item("1");
    EXPECT_EQ(Number(item, ids::kCQPRequired), 10u);
    TQPlayNext::SetEventSongPoints(fake, profile.Get(), Song(kSongA), 9);
    TQPlayNext::CleanAfterSong(fake, profile.Get(), Song(kSongA));
    EXPECT_FALSE(Flag(item, ids::kQualified));
    EXPECT_FALSE(Flag(Item("0"), ids::kQualified)) << "its event waits";
    TQPlayNext::SetEventSongPoints(fake, profile.Get(), Song(kSongA), 10);
    // The order inside this one call matters: the song item qualifies and is retired first, and
    // only then does its event find no pending song and qualify too.
    TQPlayNext::CleanAfterSong(fake, profile.Get(), Song(kSongA));
    EXPECT_TRUE(Flag(item, ids::kQualified));
    EXPECT_TRUE(Flag(item, ids::kCleaned)) << "a qualified song item is retired";
    EXPECT_TRUE(Flag(Item("0"), ids::kQualified)) << "no song pending: the event qualifies";
    // The record reads player/class, so this song counted once for player 0 in class 1.
    EXPECT_EQ(fake.qualified, std::vector<std::string>({"0/1"}));
    TQPlayNext::SetEventSongPoints(fake, profile.Get(), Song(kSongA), 4);
    EXPECT_EQ(Number(item, ids::kPointsEarned), 10u) << "no more points once qualified";
}

// Event 5 needs both songs. With 15 of 10 points for song A it still waits for song B, and with 25
// of 20 for song B it qualifies. Event 0 has no pending songs at all, which would otherwise be
// enough, but id 0 is shut out.
TEST_F(PlayNextItems, EventsQualifyWhenBothSongsDidButEventZeroNever) {
    tun::EntityPtr zero = Event(0);
    tun::EntityPtr five = Event(5);
    tun::EntityPtr songA = EventSong(kSongA, 10);
    tun::EntityPtr songB = EventSong(kSongB, 20);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), zero.Get());
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), five.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, songA.Get(), profile.Get(), five.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, songB.Get(), profile.Get(), five.Get());
    TQPlayNext::SetEventSongPoints(fake, profile.Get(), Song(kSongA), 15);
    TQPlayNext::CleanAfterSong(fake, profile.Get(), Song(kSongA));
    EXPECT_FALSE(Flag(Item("1"), ids::kQualified)) << "the second song is pending";
    TQPlayNext::SetEventSongPoints(fake, profile.Get(), Song(kSongB), 25);
    TQPlayNext::CleanAfterSong(fake, profile.Get(), Song(kSongB));
    EXPECT_TRUE(Flag(Item("1"), ids::kQualified));
    EXPECT_FALSE(Flag(Item("0"), ids::kQualified)) << "EventId 0";
}

// The item lives in a second profile, yet the result is recorded as 0/2: player 0 with class 2,
// because the song is listed as a bass song. No event item exists here, so a song can qualify
// without one.
TEST_F(PlayNextItems, AQualifiedBassSongCountsInPlayerZerosBassStatistics) {
    fake.bassSongs[kSongB] = 1;
    tun::EntityPtr secondProfile = world.Spawn("TestProfile");
    fake.secondProfile = secondProfile.Get();
    tun::EntityPtr event = Event(2, "Bass");
    tun::EntityPtr song = EventSong(kSongB, 5);
    TQPlayNext::AddEventUnqualifiedSong(fake, song.Get(), secondProfile.Get(), event.Get());
    TQPlayNext::SetEventSongPoints(fake, secondProfile.Get(), Song(kSongB), 5);
    TQPlayNext::CleanAfterSong(fake, secondProfile.Get(), Song(kSongB));
    EXPECT_EQ(fake.qualified, std::vector<std::string>({"0/2"}))
        << "only player 0 has a career, whatever the container";
}

TEST_F(PlayNextItems, APerformedNewSongRetiresTheSongsOtherItems) {
    tun::EntityPtr event = Event(4);
    tun::EntityPtr song = EventSong(kSongA, 10);
    TQPlayNext::AddNewSong(fake, Song(kSongA), profile.Get(), profile.Get());
    TQPlayNext::AddPracticeSong(fake, Song(kSongA), profile.Get(), profile.Get());
    TQPlayNext::AddEventUntriedSong(fake, song.Get(), profile.Get(), event.Get());
    TQPlayNext::AddEventUnqualifiedSong(fake, song.Get(), profile.Get(), event.Get());
    TQPlayNext::AddNewSong(fake, Song(kSongB), profile.Get(), profile.Get());
    // Slot "2" holds the untried-song item, after the new-song and practice items, so its
    // performance starts the clean-up. The other two items of song A go with it. The
    // unqualified-song item stays, because it still waits for its points, and song B is not
    // affected.
    Set(Item("2"), ids::kSuccessfulPerformance, true);
    TQPlayNext::CleanItem(fake, profile.Get(), Item("2"));
    EXPECT_EQ(Active(), std::vector<std::string>(
                            {"EventUnqualifiedSong(4,00112233445566778899AABBCCDDEEFF)",
                             "NewSong(75,FFEEDDCCBBAA99887766554433221100)"}));
}

// At most one event per guitar class is the master. Among candidates of a class the smaller
// PlayNextId wins, which means the item that was made first.
TEST_F(PlayNextItems, TheOlderEventBecomesMasterAndTheOtherClassIsUntouched) {
    tun::EntityPtr bass = Event(1, "Bass");
    tun::EntityPtr older = Event(2);
    tun::EntityPtr newer = Event(3);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), bass.Get());
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), older.Get());
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), newer.Get());
    // The bass event gets its flag by hand, so the later checks can show that choosing a Standard
    // master does not take it away.
    Set(Item("0"), ids::kMasterPlayNextEvent, true);
    ASSERT_TRUE(TQPlayNext::SelectNextMasterEvent(fake, profile.Get()));
    EXPECT_TRUE(Flag(Item("1"), ids::kMasterPlayNextEvent)) << "the smaller PlayNextId";
    EXPECT_FALSE(Flag(Item("2"), ids::kMasterPlayNextEvent));
    // Choosing by event id moves the flag from event 2 to event 3, so the old master of the class
    // has to be cleared in the same step.
    ASSERT_TRUE(TQPlayNext::SelectMasterEvent(fake, profile.Get(), 3));
    EXPECT_FALSE(Flag(Item("1"), ids::kMasterPlayNextEvent));
    EXPECT_TRUE(Flag(Item("2"), ids::kMasterPlayNextEvent));
    EXPECT_TRUE(Flag(Item("0"), ids::kMasterPlayNextEvent)) << "the bass event keeps its flag";
}

// The two selections differ on purpose in what they accept: a qualified event cannot be named
// directly but can still come up as the next one. A successful performance rules an event out even
// if it already carries the master flag.
TEST_F(PlayNextItems, AQualifiedEventIsRefusedBySelectButTakenBySelectNext) {
    tun::EntityPtr event = Event(6);
    TQPlayNext::AddEvent(fake, profile.Get(), profile.Get(), event.Get());
    TQPlayNext::SetQualified(Item("0"));
    EXPECT_FALSE(TQPlayNext::SelectMasterEvent(fake, profile.Get(), 6));
    EXPECT_FALSE(Flag(Item("0"), ids::kMasterPlayNextEvent));
    EXPECT_TRUE(TQPlayNext::SelectNextMasterEvent(fake, profile.Get()));
    EXPECT_TRUE(Flag(Item("0"), ids::kMasterPlayNextEvent));
    Set(Item("0"), ids::kSuccessfulPerformance, true);
    EXPECT_FALSE(TQPlayNext::SelectNextMasterEvent(fake, profile.Get())) << "performed: never";
}

TEST_F(PlayNextItems, NewSongsAreOfferedForShippingNamedUnsavedArrangements) {
    const std::vector<TQPlayNext::TQNewSongCandidate> arrangements = {
        {Song(kSongA), true, "SongOne", "Lead", false},
        {Song(kSongB), true, "SongTwo", "Bass", true},                            // saved
        {Song("0000000000000000000000000000000A"), false, "SongThree", "Lead", false},  // not shipping
        {Song("0000000000000000000000000000000B"), true, "", "Rhythm", false},     // no song key
        {Song("0000000000000000000000000000000C"), true, "SongFour", "Vocals", false},  // other name
        {Song("0000000000000000000000000000000D"), true, "SongFive", "Combo", false},
    };
    // Two candidates pass all conditions, song A as Lead and the last one as Combo. The return
    // value is the number of items made, not the number of candidates looked at.
    EXPECT_EQ(TQPlayNext::AddNewSongs(fake, profile.Get(), arrangements), 2);
    EXPECT_EQ(Active(), std::vector<std::string>(
                            {"NewSong(75,00112233445566778899AABBCCDDEEFF)",
                             "NewSong(75,0000000000000000000000000000000D)"}));
    // The items from the first call are still active, so their commands block new ones.
    EXPECT_EQ(TQPlayNext::AddNewSongs(fake, profile.Get(), arrangements), 0) << "made once";
}

}  // namespace

namespace {

using namespace playnexttest;

class PlayNextPlayers : public PlayNextRig {};

// These forms take a player number and find the profile themselves. Player 1 has none, so adding
// makes nothing and selecting returns false.
TEST_F(PlayNextPlayers, PlayerFormsReachTheProfileAndNothingWithoutOne) {
    fake.unlocks["Guitar_Red"] = {"Guitar", "Red", "A red guitar"};
    TQPlayNext::AddUnlockForPlayer(fake, 1, "Guitar_Red");
    TQPlayNext::AddUnlockForPlayer(fake, 0, "");
    EXPECT_TRUE(Keys().empty()) << "player 1 has no profile; an empty key nothing";
    TQPlayNext::AddUnlockForPlayer(fake, 0, "Guitar_Red");
    ASSERT_NE(TQPlayNext::FindItemForPlayer(fake, "Unlock(Guitar_Red)", 0), nullptr);
    TQPlayNext::Clean(fake, "Unlock(Guitar_Red)", 0);
    EXPECT_EQ(TQPlayNext::FindItemForPlayer(fake, "Unlock(Guitar_Red)", 0), nullptr)
        << "an unlock item is retired when cleaned";

    tun::EntityPtr event = world.Spawn("Event");
    Set(event.Get(), ids::kEventId, 5u);
    Set(event.Get(), ids::kGuitarClass, "Standard");
    // The second argument is the event's entity id, not the EventId 5 set above. A null entity id
    // makes no item.
    TQPlayNext::AddEventByIds(fake, profile->GetID(), 0);
    EXPECT_EQ(Active().size(), 0u) << "event id 0";
    TQPlayNext::AddEventByIds(fake, profile->GetID(), event->GetID());
    EXPECT_TRUE(TQPlayNext::SelectNextMasterEventForPlayer(fake, 0));
    EXPECT_FALSE(TQPlayNext::SelectNextMasterEventForPlayer(fake, 1));
    TQPlayNext::MarkSuccessfulForPlayer(fake, 0, "AddEvent(5)");
    // Marking an item does not retire it, so it can still be found by its command until it is
    // cleaned.
    EXPECT_TRUE(Flag(TQPlayNext::FindItemForPlayer(fake, "AddEvent(5)", 0), ids::kSuccessfulPerformance));
    TQPlayNext::ForceCleanForPlayer(fake, 0, "AddEvent(5)");
    EXPECT_TRUE(Active().empty());
}

TEST_F(PlayNextPlayers, TheScriptsFormsByEntityIdsNeedEveryEntityTheyName) {
    tun::EntityPtr event = world.Spawn("Event");
    Set(event.Get(), ids::kEventId, 5u);
    Set(event.Get(), ids::kGuitarClass, "Standard");
    tun::EntityPtr song = world.Spawn("EventSong");
    Set(song.Get(), 0x9FD0B55Du, "000000000000000000000000000000A1");
    const tun::EntityID p = profile->GetID();
    const tun::EntityID e = event->GetID();
    const tun::EntityID s = song->GetID();
    // The sum is larger than each of the three real ids, so it cannot match one of them by
    // accident.
    const tun::EntityID gone = e + s + p + 1000;
    const struct {
        const char* what;
        tun::EntityID profile, event, song;
    } refused[] = {{"no profile id", 0, e, s},  {"an unknown profile", gone, e, s},
                   {"no event id", p, 0, s},    {"an unknown event", p, gone, s},
                   {"no song id", p, e, 0},     {"an unknown song", p, e, gone}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // AddEventByIds takes no song, so in the rows where only the song is bad it would succeed
        // and leave an item behind. It runs only while the fault lies in the profile or the event.
        if (c.song == s) TQPlayNext::AddEventByIds(fake, c.profile, c.event);
        TQPlayNext::AddEventUnqualifiedSongByIds(fake, c.profile, c.event, c.song);
        TQPlayNext::AddEventUntriedSongByIds(fake, c.profile, c.event, c.song);
        EXPECT_TRUE(Keys().empty());
    }
    TQPlayNext::AddEventByIds(fake, p, e);
    TQPlayNext::AddEventUnqualifiedSongByIds(fake, p, e, s);
    TQPlayNext::AddEventUntriedSongByIds(fake, p, e, s);
    EXPECT_EQ(Active(), (std::vector<std::string>{
                            "AddEvent(5)", "EventUnqualifiedSong(5,000000000000000000000000000000A1)",
                            "EventUntriedSong(000000000000000000000000000000A1)"}));

    // An unknown profile id must leave the real profile alone, which is why the flag is read from
    // the valid profile afterwards.
    TQPlayNext::MarkSuccessfulForProfileId(fake, gone, "AddEvent(5)");
    EXPECT_FALSE(Flag(Item("0"), ids::kSuccessfulPerformance));
    EXPECT_FALSE(TQPlayNext::SelectNextMasterEventForProfileId(fake, gone));
    EXPECT_TRUE(TQPlayNext::SelectMasterEventForProfileId(fake, p, 5));
    EXPECT_TRUE(Flag(Item("0"), ids::kMasterPlayNextEvent));
    // The call answers true when the class already has a valid master, so true does not mean that
    // the master changed.
    EXPECT_TRUE(TQPlayNext::SelectNextMasterEventForProfileId(fake, p)) << "it keeps its master";
    TQPlayNext::MarkSuccessfulForProfileId(fake, p, "AddEvent(5)");
    EXPECT_TRUE(Flag(Item("0"), ids::kSuccessfulPerformance));
    TQPlayNext::CleanForProfileId(fake, gone, "AddEvent(5)");
    EXPECT_EQ(Active().size(), 3u);
    // The event was marked as performed above, so an ordinary clean is enough to retire it
    // together with both of its song items.
    TQPlayNext::CleanForProfileId(fake, p, "AddEvent(5)");
    EXPECT_TRUE(Active().empty()) << "a performed event retires itself and its songs' items";

    TQPlayNext::AddEventByIds(fake, p, e);
    TQPlayNext::ForceCleanForProfileId(fake, 0, "AddEvent(5)");
    EXPECT_EQ(Active().size(), 1u);
    // This event item is new and unperformed. The forced form retires it anyway, and the null
    // profile id just before left it active.
    TQPlayNext::ForceCleanForProfileId(fake, p, "AddEvent(5)");
    EXPECT_TRUE(Active().empty());
}

}  // namespace

namespace {

using namespace playnexttest;

class PlayNextShownOptions : public PlayNextRig {
protected:
    // The test parses JSON text, so the library is started once before the suite's first test and
    // shut down after the last one, when the test objects holding parsed values are gone.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
};

TEST_F(PlayNextShownOptions, TheShownOptionsItemsAreNoLongerNewAndOptionsWithoutACommandAreSkipped) {
    fake.unlocks["Pedal_Fuzz"] = {"Pedal", "Fuzz", "A fuzz pedal"};
    fake.unlocks["Pedal_Wah"] = {"Pedal", "Wah", "A wah pedal"};
    fake.unlocks["Pedal_Echo"] = {"Pedal", "Echo", "An echo pedal"};
    for (const char* key : {"Pedal_Fuzz", "Pedal_Wah", "Pedal_Echo"})
        TQPlayNext::AddUnlock(fake, profile.Get(), key);
    ASSERT_TRUE(Flag(Item("0"), ids::kIsNew)) << "an item starts new";
    // The text contains )" after each unlock command, which would end a plain raw string, so the
    // delimiter j is needed. Only the objects with a string CompareStr count: the one without it,
    // the one with a number and the bare string are skipped, and Unlock(Missing) matches no item.
    const char* text = R"j({"CurrentPlayNextOptions": [
        {"PlayNextType": "Unlock"},
        {"CompareStr": 7},
        {"CompareStr": "Unlock(Pedal_Wah)"},
        "Unlock(Pedal_Fuzz)",
        {"CompareStr": "Unlock(Missing)"},
        {"CompareStr": "Unlock(Pedal_Echo)"}]})j";
    // The parser takes the address of the pointer and may move it, so a separate cursor is passed.
    const char* cursor = text;
    fake.profileObject = JSONObject::ParseText(&cursor, nullptr);
    ASSERT_NE(fake.profileObject, nullptr);
    TQPlayNext::MarkCurrentPlayNextsNonNew(fake, 0);
    EXPECT_TRUE(Flag(Item("0"), ids::kIsNew)) << "not shown as an option object";
    EXPECT_FALSE(Flag(Item("1"), ids::kIsNew));
    EXPECT_FALSE(Flag(Item("2"), ids::kIsNew)) << "the walk goes on past the skipped elements";

    // No options member, a member that is no array, or no profile: nothing.
    Set(Item("1"), ids::kIsNew, true);
    for (const char* other :
         {R"j({})j", R"j({"CurrentPlayNextOptions": {"CompareStr": "Unlock(Pedal_Wah)"}})j"}) {
        SCOPED_TRACE(other);
        cursor = other;
        fake.profileObject = JSONObject::ParseText(&cursor, nullptr);
        TQPlayNext::MarkCurrentPlayNextsNonNew(fake, 0);
        EXPECT_TRUE(Flag(Item("1"), ids::kIsNew));
    }
    TQPlayNext::MarkCurrentPlayNextsNonNew(fake, 1);
    EXPECT_TRUE(Flag(Item("1"), ids::kIsNew));
}

}  // namespace
