// The profile service's test rig: a service manager stepped by hand on a
// manual master clock (game/play/tests/GameWorld.h) with the entity
// framework, the platform's user and cloud files in a temporary folder, the
// two save records, a profile service and a scripted stand-in of everything
// around them: the content database's persistent data and UI messages, the
// dialog table's entries, the session's flags and the downloadable content.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileNeighbours.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "game/online/platform/SteamService.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "data/saves/SaveContainer.h"
#include "game/play/tests/GameWorld.h"
#include "platform/cloud/CloudFolder.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace profiletest {

constexpr uint64_t kUser = 76561197960265729ull;
// The user's cloud folder below the test's folder.
inline const std::string kUserCloud = "cloud/76561197960265729/";

// A service that only has to be registered and initialised.
class Present : public tov::ISystemService {
    TOV_DECLARE_CLASS(Present, 0xE0F26D01)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};

// The JSON library's tables, from the first member of a fixture to its last.
struct JsonLibrary {
    JsonLibrary() { JSONLibraryStartup(); }
    ~JsonLibrary() { JSONLibraryShutdown(); }
};

inline JSONObjectPtr ParseObject(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? value->AsObject() : nullptr;
}

inline std::string Text(const JSONValue* value) {
    if (value == nullptr) return "null";
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}

// One UI message: its name and the dialog id or player it is about.
struct Sent {
    std::string message;
    std::string detail;
    double at;  // master time
};

class Neighbours : public ITQProfileNeighbours,
                   public ITQProfileSaveHost,
                   public ITQDialogDatabase {
public:
    // ---- ITQProfileNeighbours.
    TQProfileSaveSlots* GetSaveSlots() override { return slots; }
    bool IsSavingPossible() override { return savingPossible; }
    bool IsMenuInitialized() override { return menuInitialized; }
    void OnPlayerSignedOut(int32_t) override {}
    void RefreshSession() override {}
    void SendUIMessage(const char* message, JSONValue* payload) override {
        std::string detail;
        if (const JSONObject* object = payload != nullptr ? payload->AsObject() : nullptr) {
            tov::utf8string id;
            int32_t player = 0;
            if (object->GetStringMember(JSONKey::Intern("ID"), id)) {
                detail = id.c_str();
            } else if (object->GetIntMember(JSONKey::Intern("PlayerIndex"), player)) {
                detail = std::to_string(player);
            }
        }
        sent.push_back(Sent{message, detail, gameworld::ManualTime()});
    }
    void SetControllerMapValue(int32_t player, int32_t pad) override { controllerMap[player] = pad; }
    void SetProfileReady(int32_t player, bool ready) override { profileReady[player] = ready; }
    void RefreshProfileBinding(int32_t) override {}
    void GetPackageDependencies(int32_t, DatabaseStringSet& content, DatabaseStringSet&) override {
        for (const std::string& name : requiredPacks) content.insert(name.c_str());
    }
    bool AreReferencedPackagesMounted(int32_t) override { return true; }
    TQDialogHandlePtr ShowDialog(const char* id) override { return TQShowDialog(id); }
    void HideDialog(const char* id) override { TQHideDialog(id); }
    bool HasContentService() override { return contentService; }
    void RequestProfileContent(const DatabaseStringSet& content, const DatabaseStringSet&) override {
        requestedPacks = content.size();
    }
    bool IsContentReady() override { return contentReady; }
    bool TakeBassContentReadyNotice() override { return std::exchange(bassNotice, false); }
    void CheckToneAndGuitarDefaults(int32_t player) override { toneChecks.push_back(player); }
    tov::utf8string GetSetting(const char*) override { return tov::utf8string(); }
    double GetWallClock() override { return wallClock; }

    // ---- ITQProfileSaveHost.
    TQProfileService_Win32* GetProfileService() override { return profiles; }
    void ResetPersistentData(int32_t player) override { persistent[player] = "{}"; }
    void GetPersistentDataText(int32_t player, tov::utf8string& text) override {
        text = persistent[player].c_str();
    }
    bool SetPersistentDataText(int32_t player, const char* text) override {
        if (ParseObject(text) == nullptr) {
            persistent[player] = "{}";
            return false;
        }
        persistent[player] = text;
        return true;
    }
    TQProfileEntityWorld GetProfileEntityWorld() override { return world; }

    // ---- ITQDialogDatabase.
    JSONObjectPtr GetDialogRoot() override { return dialogRoot; }

    TQProfileSaveSlots* slots = nullptr;
    TQProfileService_Win32* profiles = nullptr;
    TQProfileEntityWorld world;
    JSONObjectPtr dialogRoot;
    bool savingPossible = true;
    bool menuInitialized = false;
    bool contentService = false;
    bool contentReady = true;
    size_t requestedPacks = 0;
    bool bassNotice = false;
    std::vector<int32_t> toneChecks;
    std::vector<std::string> requiredPacks;
    double wallClock = 1700000000.0;
    std::map<int32_t, std::string> persistent;
    std::map<int32_t, int32_t> controllerMap;
    std::map<int32_t, bool> profileReady;
    std::vector<Sent> sent;
};

// The dialogs the flow shows, with the answers a player can give.
inline const char* DialogEntries() {
    return R"({"Dialogs" : {"Entries" : [
        {"ID" : "SignInRequiredWarning"}, {"ID" : "LoadingProfile"},
        {"ID" : "CorruptProfileDataWarning"}, {"ID" : "DataOwnedByAnotherUserWarning"},
        {"ID" : "DataCreatedByNewerVersionWarning"}, {"ID" : "LoadProfileUnknownError"},
        {"ID" : "ContentLoading"}, {"ID" : "CreatingNewSaveData"},
        {"ID" : "CreateNewProfileUnknownError"}, {"ID" : "SaveDataUpgradeWarning"},
        {"ID" : "AutosaveSaving"}, {"ID" : "AutosaveInvalidData"}, {"ID" : "AutosaveUnknownError"}
    ]}})";
}

// A property a profile's save keeps (not Mutable: Mutable ones are session
// state and are never written); a null value gives a set's declaration.
inline std::string Saved(uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type + "\">" +
           (value != nullptr ? std::string("<set value=\"") + value + "\"/>" : std::string()) +
           "<trait value=\"Persisted\"/></property>";
}

class ProfileRig : public ::testing::Test {
protected:
    void SetUp() override {
        gameworld::ManualTime() = 100.0;
        neighbours.dialogRoot = ParseObject(DialogEntries());
        TQSetDialogDatabase(&neighbours);
        world.AddModel(gameworld::Model(
            "Root", 900,
            gameworld::Property(0x9128EC69, "ProfileContainer", "EntityRef", "")));
        world.AddModel(gameworld::Model(
            "TQProfileContainer", 0x40DAB6E4,
            gameworld::Property(901, "Profile1", "EntityRef", "") +
                gameworld::Property(902, "Profile2", "EntityRef", "")));
        world.AddModel(gameworld::Model(
            "TQProfile", 0xC3B97765,
            gameworld::Property(0x2950DD03, "Career", "EntityRef", "") +
                gameworld::Property(0xDFE884EA, "Rewards", "EntityRef", "") +
                gameworld::Property(0x03BD1C9B, "Name", "String", "") +
                Saved(903, "SongsPlayed", "SInt32", "0") + Saved(904, "Nickname", "String", "") +
                Saved(0x3F3CD219, "SongSaves", "EntityRef", "")));
        // The song records a profile's document carries with it.
        world.AddModel(gameworld::Model("TQSongSaves", 0xA82B2A76,
                                        Saved(0x10984BFF, "SongEntities", "AssocEntityRef", nullptr)));
        world.AddModel(gameworld::Model(
            "TQSongSave", 0x006C6E41,
            Saved(0xE7C95B55, "SongId", "String", "") + Saved(0x59ECC3F7, "Scores", "AssocFloat64", nullptr) +
                Saved(0x0A010FA3, "HighScore", "Float64", "0") +
                Saved(0x9164D91F, "Phrases", "AssocEntityRef", nullptr)));
        world.AddModel(gameworld::Model("TQPhraseSave", 0x19AA1FC0,
                                        Saved(0xC5B3F313, "CurrentLevel", "UInt32", "0")));
        steam->Configure(kUser, temp.Native("cloud").c_str(), true);
        BeforeStart();
        ASSERT_NE(world.services->RegisterSystemService(TQSteamService::kClassID, steam, 2000), 0);
        ASSERT_NE(world.services->RegisterSystemService(
                      TQProfileService_Win32::kDatabaseServiceClassID, new Present(), 2000),
                  0);
        ASSERT_NE(world.services->RegisterSystemService(TQProfileService_Win32::kClassID,
                                                        profiles, 2000),
                  0);
        world.Start();
        root = world.Spawn("Root");
        neighbours.world = TQProfileEntityWorld{world.entities, world.models, root};
        neighbours.slots = &slots;
        neighbours.profiles = profiles;
        ASSERT_NE(profiles->GetLocalProfiles(), nullptr) << "the service did not start";
    }
    // Files a test wants in the cloud before the service reads its list.
    virtual void BeforeStart() {}

    void TearDown() override {
        TQSetDialogDatabase(nullptr);
        platform::SimulateCloudDiskSpace(-1);
    }

    // Steps frames of `seconds` each until the flow is idle again (or the
    // count runs out); the selector is answered with the profile `name`,
    // and each dialog shown with its entry of `answers` ("Yes", "No", "OK").
    void RunFlow(const char* name, const std::map<std::string, std::string>& answers = {},
                 int frames = 400, double seconds = 0.05) {
        for (int i = 0; i < frames; ++i) {
            Frame(seconds);
            AnswerSelector(name);
            AnswerDialogs(answers);
            if (profiles->GetSignInState() == kSignInIdle &&
                profiles->GetRequestedSignInState() == kSignInIdle) {
                return;
            }
        }
    }

    void Frame(double seconds = 0.05) { world.Frame(seconds); }

    // What a UI does once the selector shows: the profile of that name,
    // created when the list lacks it.
    void AnswerSelector(const char* name) {
        if (!profiles->IsSelectorOpen() || profiles->GetSignInState() != 3) return;
        TQLocalProfileList& list = *profiles->GetLocalProfiles();
        for (const TQLocalProfile& entry : list.GetEntries()) {
            if (entry.playerName == name) {
                profiles->SelectLocalProfile(0, entry.uniqueId);
                return;
            }
        }
        JSONObjectPtr created = profiles->CreateNewLocalProfile(name);
        ASSERT_NE(created, nullptr);
        tov::utf8string id;
        created->GetStringMember(JSONKey::Intern("UniqueID"), id);
        tov::ID128 uniqueId;
        ASSERT_TRUE(uniqueId.FromGUIDString(id));
        profiles->SelectLocalProfile(0, uniqueId);
    }

    // Forgets the messages sent so far.
    void ClearSent() {
        neighbours.sent.clear();
        m_answered = 0;
    }

    void AnswerDialogs(const std::map<std::string, std::string>& answers) {
        for (; m_answered < neighbours.sent.size(); ++m_answered) {
            const Sent& sent = neighbours.sent[m_answered];
            if (sent.message != "ShowDialog") continue;
            const auto answer = answers.find(sent.detail);
            if (answer == answers.end()) continue;
            const char* id = sent.detail.c_str();
            if (answer->second == "Yes") TQOnDialogYes(id);
            if (answer->second == "No") TQOnDialogNo(id);
            if (answer->second == "OK") TQOnDialogOK(id, "");
        }
    }

    // A profile listed for the cloud with a fixed id.
    tov::ID128 ListProfile(const char* name, uint8_t idByte) {
        TQLocalProfile entry;
        entry.uniqueId.bytes[0] = idByte;
        entry.playerName = name;
        profiles->GetLocalProfiles()->Add(entry);
        return entry.uniqueId;
    }

    // Stores a profile's file directly, as a container of `user`.
    void StoreFile(const tov::ID128& id, const char* name, const std::string& bytes,
                   uint64_t user = kUser) {
        TQSaveBytes file;
        ASSERT_TRUE(TQSaveContainer::Pack(TQSaveCipher(TQDefaultSaveKey()), user,
                                          reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<uint32_t>(bytes.size()), file));
        ASSERT_TRUE(steam->WriteCloudFile(TQMakeSaveFileName(&id, name).c_str(), file.data(), static_cast<uint32_t>(file.size())));
    }
    std::string StoredBytes(const tov::ID128& id, const char* name) {
        return temp.Read(profiletest::kUserCloud + std::string(TQMakeSaveFileName(&id, name).c_str()));
    }

    // The dialogs shown and the messages sent, in order, by name.
    std::vector<std::string> Messages(const char* kind = nullptr) const {
        std::vector<std::string> names;
        for (const Sent& sent : neighbours.sent) {
            if (kind == nullptr) {
                names.push_back(sent.detail.empty() ? sent.message : sent.message + " " + sent.detail);
            } else if (sent.message == kind) {
                names.push_back(sent.detail);
            }
        }
        return names;
    }
    // Master time a dialog was shown and hidden last.
    double SentAt(const char* message, const char* detail) const {
        double at = -1.0;
        for (const Sent& sent : neighbours.sent) {
            if (sent.message == message && sent.detail == detail) at = sent.at;
        }
        return at;
    }

    tun::Entity* ProfileEntity(int32_t player) {
        return TQGetProfileEntity(neighbours.world, player);
    }

    JsonLibrary json;
    fv_test::TempFolder temp;
    gameworld::World world;
    Neighbours neighbours;
    TQProfileSaveSlots slots{neighbours};
    tov::SmartPointer<TQSteamService_Win32> steam{new TQSteamService_Win32()};
    tov::SmartPointer<TQProfileService_Win32> profiles{new TQProfileService_Win32(&neighbours)};
    tun::EntityPtr root;

private:
    size_t m_answered = 0;
};

}  // namespace profiletest
