// Save files through the save container to the cloud files.
#include "Application/Win32/profiles/SaveSystemIO.h"

#include "game/online/platform/SteamService.h"
#include "tov/Memory/Memory.h"

namespace {

// Moves save bytes between callers and the platform's cloud: writing packs them into a container
// for the current user and stores it, reading goes the other way. Both need a logged-on user and
// then a file name, which MakeFileName derives from the profile holding the key, so a profile must
// be selected before its files can be reached. A user id of 0 stands for no user.
uint64_t UserOf(const TQSteamService* steam) {
    const platformsteam::PlatformUser* user = steam != nullptr ? steam->GetPlatformUser() : nullptr;
    return user != nullptr ? user->GetUserId() : 0;
}

// The whole cloud file; false when missing, empty or unreadable.
bool ReadCloud(TQSteamService* steam, const char* name, TQSaveBytes& bytes) {
    bytes.clear();
    void* buffer = nullptr;
    uint32_t size = 0;
    if (!steam->ReadCloudFile(name, buffer, size)) return false;
    const uint8_t* begin = static_cast<const uint8_t*>(buffer);
    bytes.assign(begin, begin + size);
    // The buffer from ReadCloudFile has to be freed here, once its bytes are copied.
    tov::Free(buffer);
    return true;
}

}  // namespace

bool TQSaveSystemIO::IsStorageReady() const {
    return m_steam != nullptr && m_steam->IsUserLoggedOn() && UserOf(m_steam) != 0;
}

bool TQSaveSystemIO::MakeFileName(int32_t key, const char* name, tov::utf8string& fileName) const {
    // Handled before the lookup, since the list's own file must be readable while the list is
    // still empty.
    if (key == kListKey) {
        fileName = TQMakeSaveFileName(nullptr, name);
        return true;
    }
    const TQLocalProfile* owner = m_profiles != nullptr ? m_profiles->FindByUserIndex(key) : nullptr;
    if (owner == nullptr) return false;
    fileName = TQMakeSaveFileName(&owner->uniqueId, name);
    return true;
}

SaveLoadResult TQSaveSystemIO::WriteFile(const uint8_t* bytes, uint32_t length, int32_t key,
                                         const char* name) {
    tov::utf8string fileName;
    if (!IsStorageReady() || !MakeFileName(key, name, fileName)) return kSaveLoadUnavailable;
    TQSaveBytes file;
    if (!TQSaveContainer::Pack(m_cipher, UserOf(m_steam), bytes, length, file))
        return kSaveLoadWriteFailed;
    return m_steam->WriteCloudFile(fileName.c_str(), file.data(), static_cast<uint32_t>(file.size()))
               ? kSaveLoadSuccess
                                                                           : kSaveLoadWriteFailed;
}

SaveLoadResult TQSaveSystemIO::ReadFile(int32_t key, const char* name, TQSaveBytes& bytes) {
    bytes.clear();
    tov::utf8string fileName;
    if (!IsStorageReady() || !MakeFileName(key, name, fileName)) return kSaveLoadUnavailable;
    TQSaveBytes file;
    if (!m_steam->CloudFileExists(fileName.c_str()) || !ReadCloud(m_steam, fileName.c_str(), file))
        return kSaveLoadMissing;
    const uint64_t user = UserOf(m_steam);
    // The current user's id goes along so that a container bound to another user is refused.
    return TQSaveContainer::Unpack(m_cipher, &user, file.data(), file.size(), bytes);
}

// Copies the container without unpacking it, so a file that ReadFile refuses can still be kept.
// Both names are used as given.
bool TQSaveSystemIO::CopyStoredFile(const char* fromName, const char* toName) {
    TQSaveBytes file;
    return IsStorageReady() && ReadCloud(m_steam, fromName, file) &&
           m_steam->WriteCloudFile(toName, file.data(), static_cast<uint32_t>(file.size()));
}
