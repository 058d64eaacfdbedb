// Where a sound's samples come from: media of a bank (in memory or streamed
// from the bank's file), a file the game names, or a source plug-in; and the
// access to that media through the bank manager.
//
// Thread safety: set by the bank thread and the game's external sources
// under the engine's global lock; read by the voices on the audio thread
// under the same lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class CAuBankRecord;

// The source types of a description (flag bits 2-6).
enum AuSourceType : uint32_t {
    AuSourceType_None = 0,
    AuSourceType_File = 1,    // streamed from a file
    AuSourceType_Plugin = 2,  // a source plug-in makes the samples
    AuSourceType_Memory = 3,  // media held in memory
};

class CAuSourceDescriptor {
public:
    // Flag bits.
    static constexpr uint32_t kOpenFlag = 1u << 0;       // handed to the file opening
    static constexpr uint32_t kPrefetch = 1u << 1;       // streamed with a part in memory
    static constexpr uint32_t kTypeShift = 2;            // bits 2-6: AuSourceType
    static constexpr uint32_t kTypeMask = 0x1Fu << 2;
    static constexpr uint32_t kDescriptionSet = 1u << 7;
    static constexpr uint32_t kSecondFlag = 1u << 8;     // the bank's second source flag
    static constexpr uint32_t kExternal = 1u << 9;       // replaced by an external source
    static constexpr uint32_t kUnset = 0xFFFFFFFF;

    CAuSourceDescriptor() { Init(); }
    virtual ~CAuSourceDescriptor();
    CAuSourceDescriptor(const CAuSourceDescriptor&) = delete;
    CAuSourceDescriptor& operator=(const CAuSourceDescriptor&) = delete;

    void Init();
    // Frees a file name the description owns; the codec id stays.
    void Reset();
    // A file the game names: the name is copied into the default pool (the
    // description holds no name when that fails).
    void SetFile(AuUniqueID mediaId, AuPluginID codecId, const wchar_t* fileName, bool firstFlag,
                 bool secondFlag);
    void SetMedia(AuPluginID codecId, AuUniqueID mediaId, uint32_t fileId, uint32_t offset,
                  uint32_t size, uint32_t flags);
    // As SetMedia; `nameOrData` is stored as given (media in memory is not
    // owned).
    void SetMediaNamed(AuPluginID codecId, AuUniqueID mediaId, uint32_t fileId, uint32_t offset,
                       uint32_t size, uint32_t flags, const void* nameOrData);
    void SetPlugin(AuUniqueID mediaId);
    // A copy in the default pool, pointer included; null without memory.
    // Only descriptions read from banks are cloned: they own no name.
    CAuSourceDescriptor* Clone() const;

    AuSourceType SourceType() const {
        return static_cast<AuSourceType>((m_flags & kTypeMask) >> kTypeShift);
    }
    bool IsStreamed() const { return SourceType() == AuSourceType_File; }
    bool HasPrefetch() const { return (m_flags & kPrefetch) != 0; }
    AuUniqueID MediaId() const { return m_mediaId; }
    uint32_t FileId() const { return m_fileId; }
    uint32_t MediaSize() const { return m_mediaSize; }
    uint32_t Flags() const { return m_flags; }
    AuPluginID CodecId() const { return m_codecId; }
    // The file name of a streamed file the game named, else null.
    const wchar_t* FileName() const {
        return SourceType() == AuSourceType_File ? static_cast<const wchar_t*>(m_pNameOrData)
                                                 : nullptr;
    }
    // Media held in memory by address, else null.
    const uint8_t* MediaData() const {
        return SourceType() != AuSourceType_File ? static_cast<const uint8_t*>(m_pNameOrData)
                                                 : nullptr;
    }

    // The media of an in-memory source: its address when the description
    // holds one, else the bank manager's (which counts a user of `bank`, the
    // bank that holds it). Null when there is none. Audio thread.
    const uint8_t* GetMedia(uint32_t& size, CAuBankRecord*& bank) const;
    // Undoes GetMedia: nothing for media held by address.
    void ReleaseMedia(CAuBankRecord* bank) const;
    // Sounds preparing their data: only media of a bank's file that has a
    // size and no address of its own is prepared; the rest succeeds at once.
    AURESULT PrepareData() const;
    void UnprepareData() const;

private:
    AuUniqueID m_mediaId;
    uint32_t m_fileId;  // the bank or file, or the cookie external sources match
    uint32_t m_mediaOffset;
    uint32_t m_mediaSize;
    uint32_t m_flags;  // 10 bits, above
    const void* m_pNameOrData;
    AuPluginID m_codecId;
};
