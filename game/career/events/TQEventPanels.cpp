/*
 * Builds the JSON records that the HUD shows for career events: a panel per song, popups of such
 * panels, the post-play summary and the event info panel. The builders read the event's entities
 * and the song attributes and change neither. The Show functions pair a builder with PanelShow,
 * which sends the record to "HUD" and also stores it under the message name in the world's
 * transient root. BuildEventInfoPanel only stores its record, and the Hide functions only send a
 * message. Missing attributes mostly turn into empty texts and zeros, so a panel is still built.
 */
#include "game/career/events/TQEventPanels.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/modules/TQSongLookups.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventQualification.h"

namespace TQEvents {

namespace {

JSONKeyPtr PanelKey(const char* name) { return JSONKey::Intern(name); }

// Takes a null object and gives an empty text for it, which is why callers can pass the attributes
// of an unknown song without a test.
tov::utf8string PanelTextOf(const JSONObject* object, const char* name) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(PanelKey(name), text);
    return text;
}

// A finite number member; `missing` otherwise.
double PanelNumberOf(const JSONObject* object, const char* name, double missing) {
    const JSONValuePtr value = object != nullptr ? object->GetMember(PanelKey(name)) : nullptr;
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    return number != nullptr && std::isfinite(number->GetValue()) ? number->GetValue() : missing;
}

JSONObjectPtr SoundCommand(const char* eventName) {
    JSONObjectPtr command = new JSONObject();
    command->SetStringMember(PanelKey("Command"), "PlaySound");
    command->SetStringMember(PanelKey("EventName"), eventName);
    return command;
}

// Makes a second smart pointer from the raw one, which relies on the reference count living in the
// object itself.
void PanelSetObject(JSONObject& out, const char* name, const JSONObjectPtr& value) {
    out.SetMember(PanelKey(name), JSONValuePtr(value.Get()));
}

void PanelSetBool(JSONObject& out, const char* name, bool value) {
    out.SetMember(PanelKey(name), JSONValuePtr(JSONBoolean::Get(value)));
}

// A property that cannot be read counts as 0, so the totals built on it need no error path.
uint32_t PanelUInt32Of(tun::Entity& entity, uint32_t property) {
    uint32_t value = 0;
    TQPlayNext::ReadUInt32(entity, property, value);
    return value;
}

// Null for an empty asset id and for one that does not parse; callers pass the result on to
// PanelTextOf and PanelNumberOf, which accept it.
JSONObjectPtr PanelAttributesOf(ITQPlayNextWorld& world, const tov::utf8string& assetId) {
    tov::ID128 song;
    if (assetId.empty() || !song.FromGUIDString(assetId.c_str())) return nullptr;
    return world.GetSongAttributes(song);
}

// The kind is tested before the role, so a double encore of kind 3 gets the master encore sound
// too, not the double encore one.
const char* ShowStopSound(uint32_t kind, int32_t role) {
    if (kind == 3) return "Stop_Events_SongPanelMasterEncore";
    if (role == 1) return "Stop_Events_SongPanelEncore";
    if (role == 2) return "Stop_Events_SongPanelDoubleEncore";
    return "Stop_Generic_PanelPopUp";
}

// The empty text for a plain song is not reached from BuildEventSongPanel, which asks for a label
// only when the song is an encore or in master mode.
const char* StatusLabel(int32_t role, bool master) {
    if (role == 1) return master ? "$[3226]Master Mode Encore" : "$[3224]Encore";
    if (role == 2) return master ? "$[3227]Master Mode Double Encore" : "$[3225]Double Encore";
    return master ? "$[3245]Master Mode" : "";
}

// The latest record of each kind replaces the one before: the menus read the
// panel or popup they were just told about.
void KeepInTransient(ITQPlayNextWorld& world, const char* name, const JSONObjectPtr& record) {
    // Without a transient root, or with a null record, nothing is stored and the record kept
    // before stays.
    const JSONObjectPtr root = world.GetTransientRoot();
    if (root != nullptr && record != nullptr) root->SetMember(PanelKey(name), JSONValuePtr(record.Get()));
}

void PanelShow(ITQPlayNextWorld& world, const char* message, const JSONObjectPtr& record) {
    world.SendDatabaseMessage("HUD", message, record.Get());
    KeepInTransient(world, message, record);
}

// The buffer suits the two formats in use, "%d" and "%02d": an int32 takes at most 11 characters
// and the terminator. Longer output would be cut, not overrun.
std::string PanelFormat(const char* format, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

// Finds the narrowest layout that holds all the bits, so the tests must stay in this order: 7
// would pass every one of them. 7 gives 2, 23 (with progress) gives 3, 15 (with status label)
// gives 4 and 31 gives 5. A bit above 16 gives 0.
int32_t PanelTypeOfFlags(uint32_t flags) {
    if ((flags & ~7u) == 0) return 2;
    if ((flags & ~(1u | 2u | 4u | 16u)) == 0) return 3;
    if ((flags & ~15u) == 0) return 4;
    if ((flags & ~31u) == 0) return 5;
    return 0;
}

// With points earned, the share is earned of required: 750 of 1000 gives 75. With none, it is the
// requirement's share of the target score: 600 of 1000 gives 60. The quotient is cut, not rounded,
// so 999 of 1000 stays at 99. Points earned against a requirement of 0 divide to infinity, which
// clamps to 100.
int32_t ProgressPercent(uint32_t earned, uint32_t required, int32_t target) {
    const float x = earned > 0 ? static_cast<float>(earned) / static_cast<float>(required)
                               : static_cast<float>(required) / static_cast<float>(target);
    // No points earned and nothing required of a song without a target: the
    // quotient has no value, and nothing is shown as done.
    if (std::isnan(x)) return 0;
    const float clamped = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    return static_cast<int32_t>(100.0f * clamped);
}

// Fills one song's panel in groups chosen by the flag bits, and derives "Type" from the same bits.
// A new group needs its bit in both this method and PanelTypeOfFlags, or the type will not match
// the members present.
JSONObjectPtr BuildEventSongPanel(ITQPlayNextWorld& world, tun::Entity& eventSong, int32_t role,
                                  uint32_t kind, bool showProgress) {
    tov::utf8string assetId;
    TQPlayNext::ReadText(eventSong, eventids::kDataAssetIdStr, assetId);
    const uint32_t earned = PanelUInt32Of(eventSong, playnextids::kPointsEarned);
    const uint32_t required = PanelUInt32Of(eventSong, playnextids::kCQPRequired);
    const bool master = TQPlayNext::FlagOf(eventSong, playnextids::kMasterMode);
    const JSONObjectPtr attributes = PanelAttributesOf(world, assetId);
    const tov::utf8string arrangement = PanelTextOf(attributes.Get(), "ArrangementName");

    // Bits: 1 header, 2 subheader, 4 arrangement label, 8 status label,
    // 16 progress; an encore always has its status label.
    uint32_t flags = role == 1 || role == 2 ? 15u : 7u;
    // A plain song with progress comes to 23 and type 3, the same song in master mode to 31 and
    // type 5. An encore without progress is 15 and type 4, whether or not it is in master mode.
    if (showProgress) flags |= 16u;
    if (master) flags |= 8u;

    JSONObjectPtr panel = new JSONObject();
    panel->SetStringMember(PanelKey("SongID"), assetId.c_str());
    panel->SetNumberMember(PanelKey("FretvaultPointsEarned"), double(earned));
    panel->SetNumberMember(PanelKey("FretvaultPointsRequired"), double(required));
    PanelSetBool(*panel, "MasterMode", master);
    panel->SetStringMember(PanelKey("ArrangementType"), arrangement.c_str());
    if (flags & 1)
        panel->SetStringMember(PanelKey("Header"),
                               TQLocalizeText(PanelTextOf(attributes.Get(), "SongName").c_str()).c_str());
    if (flags & 2)
        panel->SetStringMember(
            PanelKey("SubHeader"), TQLocalizeText(PanelTextOf(attributes.Get(), "ArtistName").c_str()).c_str());
    if (flags & 16) {
        // The target depends on the mode, so it is asked for with the song's own master flag;
        // without attributes it is 0.
        const int32_t target =
            attributes != nullptr ? TQGetTargetScore(attributes.Get(), master) : 0;
        panel->SetNumberMember(PanelKey("ProgressPercent"),
                               double(ProgressPercent(earned, required, target)));
    }
    panel->SetNumberMember(PanelKey("Type"), double(PanelTypeOfFlags(flags)));
    if (flags & 4) {
        const double partition = PanelNumberOf(attributes.Get(), "SongPartition", 0.0);
        panel->SetStringMember(
            PanelKey("ArrangementLabelName"),
            TQGetArrangementFullName(arrangement.c_str(), static_cast<int32_t>(partition)).c_str());
        panel->SetNumberMember(PanelKey("ArrangementLabelType"), 0.0);
        // Only a bass arrangement has its plucking style shown. The temporary text lives until the
        // call ends, so the pointer taken from it is good for that long.
        panel->SetStringMember(
            PanelKey("ArrangementLabelPluckingStyle"),
            arrangement == tov::utf8string("Bass") ? PanelTextOf(attributes.Get(), "PluckedType").c_str()
                                                   : "");
    }
    if (flags & 8) {
        panel->SetStringMember(PanelKey("StatusLabelName"), TQLocalizeText(StatusLabel(role, master)).c_str());
        // The label type repeats the role for encores; 0 here marks a plain song in master mode.
        panel->SetNumberMember(PanelKey("StatusLabelType"), double(role == 1 || role == 2 ? role : 0));
    }
    JSONObjectPtr sounds = new JSONObject();
    PanelSetObject(*sounds, "OnShowStart", SoundCommand("Play_Generic_PanelPopUp"));
    PanelSetObject(*sounds, "OnHideStart", SoundCommand("Play_Generic_PanelRetract"));
    PanelSetObject(*sounds, "OnHideStop", SoundCommand("Stop_Generic_PanelRetract"));
    PanelSetObject(*sounds, "OnShowStop", SoundCommand(ShowStopSound(kind, role)));
    PanelSetObject(*panel, "AudioEvents", sounds);
    JSONObjectPtr bar = new JSONObject();
    PanelSetObject(*bar, "OnProgressStart", SoundCommand("Play_Events_SongScore"));
    PanelSetObject(*bar, "OnProgressStop", SoundCommand("Stop_Events_SongScore"));
    PanelSetObject(*panel, "ProgressBarAudioEvents", bar);
    // Both commands carry the asset id, so whoever receives them can tell which song's panel
    // finished showing or hiding.
    for (const auto& [member, verb] : {std::pair{"OnShowStopCommand", "EventSongShowEnd"},
                                       std::pair{"OnHideStopCommand", "EventSongHideEnd"}}) {
        JSONObjectPtr command = new JSONObject();
        command->SetStringMember(PanelKey("Command"), verb);
        command->SetStringMember(PanelKey("SongId"), assetId.c_str());
        PanelSetObject(*panel, member, command);
    }
    return panel;
}

// Sums up the event for the screen after play. The record is complete even if the event is not
// found: no songs, zero totals and no success.
JSONObjectPtr BuildPostPlayRecord(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    JSONObjectPtr record = new JSONObject();
    // The array and the object are attached to the record first and filled later through these
    // pointers.
    const JSONArrayPtr songs = record->SetNewArrayMember(PanelKey("Songs"));
    const JSONObjectPtr performance = record->SetNewObjectMember(PanelKey("Performance"));
    record->SetNumberMember(PanelKey("ID"), double(eventId));
    record->SetNumberMember(PanelKey("Type"), 0.0);
    record->SetNumberMember(PanelKey("Yposition"), 90.0);

    // The sums are 64 bits wide because the values added are 32 bits each and could overflow
    // together.
    uint64_t required = 0;
    uint64_t earned = 0;
    uint64_t bonus = 0;
    bool closed = false;
    if (tun::Entity* event = FindEvent(world, player, eventId)) {
        TQPlayNext::ReadBool(*event, eventids::kIsClosed, closed);
        const bool encoreUnlocked = TQPlayNext::FlagOf(*event, eventids::kEncoreUnlocked);
        const bool doubleUnlocked = TQPlayNext::FlagOf(*event, eventids::kDoubleEncoreUnlocked);
        TQEventSongSlot slot;
        // The index runs until the lookup fails, so encores are met as well and sorted out by role
        // below.
        for (int32_t index = 0; GetEventSongByIndex(world, player, eventId, index, slot); ++index) {
            const uint32_t points = PanelUInt32Of(*slot.song, playnextids::kPointsEarned);
            // Only set-list songs add to the requirement. Songs needing 1000 and 800 that earned
            // 1200 and 700, plus an unlocked encore with 300, give 1800 required, 2200 earned and
            // a bonus of 300.
            if (slot.role == 0) {
                required += PanelUInt32Of(*slot.song, playnextids::kCQPRequired);
                earned += points;
            } else if ((slot.role == 1 && encoreUnlocked) || (slot.role == 2 && doubleUnlocked)) {
                bonus += points;
            } else {
                // A locked encore gets neither a panel nor points. The walk goes on, since a later
                // slot may still qualify.
                continue;
            }
            songs->Append(
                JSONValuePtr(BuildEventSongPanel(world, *slot.song, slot.role, slot.kind, true).Get()));
        }
    }
    performance->SetNumberMember(PanelKey("FretvaultPointsRequired"), double(required));
    // The earned total already contains the bonus; adding "FretvaultPointsBonus" to it would count
    // the encores twice.
    performance->SetNumberMember(PanelKey("FretvaultPointsEarned"), double(earned + bonus));
    performance->SetNumberMember(PanelKey("FretvaultPointsBonus"), double(bonus));
    // Success is the event's closed flag, which is why the event is looked up with FindEvent and
    // not among the open ones.
    PanelSetBool(*performance, "Success", closed);

    JSONObjectPtr sounds = new JSONObject();
    PanelSetObject(*sounds, "OnShowStart", SoundCommand("Play_Events_EnterEvent"));
    PanelSetObject(*sounds, "OnShowStop", SoundCommand(""));
    PanelSetObject(*sounds, "OnHideStart", SoundCommand("Play_Events_StartExit"));
    PanelSetObject(*sounds, "OnHideStop", SoundCommand("Play_Events_ExitEvent"));
    PanelSetObject(*record, "AudioEvents", sounds);
    JSONObjectPtr bar = new JSONObject();
    PanelSetObject(*bar, "OnProgressStart", SoundCommand("Play_Events_FVPScore"));
    PanelSetObject(*bar, "OnProgressStop", SoundCommand("Stop_Events_FVPScore"));
    PanelSetObject(*record, "ProgressBarAudioEvents", bar);
    for (const auto& [member, verb] : {std::pair{"OnShowStopCommand", "EventPostPlayShowEnd"},
                                       std::pair{"OnHideStopCommand", "EventPostPlayHideEnd"}}) {
        JSONObjectPtr command = new JSONObject();
        command->SetStringMember(PanelKey("Command"), verb);
        command->SetNumberMember(PanelKey("ID"), double(eventId));
        PanelSetObject(*record, member, command);
    }
    return record;
}

namespace {

// Hands back the song array already attached to the popup, so callers append to it without setting
// it again.
JSONObjectPtr NewPopup(JSONArrayPtr& songs) {
    JSONObjectPtr popup = new JSONObject();
    popup->SetNumberMember(PanelKey("Yposition"), 150.0);
    songs = popup->SetNewArrayMember(PanelKey("Songs"));
    return popup;
}

}  // namespace

// Null for the null id or a song the event does not have. ShowSongPopup then sends nothing, unlike
// the variant by index, which returns a popup without songs.
JSONObjectPtr BuildSongPopupById(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                 const tov::ID128& song) {
    if (song == tov::ID128()) return nullptr;
    JSONArrayPtr songs;
    JSONObjectPtr popup = NewPopup(songs);
    TQEventSongSlot slot;
    if (!GetEventSongByAssetId(world, player, eventId, song, slot) || slot.song == nullptr)
        return nullptr;
    // Progress is shown only for an encore whose slot flag is set; a set-list song looked up by id
    // never shows it.
    const bool progress = slot.role == 1 || slot.role == 2 ? slot.flag : false;
    songs->Append(
        JSONValuePtr(BuildEventSongPanel(world, *slot.song, slot.role, slot.kind, progress).Get()));
    return popup;
}

// Holds up to two panels. -1 stands for no song, and an index the event lacks is passed over in
// the same way. Only the first song can show progress.
JSONObjectPtr BuildSongPopupByIndex(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                    int32_t first, bool showFirstProgress, int32_t second) {
    JSONArrayPtr songs;
    JSONObjectPtr popup = NewPopup(songs);
    TQEventSongSlot slot;
    if (first != -1 && GetEventSongByIndex(world, player, eventId, first, slot))
        songs->Append(JSONValuePtr(
            BuildEventSongPanel(world, *slot.song, slot.role, slot.kind, showFirstProgress).Get()));
    if (second != -1 && GetEventSongByIndex(world, player, eventId, second, slot))
        songs->Append(
            JSONValuePtr(BuildEventSongPanel(world, *slot.song, slot.role, slot.kind, false).Get()));
    return popup;
}

void SplitEventLength(double seconds, int32_t& minutes, int32_t& remainder) {
    minutes = 0;
    remainder = 0;
    // The negated comparison also catches NaN, which fails every comparison. The upper limit keeps
    // the minutes within int32, so the casts below are defined.
    if (!(seconds > 0.0) || !std::isfinite(seconds) || seconds >= 2147483647.0 * 60.0) return;
    const double whole = std::floor(seconds / 60.0);
    minutes = static_cast<int32_t>(whole);
    // The rest is cut to whole seconds: 245.7 gives 4 minutes and 5 seconds.
    remainder = static_cast<int32_t>(seconds - 60.0 * whole);
}

// Describes an event that is still open, one line per set-list song, with the selected song
// flagged by its asset id. Null if no such open event exists.
JSONObjectPtr MakeEventInfoPanel(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                 const char* selectedAssetId) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    if (event == nullptr) return nullptr;
    const tov::utf8string selected(selectedAssetId != nullptr ? selectedAssetId : "");
    tov::utf8string venueKey;
    tov::utf8string venueName;
    // The name is localized only when the venue has one; otherwise the title below is built with
    // whatever venueName holds.
    if (TQPlayNext::ReadText(*event, eventids::kVenueKey, venueKey) &&
        world.GetVenueDisplayName(venueKey.c_str(), venueName))
        venueName = TQLocalizeText(venueName.c_str());
    tun::PropertyKeyList keys;
    event->GetPropertyKeys(eventids::kSongs, keys);
    // Counts the keys of the set list, which limits the lines below and is the number the title
    // shows.
    const int32_t count = static_cast<int32_t>(keys.size());
    const uint32_t minimumPoints = PanelUInt32Of(*event, eventids::kMinimumPoints);
    int32_t smallest = 0;
    int32_t largest = 0;
    world.GetSetListSizeRange(player, smallest, largest);

    JSONObjectPtr panel = new JSONObject();
    const JSONArrayPtr lines = panel->SetNewArrayMember(PanelKey("SongEvents"));
    double length = 0.0;
    TQEventSongSlot slot;
    for (int32_t index = 0; index < count; ++index) {
        // A slot that cannot be found ends the list early, while the title keeps the full count.
        if (!GetEventSongByIndex(world, player, eventId, index, slot)) break;
        tov::utf8string assetId;
        TQPlayNext::ReadText(*slot.song, eventids::kDataAssetIdStr, assetId);
        const JSONObjectPtr attributes = PanelAttributesOf(world, assetId);
        const double songLength = PanelNumberOf(attributes.Get(), "SongLength", 0.0);
        // A song with no usable length adds nothing, so the total is then a lower bound.
        if (songLength > 0.0) length += songLength;
        JSONObjectPtr line = new JSONObject();
        PanelSetBool(*line, "Selected", assetId == selected);
        line->SetStringMember(PanelKey("Header"), PanelTextOf(attributes.Get(), "SongName").c_str());
        line->SetStringMember(PanelKey("Subheader"), PanelTextOf(attributes.Get(), "ArtistName").c_str());
        // A qualified song shows full progress whatever its latest score, and the points text is
        // left empty.
        if (IsEventSongQualified(world, assetId.c_str(), player, eventId)) {
            line->SetStringMember(PanelKey("PointsNeeded"), "");
            line->SetStringMember(PanelKey("Qualified"), TQLocalizeText("$[3157]Qualified!").c_str());
            line->SetNumberMember(PanelKey("Progress"), 100.0);
        } else {
            // Stays 0 when the lookup fails, which the division below allows for.
            uint32_t cqp = 0;
            GetEventSongCQP(world, eventId, player, assetId.c_str(), cqp);
            std::vector<uint64_t> scores;
            tov::ID128 song;
            uint64_t latest = 0;
            if (song.FromGUIDString(assetId.c_str()) &&
                world.GetRecentSongScores(player, song, scores) && !scores.empty())
                latest = scores.front();
            // A score of 450 against 600 gives 0.75 and so 75. With a requirement of 0 the
            // division is avoided: any score counts as full and none as empty.
            const float share = cqp > 0 ? static_cast<float>(latest) / static_cast<float>(cqp)
                                        : (latest > 0 ? 1.0f : 0.0f);
            const float clamped = share < 0.0f ? 0.0f : share > 1.0f ? 1.0f : share;
            // Shows the whole requirement, not what is left after the latest score.
            line->SetStringMember(PanelKey("PointsNeeded"), TQFormatGrouped(int64_t(cqp)).c_str());
            line->SetStringMember(PanelKey("Qualified"), "");
            line->SetNumberMember(PanelKey("Progress"), double(static_cast<int32_t>(clamped * 100.0f)));
        }
        lines->Append(JSONValuePtr(line.Get()));
    }
    int32_t minutes = 0;
    int32_t seconds = 0;
    SplitEventLength(length, minutes, seconds);
    // The formatted numbers are temporaries that live until this statement ends, so their pointers
    // may be passed in the argument list but must not be kept. Seconds are padded, so 4 and 5 come
    // out as 4:05.
    panel->SetStringMember(PanelKey("EventLength"),
                           TQLocalizeWithArguments("$[3144]Event Length: [1]:[2]",
                                                   {PanelFormat("%d", minutes).c_str(),
                                                    PanelFormat("%02d", seconds).c_str()})
                               .c_str());
    const std::string total = std::string(TQLocalizeText("$[3221]Minimum Fvps").c_str()) + " : " +
                              TQFormatGrouped(int64_t(minimumPoints)).c_str();
    panel->SetStringMember(PanelKey("TotalPoints"), total.c_str());
    panel->SetStringMember(PanelKey("Title"), TQLocalizeWithArguments("$[3143][1] songs at [2]",
                                                                 {PanelFormat("%d", count).c_str(),
                                                                  venueName.c_str()})
                                             .c_str());
    panel->SetStringMember(PanelKey("MinNumSongs"),
                           TQLocalizeWithArguments("$[3246]Setlist Min/Max: [1]-[2] Songs",
                                                   {PanelFormat("%d", smallest).c_str(),
                                                    PanelFormat("%d", largest).c_str()})
                               .c_str());
    // "MinNumSongs" above already carries both limits in one text, so this member is set but left
    // blank.
    panel->SetStringMember(PanelKey("MaxNumSongs"), "");
    return panel;
}

// Stores the panel without sending a HUD message. When the event is not open, the result is null
// and the panel stored before remains in the transient root.
JSONObjectPtr BuildEventInfoPanel(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                  const char* selectedAssetId) {
    JSONObjectPtr panel = MakeEventInfoPanel(world, player, eventId, selectedAssetId);
    KeepInTransient(world, "BuildEventInfoPanel", panel);
    return panel;
}

void ShowSongPopup(ITQPlayNextWorld& world, const tov::ID128& song, uint32_t eventId,
                   int32_t player) {
    const JSONObjectPtr popup = BuildSongPopupById(world, player, eventId, song);
    if (popup != nullptr) PanelShow(world, "ShowSongPopup", popup);
}

// Sends its popup even when neither index finds a song. It shares the message name with
// ShowSongPopup, so each replaces the other's stored record.
void ShowEventSongPopup(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                        int32_t songIndex, bool showProgress, int32_t secondIndex) {
    PanelShow(world, "ShowSongPopup",
         BuildSongPopupByIndex(world, player, eventId, songIndex, showProgress, secondIndex));
}

void ShowPostPlay(ITQPlayNextWorld& world, int32_t player, uint32_t eventId) {
    PanelShow(world, "ShowPostPlay", BuildPostPlayRecord(world, player, eventId));
}

// Only tells the HUD to hide the popup; the record in the transient root stays until the next
// popup replaces it. HidePostPlay does the same for its own record.
void HideSongPopup(ITQPlayNextWorld& world) {
    world.SendDatabaseMessage("HUD", "HideSongPopup", nullptr);
}

void HidePostPlay(ITQPlayNextWorld& world) {
    world.SendDatabaseMessage("HUD", "HidePostPlay", nullptr);
}

}  // namespace TQEvents
