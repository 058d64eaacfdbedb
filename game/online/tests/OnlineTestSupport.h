// The online service's test rig: a port over a transient tree of its own
// that records the database messages, with scripted profiles, songs,
// dialogs, language, wall clock and platform unlocks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/json/JSON.h"
#include "data/tests/Support/JsonEnvironment.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlinePort.h"
#include "game/online/service/OnlineService.h"
#include "game/online/service/OnlineTask.h"

namespace onlinetest {

// One recorded SendMessage call. The readers below go through Object(), which is null when the
// message was sent without a payload.
struct SentMessage {
    std::string destination;
    std::string message;
    JSONValuePtr payload;  // as sent, held

    JSONObject* Object() const { return payload != nullptr ? payload->AsObject() : nullptr; }
    bool WasError() const { return TQGetJSONBool(Object(), "WasError", false); }
    bool HasErrorMessage() const {
        // Looks for the member itself and not its text, because ErrorMessage() returns a plain
        // string and cannot show that the member was absent.
        return TQFindJSONStringMember(Object(), "ErrorMessage") != nullptr;
    }
    std::string ErrorMessage() const { return TQGetJSONText(Object(), "ErrorMessage").c_str(); }
};

// The three pointers have no initial value, so ShowDialog must set them all before the dialog is
// queried. They point into the port's Answer, so a test can change the answer while the dialog is
// up and the next query sees it.
struct FakeDialog final : public ITQOnlineDialog {
    bool* confirmed;
    bool* cancelled;
    std::string* text;
    bool IsConfirmed() const override { return *confirmed; }
    bool IsCancelled() const override { return *cancelled; }
    tov::utf8string GetResultText() const override { return tov::utf8string(text->c_str()); }
};

// Each shown dialog reads the rig's current answer fields.
class FakePort final : public ITQOnlinePort {
public:
    FakePort() : transient(new JSONObject()) {}

    // Clearing hasDatabase hides the tree but does not empty it; setting the flag again brings
    // back the same contents.
    JSONObject* GetTransientRoot() override { return hasDatabase ? transient.Get() : nullptr; }
    int32_t GetDatabaseState() override { return databaseState; }
    void SendMessage(const char* destination, const char* message, JSONValue* payload) override {
        sent.push_back({destination, message, JSONValuePtr(payload)});
    }
    // Holds one handler for a destination: a second registration replaces the first.
    void RegisterHandler(const char* destination, IDatabaseMessageHandler* handler) override {
        handlers[destination] = handler;
    }
    // Erases by destination alone, whichever handler is passed in.
    void UnregisterHandler(const char* destination, IDatabaseMessageHandler*) override {
        handlers.erase(destination);
    }
    JSONObjectPtr GetSongAttributes(const tov::ID128& songId) override {
        // Looked up by the ID's text form, the same key AddSong stores under. An unknown song
        // gives a null pointer.
        auto found = songs.find(songId.ToString().c_str());
        return found != songs.end() ? found->second : JSONObjectPtr();
    }
    bool HasProfileService() override { return hasProfiles; }
    int32_t GetPlayerProfileID(uint32_t player) override {
        // The index is unsigned, so one comparison covers the range: player 1 gives 11 by default,
        // player 2 gives -1.
        return player < 2 ? profileIds[player] : -1;
    }
    tov::utf8string FindProfileName(int32_t profileId) override {
        auto found = profileNames.find(profileId);
        return found != profileNames.end() ? tov::utf8string(found->second.c_str())
                                           : tov::utf8string();
    }
    bool HasMusicService() override { return hasMusic; }
    ITQOnlineDialog* ShowDialog(const char* id) override {
        // Recorded before dialogsWork is checked, so a dialog that fails to show is still listed
        // here but gets no entry in dialogs.
        shownDialogs.push_back(id);
        if (!dialogsWork) return nullptr;
        dialogs.emplace_back();
        Answer& answer = dialogs.back();
        // The port keeps no pointer to the dialog it returns, only the Answer behind it.
        auto* dialog = new FakeDialog();
        dialog->confirmed = &answer.confirmed;
        dialog->cancelled = &answer.cancelled;
        dialog->text = &answer.text;
        return dialog;
    }
    void HideDialog(const char* id) override { hiddenDialogs.push_back(id); }
    tov::utf8string GetLanguageText() override { return tov::utf8string(language.c_str()); }
    double GetSystemTime() override { return now; }
    bool ObtainAchievement(int32_t profileId, int32_t achievementId) override {
        unlocks.push_back({profileId, achievementId});
        // Once false, this stays false: unlocks from the main thread, a worker and the main thread
        // again leave it true, false, false.
        unlockedOnMainThread = unlockedOnMainThread && std::this_thread::get_id() == mainThread;
        return true;
    }
    bool HasPlatformService() override { return hasPlatform; }

    // A song record with its platform number (none when negative).
    void AddSong(const char* guid, int32_t platformId, const char* name = "A Song") {
        tov::ID128 id;
        // A malformed GUID fails the test but does not stop it.
        EXPECT_TRUE(id.FromGUIDString(guid));
        JSONObjectPtr attributes(new JSONObject());
        // Zero counts as a number and is written; only a negative value leaves the member out.
        if (platformId >= 0) TQSetJSONNumber(attributes, "PlatformLeaderboardID", platformId);
        TQSetJSONText(attributes, "SongName", name);
        // Adding the same GUID again replaces the earlier record.
        songs[id.ToString().c_str()] = attributes;
    }
    std::vector<SentMessage> Take() {
        std::vector<SentMessage> out;
        // The swap leaves sent empty, so the next Take returns only what was sent in between.
        out.swap(sent);
        return out;
    }

    struct Answer {
        bool confirmed = false;
        bool cancelled = false;
        std::string text;
    };
    struct Unlock {
        int32_t profile;
        int32_t achievement;
        // Lets a test compare the whole unlocks vector, order included, with an expected one.
        bool operator==(const Unlock&) const = default;
    };

    JSONObjectPtr transient;
    bool hasDatabase = true;
    int32_t databaseState = 4;
    bool hasProfiles = true;
    bool hasMusic = true;
    bool hasPlatform = true;
    bool dialogsWork = true;
    int32_t profileIds[2] = {10, 11};
    std::map<int32_t, std::string> profileNames = {{10, "Alice"}, {11, "Bob"}};
    std::map<std::string, JSONObjectPtr> songs;
    std::map<std::string, IDatabaseMessageHandler*> handlers;
    std::vector<SentMessage> sent;
    std::vector<std::string> shownDialogs;
    std::vector<std::string> hiddenDialogs;
    // A deque keeps references to its elements valid when it grows at the end, which a vector
    // would not. Removing an entry while its dialog is in use would leave that dialog's pointers
    // dangling.
    std::deque<Answer> dialogs;  // in the order shown; the dialogs point into it
    std::vector<Unlock> unlocks;
    std::string language;
    double now = 1.0e9;
    // The thread that constructs the port counts as the main thread.
    std::thread::id mainThread = std::this_thread::get_id();
    bool unlockedOnMainThread = true;
};

// A task that records its runs and completion; its Run answers `succeed`.
class ProbeTask final : public TQOnlineTask {
public:
    // The log is borrowed and must outlive the task. Acceptance is fixed here, while succeed may
    // still be changed before Run.
    explicit ProbeTask(std::vector<std::string>* log, std::string name, bool accept = true)
        : m_log(log), m_name(std::move(name)), m_accept(accept) {}
    bool Accept() override { return m_accept; }
    bool Run() override {
        // Relaxed order makes only the flag itself atomic; seeing it true says nothing about other
        // writes made by the running thread.
        ran.store(true, std::memory_order_relaxed);
        return succeed;
    }
    // Appends without a lock, so Finish must not overlap with another use of the same log.
    void Finish() override { m_log->push_back("finish " + m_name); }
    const std::string& Name() const { return m_name; }

    std::atomic<bool> ran{false};
    bool succeed = true;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_accept;
};

}  // namespace onlinetest
