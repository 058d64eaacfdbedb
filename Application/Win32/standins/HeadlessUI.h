// Stand-in of the menus until the Flash UI service and its menus are built.
// Stands in for the menus of a headless run, as far as profiles and dialogs
// go. It tells the session the menus are up ("NotifyMenuIsInitialized"); with
// "Headless.Profile=<name>" it picks pad 0 for the first player and, when the
// profile selector is asked for, selects the local profile of that name
// (creating it when missing). Every dialog shown is logged, reported shown
// and answered: "Headless.DialogAnswers=<id>:<answer>,..." gives answers
// (Yes, No, OK or Cancel); otherwise questions (entries with "Buttons" :
// "YesNo") are answered No, notes OK and progress notes ("Buttons" : "None")
// not at all.
//
// Each "OnRequestLeaderboardDataCompleted" to "Leaderboard" is logged as the
// leaderboard screen would show it: "ui: leaderboard <Filter>: <n> rows" or
// "ui: leaderboard <Filter>: error <text>".
//
// With the content's menus in (the music manager's "MenusEndTheRun",
// HeadlessFlowService.h) and no "Headless.Profile", the menus' Profiles and
// Dialog movies answer the profile selector and the dialogs, and this
// service leaves both to them.
//
// Like a real UI it answers a message one frame after it arrived, so the
// sign-in flow sees the selector open before it is closed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSONValue.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class HeadlessUIService : public tov::ISystemService, public IDatabaseMessageHandler {
    TOV_DECLARE_CLASS(HeadlessUIService, 0x0100FFFA)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the profile service (2000): what it sends in a frame is heard
    // in the same frame and answered in the next.
    static constexpr int32_t kPriority = 1900;
    static constexpr const char* kProfileSetting = "Headless.Profile";
    static constexpr const char* kAnswersSetting = "Headless.DialogAnswers";

    HeadlessUIService();
    ~HeadlessUIService() override;

    static HeadlessUIService* Find(const tov::ServiceManager* manager);

    // Waits for the content database, then listens to its "UI" channel.
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessUI"; }

    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override;

    bool WantsProfile() const { return !m_profile.empty(); }
    // A profile was asked for and its sign-in has not ended yet.
    bool IsSigningIn() const { return !m_profile.empty() && !m_signInEnded; }
    bool DidSignInSucceed() const { return m_signInSucceeded; }
    // Leaderboard completions heard so far.
    uint32_t GetLeaderboardAnswerCount() const { return m_leaderboardAnswers; }

private:
    struct Message {
        tov::utf8string name;
        JSONValuePtr payload;
        uint32_t heardAtTick = 0;
    };

    void Answer(const Message& message);
    void ShowLeaderboard(const tov::utf8string& message, JSONValue* payload);
    void SelectProfile(int32_t player);
    void AnswerDialog(JSONValue* entry);
    // "Yes", "No", "OK", "Cancel" or empty (no answer) for the dialog.
    tov::utf8string AnswerFor(const tov::utf8string& id, const tov::utf8string& buttons) const;

    tov::utf8string m_profile;  // "Headless.Profile"; empty: nobody signs in
    tov::utf8string m_answers;  // "Headless.DialogAnswers"
    bool m_listening = false;
    bool m_menuAnnounced = false;
    bool m_padPicked = false;
    bool m_signInEnded = false;
    bool m_signInSucceeded = false;
    uint32_t m_tick = 0;
    uint32_t m_leaderboardAnswers = 0;
    std::vector<Message, tov::StdAllocator<Message>> m_inbox;
};
