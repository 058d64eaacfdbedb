// Source descriptions and their media through the bank manager.
#include "audio/engine/objects/SourceDescriptor.h"

#include <cwchar>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "tov/Strings/WideText.h"

// Holds one description of where samples come from and reaches their media through the bank
// manager. Each setter starts with Reset, then fills the fields and packs the source type into the
// flag bits. That type also decides what the one shared pointer means: an owned file name for a
// file, borrowed media for anything else. GetMedia pairs with ReleaseMedia and PrepareData with
// UnprepareData; each pair repeats the same test, so the description must not change in between.
CAuSourceDescriptor::~CAuSourceDescriptor() {
    Reset();
}

void CAuSourceDescriptor::Init() {
    m_mediaId = kUnset;
    m_fileId = kUnset;
    m_mediaOffset = 0;
    m_mediaSize = 0;
    m_flags = 0;
    m_pNameOrData = nullptr;
    m_codecId = kUnset;
}

void CAuSourceDescriptor::Reset() {
    // The type has to be tested before the flags are cleared below, as it alone tells an owned
    // name from borrowed media.
    if (SourceType() == AuSourceType_File && m_pNameOrData != nullptr) {
        AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<void*>(m_pNameOrData));
    }
    m_mediaId = 0;
    m_fileId = kUnset;
    m_mediaOffset = 0;
    m_mediaSize = 0;
    m_flags = 0;
    m_pNameOrData = nullptr;
}

void CAuSourceDescriptor::SetFile(AuUniqueID mediaId, AuPluginID codecId, const wchar_t* fileName,
                                  bool firstFlag, bool secondFlag) {
    // Frees the old name first, so fileName must not be the name this description already holds.
    Reset();
    m_mediaId = mediaId;
    m_codecId = codecId;
    if (fileName != nullptr) {
        // Counts the terminator, so a name of 9 characters takes 10 wide characters.
        const size_t length = std::wcslen(fileName) + 1;
        auto* copy = static_cast<wchar_t*>(
            AU::MemoryMgr::Malloc(g_DefaultPoolId, length * sizeof(wchar_t)));
        if (copy != nullptr) {
            tov::WideStrCopyTruncated(copy, length, fileName);
            m_pNameOrData = copy;
        }
    }
    // Set even if the copy failed: the source still counts as a file, and FileName() returns null.
    // With both flags given the value is 4 + 128 + 256 + 512 = 900.
    m_flags = (AuSourceType_File << kTypeShift) | kDescriptionSet | (firstFlag ? kSecondFlag : 0) |
              (secondFlag ? kExternal : 0);
}

void CAuSourceDescriptor::SetMedia(AuPluginID codecId, AuUniqueID mediaId, uint32_t fileId,
                                   uint32_t offset, uint32_t size, uint32_t flags) {
    SetMediaNamed(codecId, mediaId, fileId, offset, size, flags, nullptr);
}

void CAuSourceDescriptor::SetMediaNamed(AuPluginID codecId, AuUniqueID mediaId, uint32_t fileId,
                                        uint32_t offset, uint32_t size, uint32_t flags,
                                        const void* nameOrData) {
    Reset();
    m_codecId = codecId;
    m_mediaId = mediaId;
    m_fileId = fileId;
    m_mediaOffset = offset;
    m_mediaSize = size;
    // The mask keeps the ten defined flag bits, so 7 is stored as 7 + 128 = 135.
    m_flags = (flags & 0x3FF) | kDescriptionSet;
    // With the file type in the flags, Reset will free this pointer, so it must then come from the
    // default pool.
    m_pNameOrData = nameOrData;
}

void CAuSourceDescriptor::SetPlugin(AuUniqueID mediaId) {
    Reset();
    m_mediaId = mediaId;
    m_fileId = kUnset;
    m_codecId = kUnset;
    m_flags = (AuSourceType_Plugin << kTypeShift) | kDescriptionSet | kSecondFlag;
}

CAuSourceDescriptor* CAuSourceDescriptor::Clone() const {
    auto* copy = AuNew<CAuSourceDescriptor>(g_DefaultPoolId);
    if (copy == nullptr) return nullptr;
    copy->m_mediaId = m_mediaId;
    copy->m_fileId = m_fileId;
    copy->m_mediaOffset = m_mediaOffset;
    copy->m_mediaSize = m_mediaSize;
    copy->m_flags = m_flags;
    copy->m_pNameOrData = m_pNameOrData;
    copy->m_codecId = m_codecId;
    return copy;
}

const uint8_t* CAuSourceDescriptor::GetMedia(uint32_t& size, CAuBankRecord*& bank) const {
    // Null tells ReleaseMedia that no bank user was counted, as is the case for media held by
    // address.
    bank = nullptr;
    if (const uint8_t* data = MediaData(); data != nullptr) {
        size = m_mediaSize;
        return data;
    }
    size = 0;
    if (g_pBankMgr == nullptr) return nullptr;
    return g_pBankMgr->GetMedia(m_mediaId, size, bank);
}

void CAuSourceDescriptor::ReleaseMedia(CAuBankRecord* bank) const {
    // Media held by address never went through the manager, so there is nothing to give back.
    if (MediaData() != nullptr || g_pBankMgr == nullptr) return;
    g_pBankMgr->ReleaseMedia(m_mediaId);
    if (bank != nullptr) g_pBankMgr->ReleaseBankUser(bank);
}

AURESULT CAuSourceDescriptor::PrepareData() const {
    // A size of 0 covers plug-ins and files named by the game, which have no bank media to
    // prepare.
    if (m_mediaSize == 0 || MediaData() != nullptr) return AU_Success;
    if (g_pBankMgr == nullptr) return AU_Fail;
    AuMediaLocation location;
    location.mediaId = m_mediaId;
    location.fileId = m_fileId;
    location.offset = m_mediaOffset;
    location.size = m_mediaSize;
    location.pluginKey = m_codecId;
    location.flags = static_cast<uint8_t>(m_flags & kOpenFlag);
    return g_pBankMgr->PrepareMedia(location);
}

void CAuSourceDescriptor::UnprepareData() const {
    // Mirrors the early exits of PrepareData, so media that was never prepared isn't let go of.
    if (m_mediaSize == 0 || MediaData() != nullptr || g_pBankMgr == nullptr) return;
    g_pBankMgr->UnprepareMedia(m_mediaId);
}
