// The one road of a player's save files to the platform's cloud files: each
// file is wrapped in a save container (data/saves/SaveContainer.h) bound to
// the signed-in platform user, and stored under its bare name (the local
// profile list, key -1) or under "<profile id>_<name>" for the local profile
// whose user index is the key. Reading and writing are synchronous; every
// outcome is a SaveLoadResult.
//
// The cipher key comes from the setting "Saves.Key" (64 hexadecimal digits)
// or is the built-in default; it only keeps the files from being read at a
// glance, and is never logged.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/saves/LocalProfileList.h"
#include "data/saves/SaveContainer.h"
#include "tov/Strings/utf8string.h"

class TQSteamService;

class TQSaveSystemIO {
public:
    static constexpr const char* kKeySetting = "Saves.Key";
    // The key of the local profile list's own file.
    static constexpr int32_t kListKey = -1;

    TQSaveSystemIO() : m_cipher(TQDefaultSaveKey()) {}

    void SetKey(const TQSaveCipher::Key& key) { m_cipher = TQSaveCipher(key); }
    // Either may be null: no storage, or no profile owns any key.
    void Attach(TQSteamService* steam, const TQLocalProfileList* profiles) {
        m_steam = steam;
        m_profiles = profiles;
    }

    // The file's cloud name; false when no local profile has the key.
    bool MakeFileName(int32_t key, const char* name, tov::utf8string& fileName) const;

    // 0, or 2 (no storage, no profile for the key), 10 (compression or the
    // cloud write failed).
    [[nodiscard]] SaveLoadResult WriteFile(const uint8_t* bytes, uint32_t length, int32_t key,
                                           const char* name);
    // 0 with the plain bytes, or 2, 3 (missing or unreadable), 4, 5, 6.
    [[nodiscard]] SaveLoadResult ReadFile(int32_t key, const char* name, TQSaveBytes& bytes);

    // Copies the stored file as it stands to another name (a damaged file
    // kept before it is replaced); false when there is nothing to copy.
    bool CopyStoredFile(const char* fromName, const char* toName);

private:
    bool IsStorageReady() const;

    TQSteamService* m_steam = nullptr;
    const TQLocalProfileList* m_profiles = nullptr;
    TQSaveCipher m_cipher;
};
