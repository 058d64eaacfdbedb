/*
 * Holds the career's flat models as one table of names, ids, type words and default texts, with no
 * behaviour of its own. Small helpers put the play-next rows together: ItemCommon gives the
 * properties the item models share, Item appends a model's own after them, and the constants hold
 * single rows to drop into a list. TQCareerRecordModels builds the table on its first call and
 * hands out the same one afterwards. The builders in TQPlayNextItems.cpp write these properties by
 * id, so ids and types here have to agree with what is written there.
 */
#include "game/career/playnext/TQCareerRecordModels.h"

#include "game/play/PlayNextItems.h"

namespace {

namespace ids = playnextids;
using Properties = std::vector<TQCareerRecordProperty>;

// What every item carries.
Properties ItemCommon() {
    // The defaults describe an item that nothing has happened to yet: new, not performed, not
    // qualified, not cleaned. The builders therefore write none of these four flags. GameTypeName
    // may stay empty too, as it does for the strumfair item, whose kind has no game type.
    return {
        {"PlayNextId", ids::kPlayNextId, "UInt32", "0"},
        {"Priority", ids::kPriority, "UInt32", "0"},
        {"GameTypeName", ids::kGameTypeName, "String", ""},
        {"CompareStr", ids::kCompareStr, "String", ""},
        {"PlayNextType", ids::kPlayNextType, "String", ""},
        {"PlayNextSubType", ids::kPlayNextSubType, "String", ""},
        {"CommandOnSelected", ids::kCommandOnSelected, "AssocString", ""},
        {"SuccessfulPerformance", ids::kSuccessfulPerformance, "Boolean", "false"},
        {"Qualified", ids::kQualified, "Boolean", "false"},
        {"IsNew", ids::kIsNew, "Boolean", "true"},
        {"Cleaned", ids::kCleaned, "Boolean", "false"},
    };
}

// Shared rows come first and the model's own follow in the order given. Nothing looks for repeats,
// so a row of ItemCommon must not be passed again. The event item passes 5 rows and ends with 11 +
// 5 = 16.
Properties Item(Properties own) {
    Properties all = ItemCommon();
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// The song is kept as the text of its id, and the clean-up compares that text, so both sides have
// to format the id in the same way.
const TQCareerRecordProperty kSong{"Song_DataFileIdStr", ids::kSongDataFileIdStr, "String", ""};
const TQCareerRecordProperty kDisplay{"SongDisplayName", ids::kSongDisplayName, "String", ""};
// The default 0 stands for no event: CleanEventSongItems and QualifyEvents both pass over an item
// whose EventId is 0.
const TQCareerRecordProperty kEventId{"EventId", ids::kEventId, "UInt32", "0"};
// One row serves events, event songs and items, so a builder can read the flag from its source and
// write it to the item under the same id.
const TQCareerRecordProperty kMaster{"MasterMode", ids::kMasterMode, "Boolean", "false"};
// Items start at 10, while the EventSong model below gives the same property id a default of 0.
// That is why EventSong spells its row out.
const TQCareerRecordProperty kCQP{"CQPRequired", ids::kCQPRequired, "UInt32", "10"};
const TQCareerRecordProperty kPoints{"PointsEarned", ids::kPointsEarned, "UInt32", "0"};
const TQCareerRecordProperty kIsEventSong{"IsEventSong", ids::kIsEventSong, "Boolean", "false"};

// The interval pair uses the same ids as PlayNextIntervalItem. AddSong and AddEventSong leave both
// ends at 0.
Properties SongItem() {
    return Item({kSong, kDisplay, kEventId, kMaster, kIsEventSong,
                 {"IntervalStart", ids::kIntervalStart, "Float32", "0"},
                 {"IntervalEnd", ids::kIntervalEnd, "Float32", "0"}});
}

}  // namespace

const std::vector<TQCareerRecordModel>& TQCareerRecordModels() {
    // Built once, on first use, and alive until the program ends, so callers may keep the
    // reference. Event's PlayNextCommand and EventSong's DataAssetIdStr are also written out as
    // numbers in TQPlayNextItems.cpp; change those ids in both places.
    static const std::vector<TQCareerRecordModel> models = {
        {"EventsSave",
         0x801A3EAE,
         {{"Events", 0xA3707DF6, "AssocEntityRef", ""},
          {"NextEventId", 0xB61CD0B4, "UInt32", "1"},
          {"LastSetListSize", 0xFA4D4A76, "AssocUInt32", ""}}},
        {"Event",
         0x10B296FB,
         {kEventId,
          {"IsClosed", 0x430FAE2B, "Boolean", "false"},
          {"GuitarClass", ids::kGuitarClass, "String", ""},
          {"VenueKey", 0x0C1D21C4, "String", ""},
          {"EventType", 0x0012FE84, "String", ""},
          {"EventTitle", ids::kEventTitle, "String", ""},
          {"PlayNextCommand", 0x7A72F161, "String", ""},
          {"Songs", 0x48B34F66, "AssocEntityRef", ""},
          {"ENCSong", 0x9351A388, "EntityRef", ""},
          {"DENSong", 0xC0D4304E, "EntityRef", ""},
          kMaster,
          {"NormalMode", 0x8B81A624, "Boolean", "true"},
          {"EncoreMode", 0x15FBF9D5, "Boolean", "false"},
          {"MinimumPoints", 0x9C194AEF, "UInt32", "0"},
          {"MinimumPointsReduced", 0x7D309D57, "UInt32", "0"},
          {"MinimumPointsOverride", 0x7C39A600, "UInt32", "0"},
          {"HasEncore", 0xF7063939, "Boolean", "false"},
          {"EncorePointsRequired", 0x871D87E2, "UInt32", "0"},
          {"ENCSongKind", 0x55FFBA3C, "UInt16", "0"},
          {"ENCSongSource", 0x379C5556, "String", ""},
          {"ENCSongFlag", 0xF581BE71, "Boolean", "false"},
          {"HasDoubleEncore", 0xACEC3411, "Boolean", "false"},
          {"DENSongKind", 0x83724702, "UInt16", "0"},
          {"DENSongSource", 0x0C5E39D0, "String", ""},
          {"DENSongParameter", 0xFDD4EAFF, "UInt16", "0"},
          {"DENSongFlag", 0x81E222B9, "Boolean", "false"},
          {"ScoresPublished", 0x3B5E2C71, "Boolean", "false"},
          {"EncoreUnlocked", 0x5279CA3B, "Boolean", "false"},
          {"DoubleEncoreUnlocked", 0x4DB0AE4B, "Boolean", "false"}}},
        {"EventSong",
         0x4545A49B,
         {{"DataAssetIdStr", 0x9FD0B55D, "String", ""},
          {"CQPRequired", ids::kCQPRequired, "UInt32", "0"},
          kPoints,
          {"NormalMode", 0x8B81A624, "Boolean", "true"},
          {"EncoreMode", 0x15FBF9D5, "Boolean", "false"},
          kMaster,
          {"AcousticMode", 0x2FE4AF3B, "Boolean", "false"},
          {"HasDecreaseBaseline", 0xE19A466E, "Boolean", "false"},
          {"DecreaseBaselinePlays", 0x69DD4D6A, "UInt32", "0"}}},
        {"PlayNextEventItem",
         ids::kEventItemModel,
         Item({kEventId,
               {"EventTitle", ids::kEventTitle, "String", ""},
               {"GuitarClass", ids::kGuitarClass, "String", ""},
               kMaster,
               {"MasterPlayNextEvent", ids::kMasterPlayNextEvent, "Boolean", "false"}})},
        {"PlayNextSongItem", ids::kSongItemModel, SongItem()},
        {"PlayNextUnqualifiedEventSongItem",
         ids::kUnqualifiedEventSongItemModel,
         Item({kSong, kDisplay, kEventId, kMaster, kIsEventSong, kCQP, kPoints})},
        {"PlayNextUnlockItem",
         ids::kUnlockItemModel,
         Item({{"UnlockKey", ids::kUnlockKey, "String", ""},
               {"UnlockType", ids::kUnlockType, "String", ""},
               {"UnlockName", ids::kUnlockName, "String", ""},
               {"UnlockDescription", ids::kUnlockDescription, "String", ""}})},
        {"PlayNextArticulationItem",
         ids::kArticulationItemModel,
         Item({{"ArticulationType", ids::kArticulationType, "SInt32", "-1"},
               {"ArticulationName", ids::kArticulationName, "String", ""}})},
        {"PlayNextStrumfairItem",
         ids::kStrumfairItemModel,
         Item({{"StrumfairUnlockKey", ids::kStrumfairUnlockKey, "String", ""}})},
        {"PlayNextChordItem",
         ids::kChordItemModel,
         Item({kSong, kDisplay, {"ChordId", ids::kChordId, "SInt32", "-1"},
               {"ChordName", ids::kChordName, "String", ""}})},
        {"PlayNextSectionItem",
         ids::kSectionItemModel,
         Item({kSong, kDisplay, {"SectionIndex", ids::kSectionIndex, "UInt32", "0"},
               {"SectionName", ids::kSectionName, "String", ""},
               {"SectionMastery", ids::kSectionMastery, "Float32", "0"},
               {"SectionPhraseLevels", ids::kSectionPhraseLevels, "AssocSInt32", ""}})},
        {"PlayNextPhraseItem",
         ids::kPhraseItemModel,
         Item({kSong, kDisplay, {"PhraseIndex", ids::kPhraseIndex, "UInt32", "0"},
               {"PhraseLevel", ids::kPhraseLevel, "UInt32", "0"}})},
        {"PlayNextIntervalItem",
         ids::kIntervalItemModel,
         Item({kSong, kDisplay, {"IntervalStart", ids::kIntervalStart, "Float32", "0"},
               {"IntervalEnd", ids::kIntervalEnd, "Float32", "0"}})},
    };
    return models;
}
