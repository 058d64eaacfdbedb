// The session's answers to the profile service, its save records and the
// dialog table: the music service (its records, its menus' readiness, the
// scripts' entities), the content database, the downloadable-content service
// and the settings, each found through the current session when asked.
//
// Main thread only; one object for the process.
#pragma once

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileNeighbours.h"
#include "Application/Win32/profiles/ProfileSave.h"

class TQSessionProfiles : public ITQProfileNeighbours,
                          public ITQProfileSaveHost,
                          public ITQDialogDatabase {
public:
    // The scripts' preloader, named by the music manager, reads this true
    // once the profiles may be loaded and saved.
    static constexpr uint32_t kPreloaderProperty = 0xDD9FFE91;  // EntityRef, music manager
    static constexpr uint32_t kProfilesReadyProperty = 0xA6669130;  // Boolean, preloader

    static TQSessionProfiles& Get();

    // ---- ITQProfileNeighbours.
    TQProfileSaveSlots* GetSaveSlots() override;
    bool IsSavingPossible() override;
    bool IsMenuInitialized() override;
    void OnPlayerSignedOut(int32_t player) override;
    void RefreshSession() override;
    void SendUIMessage(const char* message, JSONValue* payload) override;
    void SetControllerMapValue(int32_t player, int32_t pad) override;
    void SetProfileReady(int32_t player, bool ready) override;
    void RefreshProfileBinding(int32_t player) override;
    void GetPackageDependencies(int32_t player, DatabaseStringSet& content,
                                DatabaseStringSet& platform) override;
    bool AreReferencedPackagesMounted(int32_t player) override;
    TQDialogHandlePtr ShowDialog(const char* id) override { return TQShowDialog(id); }
    void HideDialog(const char* id) override { TQHideDialog(id); }
    bool HasContentService() override;
    void RequestProfileContent(const DatabaseStringSet& content,
                               const DatabaseStringSet& platform) override;
    bool IsContentReady() override;
    bool TakeBassContentReadyNotice() override;
    void CheckToneAndGuitarDefaults(int32_t player) override;
    tov::utf8string GetSetting(const char* path) override;
    double GetWallClock() override;

    // ---- ITQProfileSaveHost.
    TQProfileService_Win32* GetProfileService() override;
    void ResetPersistentData(int32_t player) override;
    void GetPersistentDataText(int32_t player, tov::utf8string& text) override;
    bool SetPersistentDataText(int32_t player, const char* text) override;
    TQProfileEntityWorld GetProfileEntityWorld() override;

    // ---- ITQDialogDatabase.
    JSONObjectPtr GetDialogRoot() override;
};
