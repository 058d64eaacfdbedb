// The dialog table: which entry an id finds, what the UI is sent, and how
// the UI's reports reach the open handles.
#include "Application/Win32/tests/ProfilesTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The database member plays both neighbours of the dialog code: it supplies the entries and
// records in "sent" what goes to the UI.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Order matters: the first "Quit" is for another platform and is passed over, the second
        // matches because a flag set to false excludes nothing, and the third is never reached.
        database.dialogRoot = profiletest::ParseObject(R"({"Dialogs" : {"Entries" : [
            {"ID" : "Quit", "IsPS3Only" : true, "Text" : "ps3"},
            {"ID" : "Quit", "IsX360Only" : false, "Text" : "first"},
            {"ID" : "Quit", "Text" : "second"},
            {"ID" : "Save", "IsWin32Only" : true, "Text" : "win32"},
            {"ID" : "Console", "IsX360Only" : true}
        ]}})");
        TQSetDialogDatabase(&database);
    }
    // The dialog code holds a plain pointer to a member of this fixture, so it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { TQSetDialogDatabase(nullptr); }

    std::string TextOf(const char* id) {
        JSONObjectPtr entry = TQFindDialogEntry(id);
        tov::utf8string text;
        if (entry != nullptr) entry->GetStringMember(JSONKey::Intern("Text"), text);
        return entry != nullptr ? text.c_str() : "(none)";
    }

    // Declared before the database, so it is built first and destroyed last, after the parsed
    // entries the database holds.
    profiletest::JsonLibrary json;
    profiletest::Neighbours database;
};

TEST_F(Dialogs, FindsTheFirstEntryOfThisPlatform) {
    EXPECT_EQ(TextOf("Quit"), "first");
    EXPECT_EQ(TextOf("Save"), "win32");
    EXPECT_EQ(TextOf("Console"), "(none)");
    EXPECT_EQ(TextOf("Missing"), "(none)");
}

TEST_F(Dialogs, ShowingSendsTheEntryAndHidingItsId) {
    TQDialogHandlePtr shown = TQShowDialog("Save");
    TQHideDialog("Save");
    // An id the table lacks still gives a handle and sends nothing.
    TQDialogHandlePtr unknown = TQShowDialog("Missing");
    ASSERT_NE(unknown, nullptr);
    // Exactly two messages also proves that "Missing" sent nothing.
    ASSERT_EQ(database.sent.size(), 2u);
    EXPECT_EQ(database.sent[0].message, "ShowDialog");
    EXPECT_EQ(database.sent[0].detail, "Save");
    EXPECT_EQ(database.sent[1].message, "HideDialog");
    EXPECT_EQ(database.sent[1].detail, "Save");
    EXPECT_FALSE(shown->IsHidden()) << "hiding does not touch the handles";
}

TEST_F(Dialogs, ReportsReachEveryOpenHandleOfTheirIdOnly) {
    // Handles are counted across the whole process, so the test compares with the count at its
    // start.
    const size_t open = TQCountOpenDialogHandles();
    TQDialogHandlePtr first = TQShowDialog("Quit");
    TQDialogHandlePtr second = TQShowDialog("Quit");
    TQDialogHandlePtr other = TQShowDialog("Save");
    EXPECT_EQ(TQCountOpenDialogHandles(), open + 3);
    TQOnDialogYes("Quit");
    TQOnDialogShow("Quit");
    TQOnDialogHide("Quit");
    EXPECT_TRUE(first->IsYes());
    EXPECT_TRUE(second->IsYes());
    EXPECT_TRUE(second->WasShownAndHidden());
    EXPECT_FALSE(other->IsYes());
    EXPECT_FALSE(other->IsShown());

    // OK carries the typed text and is an answer of its own: it does not count as Yes.
    TQOnDialogOK("Save", "Bob");
    EXPECT_TRUE(other->IsOK());
    EXPECT_FALSE(other->IsYes());
    EXPECT_EQ(other->GetText(), "Bob");
    TQOnDialogNo("Save");
    TQOnDialogCancel("Nothing open");
    EXPECT_TRUE(other->IsNo());
    EXPECT_FALSE(other->IsCancel());
    // Dropping the last reference closes the handle: the count goes from open + 3 to open + 2, so
    // the dialog code itself keeps no handle alive.
    other = nullptr;
    EXPECT_EQ(TQCountOpenDialogHandles(), open + 2);
}

}  // namespace
