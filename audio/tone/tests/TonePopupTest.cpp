// The tone popup: its object and member order, the overlay message with the
// kept Transient copy, and the activation popup of a player's tone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/tone/TQTonePopup.h"
#include "audio/tone/ToneRecords.h"
#include "audio/tone/tests/ToneRecordFakes.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONWriter.h"

namespace {

// The JSON library is started and shut down around each test. JSON values must therefore be locals
// of the test body, which are destroyed before TearDown runs, and not statics.
class TonePopup : public ::testing::Test {
protected:
    void SetUp() override { JSONLibraryStartup(); }
    void TearDown() override { JSONLibraryShutdown(); }
};

// The text of a value; objects keep their members in the database's own
// order, so expectations go through the same parse and write.
std::string PopupText(const JSONValue* value) {
    tov::utf8string text;
    JSONWriteToString(value, text);
    // The return value is built as a std::string copy before `text` is destroyed.
    return text.c_str();
}

std::string Expected(const std::string& json) {
    const char* cursor = json.c_str();
    // The parser takes the address of the cursor, so it needs a pointer variable of its own and
    // not c_str() directly.
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    // ASSERT cannot be used in a function that returns a value. Bad expectation text is reported
    // here, and the empty string returned then fails the caller's comparison too.
    EXPECT_NE(value, nullptr) << json;
    return value != nullptr ? PopupText(value.Get()) : std::string();
}

// Localises by marking the text, and keeps every message it is sent.
struct RecordingUI : ITQTonePopupUI {
    // Holds the payload by pointer and not as text, so a test can also ask whether two messages
    // share one object.
    struct Sent {
        std::string filter;
        std::string name;
        JSONObjectPtr payload;
    };
    JSONObjectPtr transient{new JSONObject()};
    std::vector<Sent> sent;

    tov::utf8string LocalizeFormat(const char* text) override {
        // "Clean" becomes "L<Clean>", so a text that skipped localisation is visible in the
        // result.
        return tov::utf8string(("L<" + std::string(text) + ">").c_str());
    }
    void SendDatabaseMessage(const char* filter, const char* name, JSONObjectPtr payload) override {
        sent.push_back(Sent{filter, name, payload});
    }
    JSONObjectPtr GetTransientRoot() override { return transient; }
};

// The members that every popup shares. It has no braces and no leading or trailing comma: the
// caller writes "{" and the first members ending in a comma before it, and "}" or further members
// after it.
const std::string kPopupTail = R"x(
  "AudioEvents": {
    "OnShowStart": {"Command": "PlaySound", "EventName": "Play_TonePanel_PopUp"},
    "OnHideStart": {"Command": "PlaySound", "EventName": "Play_TonePanel_Retract"},
    "OnHideStop": {"Command": "PlaySound", "EventName": ""},
    "OnShowStop": {"Command": "PlaySound", "EventName": ""}},
  "OnShowStopCommand": {"Command": "ToneDialogShowEnd"},
  "OnHideStopCommand": {"Command": "ToneDialogHideEnd"})x";

TEST_F(TonePopup, BuildsLocalisedTextsAndLeavesOutAnEmptySubHeader) {
    RecordingUI ui;
    JSONObjectPtr full = TQBuildTonePopup(ui, "Clean", 2, "$[5237]ACTIVATED");
    EXPECT_EQ(
        PopupText(full.Get()),
        Expected(R"x({"Header": "L<Clean>", "SubHeader": "L<$[5237]ACTIVATED>", "Type": 2,)x" +
                 kPopupTail + "}"));
    // With an empty sub-header the member is missing altogether, not present as an empty string.
    JSONObjectPtr bare = TQBuildTonePopup(ui, "Clean", 3, "");
    EXPECT_EQ(PopupText(bare.Get()),
              Expected(R"x({"Header": "L<Clean>", "Type": 3,)x" + kPopupTail + "}"));
}

TEST_F(TonePopup, ShowingSendsItPlacedToTheOverlayAndKeepsTheFirstInTransient) {
    RecordingUI ui;
    TQShowTonePopup(ui, "Clean", 1, "Sub");
    TQShowTonePopup(ui, "Crunch", 2, "");
    ASSERT_EQ(ui.sent.size(), 2u);
    for (const RecordingUI::Sent& sent : ui.sent) {
        EXPECT_EQ(sent.filter, "HUD");
        EXPECT_EQ(sent.name, "ShowTonePopup");
    }
    // "Yposition" comes from showing: the popups that TQBuildTonePopup returned in the test above
    // do not have it.
    EXPECT_EQ(PopupText(ui.sent[0].payload.Get()),
              Expected(R"x({"Header": "L<Clean>", "SubHeader": "L<Sub>", "Type": 1,)x" +
                       kPopupTail + R"x(, "Yposition": 150})x"));

    // The kept copy is the first popup, and not the object the overlay got.
    const JSONValuePtr kept = ui.transient->GetMember(JSONKey::Intern("ShowTonePopup"));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept.Get(), ui.sent[0].payload.Get());
    // Equal text means that the kept copy carries "Yposition" too.
    EXPECT_EQ(PopupText(kept.Get()), PopupText(ui.sent[0].payload.Get()));
    // The second popup was sent but neither replaced the kept one nor added a member beside it.
    EXPECT_EQ(ui.transient->GetMemberCount(), 1u);
}

// The profile's list gives slot 0 no key, slot 1 a key that a preset has, and slot 2 a key that
// none has. Slot 3 is not in the list; its header comes from the song tone name.
const char* kActiveToneDatabase = R"({
  "Tones": {"Presets": {"Entries": [{"Key": "CleanTone", "Name": "Clean"}]}},
  "Profiles": [{"Tones": [{}, {"Key": "CleanTone"}, {"Key": "Gone"}], "CustomTones": []}]
})";

using ActiveSlotServices = tonefakes::RecordingToneRecordServices;

TEST_F(TonePopup, TheActivationPopupNamesThePlayersActiveToneAndItsSlot) {
    ActiveSlotServices services;
    const char* cursor = kActiveToneDatabase;
    const JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
    ASSERT_TRUE(parsed && parsed->AsObject());
    services.root = JSONObjectPtr(parsed->AsObject());
    TQToneRecords records(services, "/tmp");

    struct Case {
        int32_t activeSlot;
        const char* songToneName;
        const char* header;  // null: nothing shown
    };
    // Slot 1 resolves through "CleanTone" to the preset name "Clean", and the song tone name is
    // ignored. Slot 3 shows the song tone name, and with an empty one it shows nothing.
    const Case cases[] = {
        {1, "Song Tone", "L<Clean>"}, {3, "Song Tone", "L<Song Tone>"}, {3, "", nullptr},
        {-1, "Song Tone", nullptr},   {0, "Song Tone", nullptr},  // an empty slot
        {2, "Song Tone", nullptr},                                // a key no preset has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activeSlot);
        // A new recorder for each case, so one message in `sent` means one message from this case.
        RecordingUI ui;
        services.activeSlot = c.activeSlot;
        // The return value must agree with whether a popup was sent.
        EXPECT_EQ(TQShowActiveTonePopup(ui, records, c.songToneName, 0), c.header != nullptr);
        if (c.header == nullptr) {
            EXPECT_TRUE(ui.sent.empty());
            continue;
        }
        ASSERT_EQ(ui.sent.size(), 1u);
        const JSONObject* popup = ui.sent[0].payload.Get();
        tov::utf8string header;
        tov::utf8string subHeader;
        // Starts at a value that no shown case expects, so a read that fails cannot pass the check
        // below.
        int32_t type = -1;
        EXPECT_TRUE(JSONGetStringAtPath("Header", popup, header));
        EXPECT_TRUE(JSONGetStringAtPath("SubHeader", popup, subHeader));
        EXPECT_TRUE(JSONGetIntAtPath("Type", popup, type));
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(subHeader, "L<$[5237]ACTIVATED>");
        // The popup's type is the number of the active slot.
        EXPECT_EQ(type, c.activeSlot);
    }
}

TEST_F(TonePopup, TheLoggingPortWithoutADatabaseStillLogsThePopup) {
    // Without a database there is no Transient root, so showing has to cope with a null one and
    // skip keeping the copy.
    TQLoggingTonePopupUI ui(nullptr);
    EXPECT_EQ(ui.GetTransientRoot(), nullptr);
    testing::internal::CaptureStdout();
    TQShowTonePopup(ui, "Clean", 1, "Sub");
    const std::string out = testing::internal::GetCapturedStdout();
    // This port leaves texts unmarked, so the line has "Clean" and not "L<Clean>". The search is
    // for a substring, as other output may surround it.
    EXPECT_NE(out.find(R"(HUD ShowTonePopup: "Clean" "Sub" (type 1))"), std::string::npos) << out;
}

}  // namespace
