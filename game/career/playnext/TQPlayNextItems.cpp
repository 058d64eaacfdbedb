/*
 * Builds, finds, marks and retires play-next items, which are entities listed by number under the
 * PlayNextSaveData property of a container: a profile or a song's save. A builder formats a
 * command text that identifies the suggestion, gives up if an active item has it, and otherwise
 * lets MakeItem create the entity before adding its own values. The same command finds the item
 * again later, to mark or clean it. Clean-up retires finished items and then qualifies events that
 * wait for no more songs; the master functions flag one event for the player's guitar class. The
 * closing functions resolve ids and player numbers to entities and pass the work on.
 */
#include "game/career/playnext/TQPlayNextItems.h"

#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "runtime/tun/Models/FlatModelManager.h"

namespace TQPlayNext {

namespace ids = playnextids;

namespace {

// The fixed values of one sort of item. The texts are borrowed pointers and must outlive the Kind;
// AddSection and AddPhrase build one on the stack, which works because NamesOf hands out string
// literals.
struct Kind {
    uint32_t model;
    const char* type;
    const char* subtype;
    // Stored on the item, and also what AddSong looks at to choose between its two command
    // formats.
    uint32_t priority;
    const char* gameType;  // null: none written
    // What the item starts when selected, stored as the "Command" entry. It is not the command
    // text that identifies the item.
    const char* command;
};

// Priorities step down from 175 for an event through 173 and 171 for its songs, 100 for unlocks,
// 75 and 69 for plain songs, to 68, 67 and 66 here. NamesOf continues with 64, 63 and 62 for the
// riffs.
constexpr Kind kEventKind{ids::kEventItemModel, "Event", "Normal", 175, "PlaySong_Flow_Event",
                          "StartEvent"};
constexpr Kind kUntriedEventSongKind{ids::kSongItemModel, "Song", "UntriedEvent", 173,
                                     "PlaySong_Flow", "StartPlayNext"};
constexpr Kind kUnqualifiedEventSongKind{ids::kUnqualifiedEventSongItemModel, "Song",
                                         "UnqualifiedEvent", 171, "PlaySong_Flow",
                                         "StartPlayNext"};
// The subtype is empty because AddUnlock passes the unlock's own type in its place.
constexpr Kind kUnlockKind{ids::kUnlockItemModel, "Unlock", "", 100, "Unlocking: {NONE}",
                           "StartUnlock"};
// The 75 is repeated in AddSong and in FormatNewSongCommand, and the three have to change
// together. If only this one changed, AddSong would give new songs the practice command.
constexpr Kind kNewSongKind{ids::kSongItemModel, "Song", "Untried", 75, "PlaySong_Flow",
                            "StartPlayNext"};
// The 69 is repeated in FormatPracticeSongCommand, so the number in the command and the item's
// priority agree only while both are edited together.
constexpr Kind kPracticeSongKind{ids::kSongItemModel, "Song", "Practice", 69, "PlaySong_Flow",
                                 "StartPlayNext"};
constexpr Kind kArticulationKind{ids::kArticulationItemModel, "Technique", "Articulation", 68,
                                 "PlaySong_Techniques", "StartPlayNext"};
// With no game type, MakeItem skips the write and GameTypeName keeps the empty default of its
// model.
constexpr Kind kStrumfairKind{ids::kStrumfairItemModel, "Strumfair", "Normal", 67, nullptr,
                              "StartPlayNext"};
constexpr Kind kChordKind{ids::kChordItemModel, "Technique", "Chord", 66, "PlaySong_ChordTeacher",
                          "StartPlayNext"};

struct RiffNames {
    const char* type;
    const char* gameType;
    uint32_t priority;
};
// Leveller breaks out of the switch to the last return, so a value outside the three enumerators
// also gets the Leveller names and the function never ends without a result.
RiffNames NamesOf(RiffKind kind) {
    switch (kind) {
        case RiffKind::Accelerator: return {"Accelerator", "PlaySong_Riff_Accelerator", 64};
        case RiffKind::FreeSpeed: return {"FreeSpeed", "PlaySong_Riff_FreeSpeed", 63};
        case RiffKind::Leveller: break;
    }
    return {"Leveller", "PlaySong_Riff_Leveller", 62};
}

// These writers hand over an address and a type tag. The C++ type behind the pointer must be the
// one the tag names, which is why there is one function per type and not a cast at the call.
void WriteText(tun::Entity& item, uint32_t property, const tov::utf8string& text) {
    item.SetPropertyValue(property, &text, tun::StringType::kDataType);
}
void WriteUInt32(tun::Entity& item, uint32_t property, uint32_t value) {
    item.SetPropertyValue(property, &value, tun::UInt32Type::kDataType);
}
void WriteInt32(tun::Entity& item, uint32_t property, int32_t value) {
    item.SetPropertyValue(property, &value, tun::SInt32Type::kDataType);
}
void WriteBool(tun::Entity& item, uint32_t property, bool value) {
    item.SetPropertyValue(property, &value, tun::BooleanType::kDataType);
}
// CommandOnSelected is a map from text to text, so an entry is written by key and not as a whole
// value.
void WriteEntry(tun::Entity& item, const char* entry, const tov::utf8string& text) {
    item.SetPropertyValueByKey(ids::kCommandOnSelected, tov::utf8string(entry), &text,
                               tun::StringType::kDataType);
}

bool HasActiveItem(ITQPlayNextWorld& world, tun::Entity* container,
                   const tov::utf8string& command) {
    // The key is found and dropped, since a builder only needs yes or no. Builders ask before they
    // create anything, so a repeated suggestion costs neither an entity nor a play-next id.
    tov::utf8string key;
    return FindItemKeyByCommand(container, world.GetEntities(), key, command.c_str());
}

// Steps 5 and 6 of every builder; the caller writes the kind's own values.
tun::Entity* MakeItem(ITQPlayNextWorld& world, tun::Entity* counter, tun::Entity* container,
                      const Kind& kind, const tov::utf8string& command, const char* subtype) {
    // Creation comes first, so a failure here draws no id from the counter.
    tun::Entity* item = CreateItem(world, container, kind.model);
    if (item == nullptr) return nullptr;
    // SelectNextMasterEvent takes the lowest PlayNextId for the oldest item and so relies on these
    // numbers rising. The counter may be another entity than the container: a song save's items
    // are numbered by the profile.
    WriteUInt32(*item, ids::kPlayNextId, AllocatePlayNextId(counter));
    WriteUInt32(*item, ids::kPriority, kind.priority);
    if (kind.gameType != nullptr) WriteText(*item, ids::kGameTypeName, tov::utf8string(kind.gameType));
    WriteText(*item, ids::kCompareStr, command);
    WriteText(*item, ids::kPlayNextType, tov::utf8string(kind.type));
    // The subtype comes from the argument and not from the kind, because an unlock's subtype is
    // known only at run time.
    WriteText(*item, ids::kPlayNextSubType, tov::utf8string(subtype));
    return item;
}

// Repeats the item's identity inside CommandOnSelected, so it must get the same command and
// subtype that MakeItem got. For a new song the entries are Command = StartPlayNext, CompareStr =
// NewSong(75,...), PlayNextType = Song and PlayNextSubType = Untried.
void WriteCommandEntries(tun::Entity& item, const Kind& kind, const tov::utf8string& command,
                         const char* subtype) {
    WriteEntry(item, "Command", tov::utf8string(kind.command));
    WriteEntry(item, "CompareStr", command);
    WriteEntry(item, "PlayNextType", tov::utf8string(kind.type));
    WriteEntry(item, "PlayNextSubType", tov::utf8string(subtype));
}

// Takes the song both as id and as text: the text is stored as it stands, the id is used to look
// up the display name. AddEventSong can hold a text that does not parse as an id, so one cannot be
// made from the other here.
void WriteSong(ITQPlayNextWorld& world, tun::Entity& item, const tov::ID128& song,
               const tov::utf8string& songText) {
    WriteText(item, ids::kSongDataFileIdStr, songText);
    WriteText(item, ids::kSongDisplayName, world.GetArrangementDisplayText(song));
}

void AddSong(ITQPlayNextWorld& world, const Kind& kind, const tov::ID128& song,
             tun::Entity* counter, tun::Entity* container) {
    const tov::utf8string songText = song.ToString();
    // The priority tells the two kinds apart: 75 gives "NewSong(75,<song>)", any other value
    // "PracticeSong(69,<song>)". A third kind passed to AddSong would need a format of its own.
    const tov::utf8string command = kind.priority == 75
                                        ? FormatNewSongCommand(songText.c_str())
                                        : FormatPracticeSongCommand(songText.c_str());
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item = MakeItem(world, counter, container, kind, command, kind.subtype);
    if (item == nullptr) return;
    WriteSong(world, *item, song, songText);
    WriteCommandEntries(*item, kind, command, kind.subtype);
}

// Shared body of the two event song builders. The flag picks the kind, the command format and
// whether CQPRequired is written; the rest is the same for both.
void AddEventSong(ITQPlayNextWorld& world, tun::Entity* eventSong, tun::Entity* container,
                  tun::Entity* event, bool unqualified) {
    if (eventSong == nullptr || container == nullptr) return;
    tov::utf8string songText;
    // The id of DataAssetIdStr in the EventSong model, where the event song keeps its song as
    // text.
    constexpr uint32_t kDataAssetIdStr = 0x9FD0B55D;
    ReadText(*eventSong, kDataAssetIdStr, songText);
    uint32_t eventId = 0;
    // Without an event the id stays 0, which the clean-up treats as no event.
    if (event != nullptr) ReadUInt32(*event, ids::kEventId, eventId);
    const Kind& kind = unqualified ? kUnqualifiedEventSongKind : kUntriedEventSongKind;
    // The unqualified command carries the event id, so one song in events 12 and 13 gives two
    // items. The untried command names only the song, so the second event finds the first one's
    // item and adds nothing.
    const tov::utf8string command =
        unqualified ? FormatEventUnqualifiedSongCommand(songText.c_str(),
                                                        static_cast<int32_t>(eventId))
                    : FormatEventUntriedSongCommand(songText.c_str());
    if (HasActiveItem(world, container, command)) return;
    // The container is passed twice because it also supplies the play-next id.
    tun::Entity* item = MakeItem(world, container, container, kind, command, kind.subtype);
    if (item == nullptr) return;
    tov::ID128 song;
    // A text that is no GUID leaves no half-parsed id behind: the display lookup gets a default
    // id, while the item still stores the original text.
    if (!song.FromGUIDString(songText)) song = tov::ID128();
    WriteSong(world, *item, song, songText);
    WriteBool(*item, ids::kIsEventSong, true);
    WriteUInt32(*item, ids::kEventId, eventId);
    if (unqualified) {
        // Starts at the item model's own default, so 10 is what the item gets when the read
        // supplies no value.
        uint32_t required = 10;
        ReadUInt32(*eventSong, ids::kCQPRequired, required);
        WriteUInt32(*item, ids::kCQPRequired, required);
    }
    bool master = false;
    ReadBool(*eventSong, ids::kMasterMode, master);
    WriteBool(*item, ids::kMasterMode, master);
    WriteCommandEntries(*item, kind, command, kind.subtype);
}

}  // namespace

// Turns a fixed-size chart name into a string. A name that fills the whole array has no closing
// zero, so the search stops at kChartNameSize and the length is passed on explicitly; treating the
// array as a C string could read past its end.
tov::utf8string ChartName(const char (&name)[kChartNameSize]) {
    const void* end = std::memchr(name, '\0', kChartNameSize);
    const size_t length =
        end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - name) : kChartNameSize;
    return tov::utf8string(std::string(name, length).c_str());
}

// The command texts act as keys: the same call with the same values must give the same text, or
// the item cannot be found again. Event 12 gives "AddEvent(12)". Changing a format cuts off items
// that were made with the old one.
tov::utf8string FormatAddEventCommand(int32_t eventId) {
    tov::utf8string text;
    text.sprintf("AddEvent(%d)", eventId);
    return text;
}
// The arguments swap places in the text: event 12 gives "EventUnqualifiedSong(12,<song>)",
// although the song is the first parameter.
tov::utf8string FormatEventUnqualifiedSongCommand(const char* songText, int32_t eventId) {
    tov::utf8string text;
    text.sprintf("EventUnqualifiedSong(%d,%s)", eventId, songText);
    return text;
}
tov::utf8string FormatEventUntriedSongCommand(const char* songText) {
    tov::utf8string text;
    text.sprintf("EventUntriedSong(%s)", songText);
    return text;
}
tov::utf8string FormatNewSongCommand(const char* songIdText) {
    tov::utf8string text;
    text.sprintf("NewSong(%d,%s)", 75, songIdText);
    return text;
}
tov::utf8string FormatPracticeSongCommand(const char* songIdText) {
    tov::utf8string text;
    text.sprintf("PracticeSong(%d,%s)", 69, songIdText);
    return text;
}
tov::utf8string FormatArticulationCommand(const char* name, int32_t technique) {
    tov::utf8string text;
    text.sprintf("Articulation(%s,%d)", name, technique);
    return text;
}
tov::utf8string FormatChordBookCommand(const char* songIdText, int32_t chord) {
    tov::utf8string text;
    text.sprintf("ChordBook(%s,%d)", songIdText, chord);
    return text;
}
// Expects the name that the world gives for a game, not its key; AddStrumfair does that
// translation.
tov::utf8string FormatStrumfairCommand(const char* gameName) {
    tov::utf8string text;
    text.sprintf("Strumfair(%s)", gameName);
    return text;
}
tov::utf8string FormatUnlockCommand(const char* unlockKey) {
    tov::utf8string text;
    text.sprintf("Unlock(%s)", unlockKey);
    return text;
}

namespace {
// Section number 2 named "chorus" gives "RiffLeveller_Section(<song>,chorus:2)". The number keeps
// sections with the same name apart. Unlike the phrase command, this one holds no priority.
tov::utf8string SectionCommand(const char* type, const char* songIdText,
                               const TQChartSection& section) {
    tov::utf8string text;
    text.sprintf("Riff%s_Section(%s,%s:%d)", type, songIdText, ChartName(section.name).c_str(),
                 section.number);
    return text;
}
}  // namespace

tov::utf8string FormatAcceleratorSectionCommand(const char* songIdText,
                                                const TQChartSection& section) {
    return SectionCommand("Accelerator", songIdText, section);
}
tov::utf8string FormatFreeSpeedSectionCommand(const char* songIdText,
                                              const TQChartSection& section) {
    return SectionCommand("FreeSpeed", songIdText, section);
}
tov::utf8string FormatLevellerSectionCommand(const char* songIdText,
                                             const TQChartSection& section) {
    return SectionCommand("Leveller", songIdText, section);
}

// For display name "Song", phrase "verse" and level 3 the Accelerator label is "Song -
// [Accelerator] Phrase verse/3".
tov::utf8string FormatPhraseLabel(RiffKind kind, const char* displayName, const char* phraseName,
                                  int32_t level) {
    tov::utf8string text;
    text.sprintf("%s - [%s] Phrase %s/%d", displayName, NamesOf(kind).type, phraseName, level);
    return text;
}

// The label becomes part of the key: with the label above the result is
// "RiffAccelerator_Phrase(64,Song - [Accelerator] Phrase verse/3,<song>,verse,3)". A different
// display name for the same song therefore gives a different command.
tov::utf8string FormatPhraseCommand(RiffKind kind, const char* label, const char* songIdText,
                                    const char* phraseName, int32_t level) {
    const RiffNames names = NamesOf(kind);
    tov::utf8string text;
    text.sprintf("Riff%s_Phrase(%d,%s,%s,%s,%d)", names.type, static_cast<int32_t>(names.priority),
                 label, songIdText, phraseName, level);
    return text;
}

// Makes an entity of the model, registers it and lists it in the container under the lowest free
// number. Null means that nothing was added. The property calls here return 0 for success.
tun::Entity* CreateItem(ITQPlayNextWorld& world, tun::Entity* container, uint32_t modelId) {
    tun::EntityManager* entities = world.GetEntities();
    tun::FlatModelManager* models = world.GetModels();
    if (container == nullptr || entities == nullptr || models == nullptr) return nullptr;
    uint32_t count = 0;
    // A count that cannot be read is taken as an empty list, which makes the key "0".
    if (container->GetPropertyCount(ids::kPlayNextSaveData, count) != 0) count = 0;
    tov::utf8string key;
    bool found = false;
    // Looks for a gap before the list is extended. With keys 0, 1 and 3 the count is 3, the read
    // of "2" fails and "2" is used. An entry that holds a null reference counts as free as well.
    for (uint32_t i = 0; i < count && !found; ++i) {
        key.sprintf("%u", i);
        tun::EntityID id = 0;
        found = container->GetPropertyValueByKey(ids::kPlayNextSaveData, key, &id,
                                                 tun::kEntityRefDataType) != 0 ||
                TQIsNullEntityRef(id);
    }
    // All numbers below the count are taken, so the count itself is the next free one: keys 0, 1
    // and 2 give "3".
    if (!found) key.sprintf("%u", count);
    tov::SmartPointer<tun::Entity> entity = models->FactoryEntityByModelID(modelId, 0, true);
    // The entity joins the manager before the container refers to it, so the list does not get an
    // id that cannot be looked up.
    if (entity == nullptr || !entities->AddEntity(entity, nullptr)) return nullptr;
    const tun::EntityID id = entity->GetID();
    if (container->SetPropertyValueByKey(ids::kPlayNextSaveData, key, &id,
                                         tun::kEntityRefDataType) != 0) {
        // The reference could not be stored, so the registration is undone; otherwise the entity
        // would stay in the manager with no list naming it.
        entities->RemoveEntity(entity);
        return nullptr;
    }
    // The caller gets a plain pointer it does not own, as the local smart pointer lets go on
    // return.
    return entity;
}

void AddEvent(ITQPlayNextWorld& world, tun::Entity* counter, tun::Entity* container,
              tun::Entity* event) {
    // The container is checked here and not left to CreateItem, because the event is written to
    // before an item is made.
    if (event == nullptr || container == nullptr) return;
    uint32_t eventId = 0;
    tov::utf8string guitarClass;
    ReadUInt32(*event, ids::kEventId, eventId);
    ReadText(*event, ids::kGuitarClass, guitarClass);
    const tov::utf8string command = FormatAddEventCommand(static_cast<int32_t>(eventId));
    if (HasActiveItem(world, container, command)) return;
    constexpr uint32_t kPlayNextCommand = 0x7A72F161;
    // Leaves the command on the event too, under the PlayNextCommand id of the Event model. This
    // happens after the duplicate check but before creation, so the event keeps the text even when
    // no item can be made.
    WriteText(*event, kPlayNextCommand, command);
    tun::Entity* item = MakeItem(world, counter, container, kEventKind, command, kEventKind.subtype);
    if (item == nullptr) return;
    tov::utf8string title;
    ReadText(*event, ids::kEventTitle, title);
    bool master = false;
    ReadBool(*event, ids::kMasterMode, master);
    WriteText(*item, ids::kEventTitle, title);
    WriteUInt32(*item, ids::kEventId, eventId);
    WriteText(*item, ids::kGuitarClass, guitarClass);
    WriteBool(*item, ids::kMasterMode, master);
    WriteCommandEntries(*item, kEventKind, command, kEventKind.subtype);
}

void AddEventUnqualifiedSong(ITQPlayNextWorld& world, tun::Entity* eventSong,
                             tun::Entity* container, tun::Entity* event) {
    AddEventSong(world, eventSong, container, event, true);
}

void AddEventUntriedSong(ITQPlayNextWorld& world, tun::Entity* eventSong, tun::Entity* container,
                         tun::Entity* event) {
    AddEventSong(world, eventSong, container, event, false);
}

void AddNewSong(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* counter,
                tun::Entity* container) {
    AddSong(world, kNewSongKind, song, counter, container);
}

void AddPracticeSong(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* counter,
                     tun::Entity* container) {
    AddSong(world, kPracticeSongKind, song, counter, container);
}

void AddArticulation(ITQPlayNextWorld& world, int32_t technique, tun::Entity* counter,
                     tun::Entity* container) {
    tov::utf8string name;
    // A technique without a name gets no item, since the name is part of both the command and what
    // the item stores.
    if (!world.GetTechniqueName(technique, name) || name.empty()) return;
    const tov::utf8string command = FormatArticulationCommand(name.c_str(), technique);
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item =
        MakeItem(world, counter, container, kArticulationKind, command, kArticulationKind.subtype);
    if (item == nullptr) return;
    WriteInt32(*item, ids::kArticulationType, technique);
    WriteText(*item, ids::kArticulationName, name);
    WriteCommandEntries(*item, kArticulationKind, command, kArticulationKind.subtype);
}

// Takes the container before the counter, the other way round from AddArticulation and AddPhrase.
// Both are entity pointers, so the compiler does not notice a swap.
void AddChordBook(ITQPlayNextWorld& world, const tov::ID128& song, tun::Entity* container,
                  tun::Entity* counter, int32_t chord, const TQChordTemplate& chordTemplate) {
    const tov::utf8string name = ChartName(chordTemplate.name);
    // A chord template without a name is skipped before any lookup.
    if (name.empty()) return;
    const tov::utf8string songText = song.ToString();
    const tov::utf8string command = FormatChordBookCommand(songText.c_str(), chord);
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item = MakeItem(world, counter, container, kChordKind, command, kChordKind.subtype);
    if (item == nullptr) return;
    WriteSong(world, *item, song, songText);
    WriteInt32(*item, ids::kChordId, chord);
    WriteText(*item, ids::kChordName, name);
    WriteCommandEntries(*item, kChordKind, command, kChordKind.subtype);
}

void AddSection(ITQPlayNextWorld& world, RiffKind kind, const tov::ID128& song,
                tun::Entity* container, const TQSectionParameters& parameters) {
    if (parameters.section == nullptr) return;
    const RiffNames names = NamesOf(kind);
    // For riffs the type is the riff's name and "Section" is the subtype, so Accelerator gives
    // type "Accelerator", subtype "Section" and priority 64.
    const Kind itemKind{ids::kSectionItemModel, names.type, "Section", names.priority,
                        names.gameType, "StartPlayNext"};
    const tov::utf8string songText = song.ToString();
    const tov::utf8string command = SectionCommand(names.type, songText.c_str(), *parameters.section);
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item =
        MakeItem(world, parameters.counter, container, itemKind, command, itemKind.subtype);
    if (item == nullptr) return;
    WriteSong(world, *item, song, songText);
    WriteUInt32(*item, ids::kSectionIndex, parameters.sectionIndex);
    WriteText(*item, ids::kSectionName, ChartName(parameters.section->name));
    item->SetPropertyValue(ids::kSectionMastery, &parameters.mastery, tun::Float32Type::kDataType);
    tov::utf8string key;
    // The phrase levels go into a map keyed by position: levels {2, 0, 5} are stored as "0" = 2,
    // "1" = 0 and "2" = 5. An empty list writes nothing.
    for (size_t i = 0; i < parameters.levels.size(); ++i) {
        key.sprintf("%u", static_cast<uint32_t>(i));
        item->SetPropertyValueByKey(ids::kSectionPhraseLevels, key, &parameters.levels[i],
                                    tun::SInt32Type::kDataType);
    }
    WriteCommandEntries(*item, itemKind, command, itemKind.subtype);
}

void AddPhrase(ITQPlayNextWorld& world, RiffKind kind, const TQChartPhrase& phrase,
               const tov::ID128& song, tun::Entity* counter, tun::Entity* container,
               uint32_t phraseIndex, uint32_t phraseLevel) {
    const RiffNames names = NamesOf(kind);
    const Kind itemKind{ids::kPhraseItemModel, names.type, "Phrase", names.priority,
                        names.gameType, "StartPlayNext"};
    // The display text is fetched before the duplicate check because the label, and through it the
    // command, contains it. It is then reused for the item, which is why WriteSong is not called.
    const tov::utf8string display = world.GetArrangementDisplayText(song);
    const tov::utf8string songText = song.ToString();
    const tov::utf8string phraseName = ChartName(phrase.name);
    const int32_t level = static_cast<int32_t>(phraseLevel);
    const tov::utf8string label = FormatPhraseLabel(kind, display.c_str(), phraseName.c_str(), level);
    const tov::utf8string command =
        FormatPhraseCommand(kind, label.c_str(), songText.c_str(), phraseName.c_str(), level);
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item = MakeItem(world, counter, container, itemKind, command, itemKind.subtype);
    if (item == nullptr) return;
    WriteUInt32(*item, ids::kPhraseIndex, phraseIndex);
    WriteUInt32(*item, ids::kPhraseLevel, phraseLevel);
    WriteText(*item, ids::kSongDataFileIdStr, songText);
    WriteText(*item, ids::kSongDisplayName, display);
    WriteCommandEntries(*item, itemKind, command, itemKind.subtype);
}

void AddStrumfair(ITQPlayNextWorld& world, tun::Entity* counter, tun::Entity* container,
                  const char* gameKey) {
    const tov::utf8string key(gameKey != nullptr ? gameKey : "");
    // The command is built from the name and the item stores the key, so two keys with one name
    // would count as the same suggestion. A null key is handled as an empty one.
    const tov::utf8string name = world.GetStrumfairName(key.c_str());
    const tov::utf8string command = FormatStrumfairCommand(name.c_str());
    if (HasActiveItem(world, container, command)) return;
    tun::Entity* item =
        MakeItem(world, counter, container, kStrumfairKind, command, kStrumfairKind.subtype);
    if (item == nullptr) return;
    WriteText(*item, ids::kStrumfairUnlockKey, key);
    WriteCommandEntries(*item, kStrumfairKind, command, kStrumfairKind.subtype);
}

void AddUnlock(ITQPlayNextWorld& world, tun::Entity* container, const char* unlockKey) {
    if (unlockKey == nullptr) return;
    const tov::utf8string key(unlockKey);
    const tov::utf8string command = FormatUnlockCommand(unlockKey);
    // The duplicate check comes first because the command needs only the key, which saves asking
    // for the texts of an unlock that is already listed.
    if (HasActiveItem(world, container, command)) return;
    tov::utf8string type;
    tov::utf8string name;
    tov::utf8string description;
    // An unlock is offered only with type, name and description all present; if one is empty,
    // nothing is created.
    if (!world.GetUnlockTexts(unlockKey, type, name, description) || type.empty() ||
        name.empty() || description.empty())
        return;
    // The container numbers its own item, and the unlock's type becomes the subtype.
    // WriteCommandEntries below has to get the same type.
    tun::Entity* item = MakeItem(world, container, container, kUnlockKind, command, type.c_str());
    if (item == nullptr) return;
    WriteText(*item, ids::kUnlockKey, key);
    WriteText(*item, ids::kUnlockType, type);
    WriteText(*item, ids::kUnlockName, name);
    WriteText(*item, ids::kUnlockDescription, description);
    WriteCommandEntries(*item, kUnlockKind, command, type.c_str());
    WriteEntry(*item, "UnlockKey", key);
}

// The item is listed in the song's save but numbered by the profile, so ids stay in one sequence
// across the player's lists. The save is asked for only once a profile exists.
void RecommendArticulation(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                           int32_t technique) {
    tun::Entity* profile = world.GetProfileEntity(player);
    tun::Entity* save = profile != nullptr ? world.GetSongSaveEntity(player, song) : nullptr;
    if (save != nullptr) AddArticulation(world, technique, profile, save);
}

void RecommendStrumfair(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                        const char* gameKey) {
    tun::Entity* profile = world.GetProfileEntity(player);
    tun::Entity* save = profile != nullptr ? world.GetSongSaveEntity(player, song) : nullptr;
    // An empty key is turned away here, since AddStrumfair itself would accept it.
    if (save != nullptr && gameKey != nullptr && gameKey[0] != '\0')
        AddStrumfair(world, profile, save, gameKey);
}

// Suggests arrangements that have no song save yet and returns how many items were really added.
// Candidates that are not shipping or have no song key are passed over, and so is an arrangement
// name that is not exactly one of the four.
int32_t AddNewSongs(ITQPlayNextWorld& world, tun::Entity* container,
                    const std::vector<TQNewSongCandidate>& arrangements) {
    static const char* const kNames[] = {"Lead", "Rhythm", "Combo", "Bass"};
    int32_t made = 0;
    for (const TQNewSongCandidate& candidate : arrangements) {
        if (!candidate.shipping || candidate.songKey.empty()) continue;
        for (const char* name : kNames) {
            if (candidate.arrangementName != tov::utf8string(name)) continue;
            if (!candidate.hasSongSave) {
                const tov::utf8string command =
                    FormatNewSongCommand(candidate.arrangement.ToString().c_str());
                // AddNewSong reports nothing, so the item is looked up before and after. An
                // arrangement listed twice counts once: the second time it is already there.
                const bool had = HasActiveItem(world, container, command);
                AddNewSong(world, candidate.arrangement, container, container);
                if (!had && HasActiveItem(world, container, command)) ++made;
            }
            break;
        }
    }
    return made;
}

tun::Entity* FindItem(ITQPlayNextWorld& world, tun::Entity* container, const char* command) {
    // An empty command finds nothing, so callers can pass one on without a check of their own.
    if (command == nullptr || command[0] == '\0') return nullptr;
    tov::utf8string key;
    if (!FindItemKeyByCommand(container, world.GetEntities(), key, command)) return nullptr;
    return ItemAtKey(container, world.GetEntities(), key);
}

void MarkSuccessful(ITQPlayNextWorld& world, tun::Entity* container, const char* command) {
    if (tun::Entity* item = FindItem(world, container, command))
        SetSuccessfulPerformance(world.GetEntities(), true, item->GetID());
}

// Clears IsNew on the items whose commands the profile's JSON lists under CurrentPlayNextOptions.
// It searches the profile's own list, so items kept in song saves are not reached.
void MarkCurrentPlayNextsNonNew(ITQPlayNextWorld& world, int32_t player) {
    tun::Entity* profile = world.GetProfileEntity(player);
    const JSONObjectPtr object = profile != nullptr ? world.GetProfileObject(player) : nullptr;
    const JSONValuePtr member =
        object != nullptr ? object->GetMember(JSONKey::Intern("CurrentPlayNextOptions"))
                          : JSONValuePtr();
    // A plain pointer into the value that member holds, so member has to stay in scope for the
    // whole loop.
    const JSONArray* options = member != nullptr ? member->AsArray() : nullptr;
    if (options == nullptr) return;
    const JSONKeyPtr compareStr = JSONKey::Intern("CompareStr");
    for (uint32_t i = 0; i < options->GetCount(); ++i) {
        const JSONValuePtr element = options->GetAt(i);
        const JSONObject* option = element != nullptr ? element->AsObject() : nullptr;
        tov::utf8string command;
        // An element that is not an object or has no CompareStr text is skipped, and the rest are
        // still handled.
        if (option == nullptr || !option->GetStringMember(compareStr, command)) continue;
        if (tun::Entity* item = FindItem(world, profile, command.c_str()))
            WriteBool(*item, ids::kIsNew, false);
    }
}

void SetQualifiedByCommand(ITQPlayNextWorld& world, tun::Entity* container, const char* command) {
    if (tun::Entity* item = FindItem(world, container, command)) WriteBool(*item, ids::kQualified, true);
}

void ClearQualifiedByCommand(ITQPlayNextWorld& world, tun::Entity* container,
                             const char* command) {
    if (tun::Entity* item = FindItem(world, container, command))
        WriteBool(*item, ids::kQualified, false);
}

// ---- Clean-up.

namespace {

void RetireSongItems(ITQPlayNextWorld& world, tun::Entity* container, const char* subtype,
                     const tov::utf8string& songText) {
    // Type, subtype and song text must all match, so items of other songs and other kinds stay.
    RetireItemsWhere(container, world.GetEntities(),
                     TQPlayNextKindTextTest(ids::kSongDataFileIdStr, songText, "Song", subtype));
}

// The order matters. Items are qualified first, so that the flag test below can retire them;
// events come last, because an event waits for as long as an unqualified song item of its own is
// still active.
void CleanSong(ITQPlayNextWorld& world, tun::Entity* container, const tov::utf8string& songText) {
    QualifySongItems(world, container, songText.c_str());
    RetireSongItems(world, container, "Practice", songText);
    RetireSongItems(world, container, "Untried", songText);
    RetireSongItems(world, container, "UntriedEvent", songText);
    // Tests the flag and not the song, so qualified event songs left from earlier are retired
    // along with this one.
    RetireItemsWhere(container, world.GetEntities(),
                     TQPlayNextKindFlagTest(ids::kQualified, true, "Song", "UnqualifiedEvent"));
    QualifyEvents(world, container);
}

bool IsUnqualifiedSongModel(tun::Entity& item) {
    return item.GetModel() != nullptr &&
           item.GetModel()->GetID() == ids::kUnqualifiedEventSongItemModel;
}

}  // namespace

void CleanEventSongItems(ITQPlayNextWorld& world, tun::Entity& eventItem, tun::Entity* container) {
    uint32_t eventId = 0;
    // Id 0 is what song items made without an event carry, so going on with it would retire items
    // that belong to no event.
    if (!ReadUInt32(eventItem, ids::kEventId, eventId) || eventId == 0) return;
    RetireItemsWhere(container, world.GetEntities(),
                     TQPlayNextKindNumberTest(ids::kEventId, eventId, "Song", "UnqualifiedEvent"));
    RetireItemsWhere(container, world.GetEntities(),
                     TQPlayNextKindNumberTest(ids::kEventId, eventId, "Song", "UntriedEvent"));
}

// Decides by model what happens to an item after play. Most kinds need SuccessfulPerformance
// first, and models not named in the switch, such as the interval item, are left alone.
void CleanItem(ITQPlayNextWorld& world, tun::Entity* container, tun::Entity* item) {
    if (container == nullptr || item == nullptr || item->GetModel() == nullptr) return;
    const bool performed = FlagOf(*item, ids::kSuccessfulPerformance);
    switch (item->GetModel()->GetID()) {
        // An unlock has nothing to perform, so it is retired without looking at the flag.
        case ids::kUnlockItemModel: RetireItem(item); break;
        case ids::kArticulationItemModel:
        case ids::kChordItemModel:
        case ids::kStrumfairItemModel:
        case ids::kSectionItemModel:
        case ids::kPhraseItemModel:
            if (performed) RetireItem(item);
            break;
        case ids::kEventItemModel:
            if (performed) {
                // The event id is read from the item after it has been retired, so retiring must
                // leave the item's properties readable.
                RetireItem(item);
                CleanEventSongItems(world, *item, container);
            }
            break;
        case ids::kUnqualifiedEventSongItemModel:
        case ids::kSongItemModel: {
            tov::utf8string songText;
            // Cleaning goes by song text, so one performed item settles the other items for the
            // same song as well, whatever their subtype.
            if (performed && ReadText(*item, ids::kSongDataFileIdStr, songText))
                CleanSong(world, container, songText);
            break;
        }
        default: break;
    }
}

// Same clean-up as for a performed song item, but started by the song itself: no item has to exist
// or be marked as performed.
void CleanAfterSong(ITQPlayNextWorld& world, tun::Entity* container, const tov::ID128& song) {
    if (container == nullptr) return;
    CleanSong(world, container, song.ToString());
}

// Overwrites the points and does not add to them. The walk covers the whole list because one song
// can have an unqualified item in several events, and items already qualified keep the points they
// have.
void SetEventSongPoints(ITQPlayNextWorld& world, tun::Entity* container, const tov::ID128& song,
                        uint32_t points) {
    const tov::utf8string songText = song.ToString();
    ForEachActiveItem(container, world.GetEntities(), [&](const tov::utf8string&, tun::Entity& item) {
        tov::utf8string text;
        if (TQPlayNextKindTest("Song", "UnqualifiedEvent").Matches(item) &&
            !FlagOf(item, ids::kQualified) && ReadText(item, ids::kSongDataFileIdStr, text) &&
            text == songText)
            WriteUInt32(item, ids::kPointsEarned, points);
    });
}

void QualifySongItems(ITQPlayNextWorld& world, tun::Entity* container, const char* songText) {
    if (songText == nullptr) return;
    // Only player 0 has a career, so the statistic is booked there whatever
    // the container.
    const int32_t guitarClass = world.GetGuitarClassOfArrangement(songText);
    const TQPlayNextKindTextPointsTest test(ids::kSongDataFileIdStr, tov::utf8string(songText),
                                            "Song", "UnqualifiedEvent");
    // The statistic is booked once per matching item, so a song that qualifies for two events adds
    // two.
    ForEachActiveItem(container, world.GetEntities(), [&](const tov::utf8string&, tun::Entity& item) {
        if (!test.Matches(item)) return;
        SetQualified(&item);
        world.AddQualifiedSong(0, guitarClass);
    });
}

// Qualifies each active event that has no active unqualified song item left. If event 12 waits for
// songs A and B, retiring A changes nothing and retiring B qualifies it. Untried songs do not hold
// an event back.
void QualifyEvents(ITQPlayNextWorld& world, tun::Entity* container) {
    tun::EntityManager* entities = world.GetEntities();
    const TQPlayNextKindTest eventKind("Event", "Normal");
    ForEachActiveItem(container, entities, [&](const tov::utf8string&, tun::Entity& item) {
        uint32_t eventId = 0;
        // Events that are already qualified are left out, and so is id 0, which cannot be matched
        // to songs.
        if (!eventKind.Matches(item) || FlagOf(item, ids::kQualified) ||
            !ReadUInt32(item, ids::kEventId, eventId) || eventId == 0)
            return;
        bool pending = false;
        const TQPlayNextKindNumberTest song(ids::kEventId, eventId, "Song", "UnqualifiedEvent");
        // Walks the list again for each open event, so the work grows with events times items.
        // Both the model and the kind texts must fit before an item counts as waiting.
        ForEachActiveItem(container, entities, [&](const tov::utf8string&, tun::Entity& other) {
            if (IsUnqualifiedSongModel(other) && song.Matches(other)) pending = true;
        });
        if (!pending) SetQualified(&item);
    });
}

// ---- Master event.

namespace {

// The result is compared with the GuitarClass text of events, so the spelling matters: class 1 is
// "Standard" and 2 is "Bass". With any other class, only events marked "Unknown" can match.
tov::utf8string PlayerClassName(ITQPlayNextWorld& world, tun::Entity* container) {
    const int32_t guitarClass = world.GetPlayerGuitarClass(world.GetPlayerIndexOfProfile(container));
    return tov::utf8string(guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown");
}

// Every known item of the list in key order, retired ones included.
template <typename Visit>
void ForEachItem(ITQPlayNextWorld& world, tun::Entity* container, Visit&& visit) {
    if (container == nullptr) return;
    // The keys are collected before the first visit, and keys that lead to no item are skipped.
    tun::PropertyKeyList keys;
    if (container->GetPropertyKeys(ids::kPlayNextSaveData, keys) != 0) return;
    for (const tov::utf8string& key : keys)
        if (tun::Entity* item = ItemAtKey(container, world.GetEntities(), key)) visit(*item);
}

// An event can be the master only while it is neither performed nor cleaned and belongs to the
// player's class. Qualified is left out on purpose of the two callers: SelectMasterEvent tests it
// itself and SelectNextMasterEvent accepts qualified events.
bool IsEligibleEvent(tun::Entity& item, const tov::utf8string& className) {
    tov::utf8string type;
    tov::utf8string guitarClass;
    return ReadText(item, ids::kPlayNextType, type) && type == tov::utf8string("Event") &&
           !FlagOf(item, ids::kSuccessfulPerformance) && !FlagOf(item, ids::kCleaned) &&
           ReadText(item, ids::kGuitarClass, guitarClass) && guitarClass == className;
}

}  // namespace

// Also visits retired items, so a finished event does not keep the flag. Events of the other
// guitar class are left as they are, which lets each class have its own master.
void ClearMasterEvents(ITQPlayNextWorld& world, tun::Entity* container) {
    const tov::utf8string className = PlayerClassName(world, container);
    ForEachItem(world, container, [&](tun::Entity& item) {
        tov::utf8string type;
        tov::utf8string guitarClass;
        if (ReadText(item, ids::kPlayNextType, type) && type == tov::utf8string("Event") &&
            FlagOf(item, ids::kMasterPlayNextEvent) &&
            ReadText(item, ids::kGuitarClass, guitarClass) && guitarClass == className)
            item.ResetProperty(ids::kMasterPlayNextEvent);
    });
}

bool SetMasterEvent(ITQPlayNextWorld& world, tun::Entity* container, tun::Entity* item) {
    if (item == nullptr) return false;
    // Clearing comes first; the other way round, the new flag would be wiped with the old ones.
    ClearMasterEvents(world, container);
    WriteBool(*item, ids::kMasterPlayNextEvent, true);
    return true;
}

// Makes the event with this id the master and returns whether it is now. When no open, unqualified
// event of the player's class fits, the present master stays.
bool SelectMasterEvent(ITQPlayNextWorld& world, tun::Entity* container, uint32_t eventId) {
    if (container == nullptr) return false;
    const tov::utf8string className = PlayerClassName(world, container);
    tun::Entity* match = nullptr;
    ForEachItem(world, container, [&](tun::Entity& item) {
        uint32_t id = 0;
        if (match == nullptr && IsEligibleEvent(item, className) &&
            !FlagOf(item, ids::kQualified) && ReadUInt32(item, ids::kEventId, id) && id == eventId)
            match = &item;
    });
    if (match == nullptr) return false;
    // Already the master, so nothing is rewritten.
    if (FlagOf(*match, ids::kMasterPlayNextEvent)) return true;
    return SetMasterEvent(world, container, match);
}

// Keeps a master that is still eligible, otherwise takes the eligible event with the lowest
// PlayNextId. With ids 7, 3 and 9 and no master, oldestId goes from 0xFFFFFFFF to 7 to 3 and the
// event with 3 is chosen.
bool SelectNextMasterEvent(ITQPlayNextWorld& world, tun::Entity* container) {
    if (container == nullptr) return false;
    const tov::utf8string className = PlayerClassName(world, container);
    bool hasMaster = false;
    tun::Entity* oldest = nullptr;
    uint32_t oldestId = 0xFFFFFFFFu;
    ForEachItem(world, container, [&](tun::Entity& item) {
        // Once a master is found the remaining visits return at once, as the walk itself cannot be
        // stopped.
        if (hasMaster || !IsEligibleEvent(item, className)) return;
        if (FlagOf(item, ids::kMasterPlayNextEvent)) {
            hasMaster = true;
            return;
        }
        uint32_t id = 0xFFFFFFFFu;
        if (!ReadUInt32(item, ids::kPlayNextId, id)) id = 0xFFFFFFFFu;
        // The comparison is strict, so an item without a readable id, which counts as 0xFFFFFFFF,
        // is never chosen, and of two equal ids the first in key order wins.
        if (id < oldestId) {
            oldestId = id;
            oldest = &item;
        }
    });
    if (hasMaster) return true;
    if (oldest == nullptr) return false;
    // The old master may still carry the flag although it has been performed or cleaned, so it is
    // cleared before the new one is set.
    ClearMasterEvents(world, container);
    WriteBool(*oldest, ids::kMasterPlayNextEvent, true);
    return true;
}

// ---- Entry points.

tun::Entity* LookupEntity(ITQPlayNextWorld& world, tun::EntityID id) {
    tun::EntityManager* entities = world.GetEntities();
    // A missing manager and a null reference both give null, so the callers below have one thing
    // to check.
    return entities != nullptr && !TQIsNullEntityRef(id) ? entities->LookupEntity(id) : nullptr;
}

void AddEventByIds(ITQPlayNextWorld& world, tun::EntityID profileId, tun::EntityID eventId) {
    tun::Entity* event = LookupEntity(world, eventId);
    tun::Entity* profile = event != nullptr ? LookupEntity(world, profileId) : nullptr;
    // The profile is passed twice, as the source of the play-next id and as the list that gets the
    // item.
    if (profile != nullptr) AddEvent(world, profile, profile, event);
}

namespace {
void AddEventSongByIds(ITQPlayNextWorld& world, tun::EntityID profileId, tun::EntityID eventId,
                       tun::EntityID eventSongId, bool unqualified) {
    tun::Entity* event = LookupEntity(world, eventId);
    tun::Entity* song = LookupEntity(world, eventSongId);
    tun::Entity* profile = LookupEntity(world, profileId);
    // Stricter than AddEventSong, which accepts a missing event and stores id 0: here all three
    // ids must resolve or nothing is added.
    if (event == nullptr || song == nullptr || profile == nullptr) return;
    AddEventSong(world, song, profile, event, unqualified);
}
}  // namespace

void AddEventUnqualifiedSongByIds(ITQPlayNextWorld& world, tun::EntityID profile,
                                  tun::EntityID event, tun::EntityID eventSong) {
    AddEventSongByIds(world, profile, event, eventSong, true);
}

void AddEventUntriedSongByIds(ITQPlayNextWorld& world, tun::EntityID profile,
                              tun::EntityID event, tun::EntityID eventSong) {
    AddEventSongByIds(world, profile, event, eventSong, false);
}

void MarkSuccessfulForProfileId(ITQPlayNextWorld& world, tun::EntityID profile,
                                const char* command) {
    if (tun::Entity* container = LookupEntity(world, profile))
        MarkSuccessful(world, container, command);
}

void ForceCleanForProfileId(ITQPlayNextWorld& world, tun::EntityID profile, const char* command) {
    if (tun::Entity* container = LookupEntity(world, profile))
        ForceClean(container, world.GetEntities(), command);
}

void CleanForProfileId(ITQPlayNextWorld& world, tun::EntityID profile, const char* command) {
    // FindItem may return null, and CleanItem accepts that and does nothing.
    if (tun::Entity* container = LookupEntity(world, profile))
        CleanItem(world, container, FindItem(world, container, command));
}

bool SelectMasterEventForProfileId(ITQPlayNextWorld& world, tun::EntityID profile,
                                   uint32_t eventId) {
    tun::Entity* container = LookupEntity(world, profile);
    // False covers an unknown profile as well as an event that could not be chosen.
    return container != nullptr && SelectMasterEvent(world, container, eventId);
}

bool SelectNextMasterEventForProfileId(ITQPlayNextWorld& world, tun::EntityID profile) {
    tun::Entity* container = LookupEntity(world, profile);
    return container != nullptr && SelectNextMasterEvent(world, container);
}

void AddUnlockForPlayer(ITQPlayNextWorld& world, int32_t player, const char* unlockKey) {
    // Also refuses an empty key, where AddUnlock refuses only a null one.
    if (unlockKey == nullptr || unlockKey[0] == '\0') return;
    AddUnlock(world, world.GetProfileEntity(player), unlockKey);
}

tun::Entity* FindItemForPlayer(ITQPlayNextWorld& world, const char* command, int32_t player) {
    return FindItem(world, world.GetProfileEntity(player), command);
}

// Searches the song's own save, where FindItemForPlayer searches the profile. A zero song id or a
// player without a profile ends the search before the save is asked for.
tun::Entity* FindSongItem(ITQPlayNextWorld& world, int32_t player, const tov::ID128& song,
                          const char* command) {
    if (command == nullptr || command[0] == '\0' || song.IsZero() ||
        world.GetProfileEntity(player) == nullptr)
        return nullptr;
    tun::Entity* save = world.GetSongSaveEntity(player, song);
    return save != nullptr ? FindItem(world, save, command) : nullptr;
}

void MarkSuccessfulForPlayer(ITQPlayNextWorld& world, int32_t player, const char* command) {
    MarkSuccessful(world, world.GetProfileEntity(player), command);
}

void ForceCleanForPlayer(ITQPlayNextWorld& world, int32_t player, const char* command) {
    ForceClean(world.GetProfileEntity(player), world.GetEntities(), command);
}

void Clean(ITQPlayNextWorld& world, const char* command, int32_t player) {
    tun::Entity* profile = world.GetProfileEntity(player);
    // The lookup and the clean-up must use the same container, because cleaning one item can
    // retire others in that list.
    CleanItem(world, profile, FindItem(world, profile, command));
}

bool SelectMasterEventForPlayer(ITQPlayNextWorld& world, uint32_t eventId, int32_t player) {
    return SelectMasterEvent(world, world.GetProfileEntity(player), eventId);
}

bool SelectNextMasterEventForPlayer(ITQPlayNextWorld& world, int32_t player) {
    return SelectNextMasterEvent(world, world.GetProfileEntity(player));
}

}  // namespace TQPlayNext
