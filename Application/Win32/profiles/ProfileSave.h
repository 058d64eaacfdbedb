// The two players' profile saves. Each record loads and writes its player's
// files through the profile service's TQSaveSystemIO: the profile document
// "PROFILE" (a save blob of the profile entity's document: the entity and
// the sub-records it refers to, data/modules/EntityDocuments.h) and
// the persistent-data document "PRFLDB" (the text of the player's persistent
// data in the content database). After a load the player's profile entity is
// found or made and filled from the document; a save captures the entity,
// writes both files and refreshes the local profile list.
//
// Reads happen once per sign-in; full saves when new save data is made, when
// the session's autosave countdown runs out, and on request; the song game
// only captures (a deferred save) and the session saves later.
//
// Main thread only. The music service owns the slots.
#pragma once

#include <cstdint>
#include <memory>

#include "Application/Win32/profiles/ProfileEntities.h"
#include "data/modules/EntityDocuments.h"
#include "data/saves/ProfileSaveBlob.h"
#include "data/saves/SaveContainer.h"
#include "tov/Strings/utf8string.h"

class TQProfileService_Win32;

// What the records need around them.
class ITQProfileSaveHost {
public:
    virtual ~ITQProfileSaveHost() = default;
    // Null without a profile service: nothing can be read or written then.
    virtual TQProfileService_Win32* GetProfileService() = 0;
    // ---- The content database's persistent data of a player.
    virtual void ResetPersistentData(int32_t player) = 0;
    virtual void GetPersistentDataText(int32_t player, tov::utf8string& text) = 0;
    // False when the text does not parse; the data is reset either way.
    virtual bool SetPersistentDataText(int32_t player, const char* text) = 0;
    virtual void RefreshProfileBinding(int32_t player) = 0;
    // ---- Where the profile entities live.
    virtual TQProfileEntityWorld GetProfileEntityWorld() = 0;
};

class TQProfileSave {
public:
    static constexpr const char* kProfileDocument = "PROFILE";
    static constexpr const char* kPersistentDocument = "PRFLDB";

    explicit TQProfileSave(int32_t player);
    ~TQProfileSave();
    TQProfileSave(const TQProfileSave&) = delete;
    TQProfileSave& operator=(const TQProfileSave&) = delete;

    int32_t GetPlayer() const { return m_player; }
    SaveLoadResult GetLastResult() const { return m_lastResult; }
    int32_t GetPending() const { return m_pending; }
    bool IsSavingEnabled() const { return m_savingEnabled; }
    void SetSavingEnabled(bool enabled) { m_savingEnabled = enabled; }
    bool IsLoading() const { return m_loading; }
    // The kind of the last profile document read.
    uint32_t GetLastTag() const { return m_lastTag; }

    // Result 0 and nothing pending; the chunks, the text and the database's
    // persistent data of the player are emptied.
    void Reset(ITQProfileSaveHost& host);
    // Each answers whether a read was started.
    bool ReadProfile(ITQProfileSaveHost& host);
    bool ReadPersistentData(ITQProfileSaveHost& host);
    void WriteProfile(ITQProfileSaveHost& host);
    void WritePersistentData(ITQProfileSaveHost& host, const tov::utf8string& text);
    // The writer blob becomes a current-kind blob of the entity's document
    // (the entity with the sub-records it refers to); none when the tree
    // does not fit a document.
    void CaptureEntity(const TQProfileEntityWorld& world, tun::Entity* profile);
    // Hands the text read to the database and the document read to the
    // player's profile entity, which is made when missing.
    void Apply(ITQProfileSaveHost& host);
    // The profile entity (made when missing) takes the document read, if
    // any; the database's binding of the player is refreshed.
    void BindEntity(ITQProfileSaveHost& host);

private:
    friend class TQProfileSaveSlots;

    // A read of one file: false when none was started (1 or 2 recorded);
    // a failure is recorded and logged under the completion's name.
    bool ReadDocument(ITQProfileSaveHost& host, const char* name, const char* completion,
                      TQSaveBytes& bytes, SaveLoadResult& result);
    // Checks shared by the writes: 1 or 2 recorded, or true to go on.
    bool MayWrite(ITQProfileSaveHost& host);
    // The write of one file, its operation already counted.
    void WriteDocument(ITQProfileSaveHost& host, const char* name, const uint8_t* bytes,
                       uint32_t length);
    // Results of reads: the first failure is kept, except that "missing"
    // never hides an earlier one.
    void RecordRead(SaveLoadResult result);
    void RecordWrite(SaveLoadResult result);
    void EndOperation(ITQProfileSaveHost& host);
    // The document read goes into the profile entity: a current-kind tree
    // (nested, or the earlier flat form of the profile's own values) or an
    // older kind's XML document. One that does not read whole counts as a
    // damaged load and answers false.
    bool ApplyDocument(const TQProfileEntityWorld& world, tun::Entity* profile);
    static TQEntityDocumentWorld DocumentWorld(const TQProfileEntityWorld& world);

    int32_t m_player;
    SaveLoadResult m_lastResult = kSaveLoadSuccess;
    int32_t m_platformError = 0;  // always 0 on this platform
    int32_t m_pending = 0;        // operations started and not completed
    bool m_savingEnabled = true;
    bool m_loading = false;
    // Which document of the current load read well (a file that read well
    // is applied whatever happened to the other).
    bool m_profileRead = false;
    bool m_persistentRead = false;
    std::unique_ptr<TQProfileSaveBlob> m_writer;
    std::unique_ptr<TQProfileSaveBlob> m_reader;
    uint32_t m_lastTag = kProfileBlobKindCurrent;
    TQSaveChunkList m_chunks;
    tov::utf8string m_persistentText;
};

class TQProfileSaveSlots {
public:
    explicit TQProfileSaveSlots(ITQProfileSaveHost& host);
    ~TQProfileSaveSlots();
    TQProfileSaveSlots(const TQProfileSaveSlots&) = delete;
    TQProfileSaveSlots& operator=(const TQProfileSaveSlots&) = delete;

    // Null for a player other than 0 or 1.
    TQProfileSave* Get(int32_t player);
    ITQProfileSaveHost& GetHost() const { return m_host; }

    tun::EntityID GetProfileEntityID(int32_t player) const;
    // The player 0 or 1 whose profile entity this is; 0 when neither's.
    int32_t GetPlayerOfProfileEntity(tun::EntityID id) const;

    // A signed-in player has a record with saving enabled.
    bool IsAnyProfileSaveBusy();
    void Capture(int32_t player);
    void CaptureBoth();
    // When a save would be written: capture both and remember it.
    void DeferredCapture();
    bool IsCaptured() const { return m_captured; }
    // Answers the flag and clears it.
    bool TakeCaptured();

    // Writes both files of the record and the local profile list.
    void Save(int32_t player);
    void SaveSignedInPlayers();
    void CaptureAndSaveAll();

    // Reset, read both files, apply.
    void Load(int32_t player);
    void Bind(int32_t player);
    void BindBoth();
    void Unbind(int32_t player);
    // When the player's profile entity exists: its sub-trees go, and so
    // does every replay of the replay folder.
    void ClearSubEntities(int32_t player);
    // Unbinds and resets the player; -1 or above 1 does nothing.
    void UnbindAndReset(int32_t player);

private:
    ITQProfileSaveHost& m_host;
    std::unique_ptr<TQProfileSave> m_records[2];
    bool m_captured = false;
};
