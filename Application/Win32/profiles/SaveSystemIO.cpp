// Save files through the save container to the cloud files.
#include "Application/Win32/profiles/SaveSystemIO.h"

#include "Application/Win32/session/platform/SteamService.h"

bool TQSaveSystemIO::IsStorageReady() const {
    return m_steam != nullptr && m_steam->IsAvailable();
}

bool TQSaveSystemIO::MakeFileName(int32_t key, const char* name, tov::utf8string& fileName) const {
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
    if (!TQSaveContainer::Pack(m_cipher, m_steam->GetUserID(), bytes, length, file))
        return kSaveLoadWriteFailed;
    return m_steam->FileWrite(fileName.c_str(), file.data(), file.size()) ? kSaveLoadSuccess
                                                                           : kSaveLoadWriteFailed;
}

SaveLoadResult TQSaveSystemIO::ReadFile(int32_t key, const char* name, TQSaveBytes& bytes) {
    bytes.clear();
    tov::utf8string fileName;
    if (!IsStorageReady() || !MakeFileName(key, name, fileName)) return kSaveLoadUnavailable;
    TQSaveBytes file;
    if (!m_steam->FileExists(fileName.c_str()) || !m_steam->FileRead(fileName.c_str(), file))
        return kSaveLoadMissing;
    const uint64_t user = m_steam->GetUserID();
    return TQSaveContainer::Unpack(m_cipher, &user, file.data(), file.size(), bytes);
}

bool TQSaveSystemIO::CopyStoredFile(const char* fromName, const char* toName) {
    TQSaveBytes file;
    return IsStorageReady() && m_steam->FileRead(fromName, file) &&
           m_steam->FileWrite(toName, file.data(), file.size());
}
