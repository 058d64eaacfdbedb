// The players' profile save records.
//
// Index: a record's reads and writes; applying a load; the slots.
#include "Application/Win32/profiles/ProfileSave.h"

#include <cstring>

#include "Application/Win32/content/ReplayFiles.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/profiles/SaveSystemIO.h"
#include "data/modules/EntityDocuments.h"
#include "data/modules/TQOptions.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

//===--- A record's reads and writes ------------------------------------===//

TQProfileSave::TQProfileSave(int32_t player) : m_player(player) {
    // 0x20000 is 131072 bytes, set aside once so that texts up to that size need not grow the
    // buffer while loading.
    m_persistentText.reserve(0x20000);
}

TQProfileSave::~TQProfileSave() = default;

// m_savingEnabled is left alone: a record that was switched off stays off, and its next read
// records kSaveLoadDisabled.
void TQProfileSave::Reset(ITQProfileSaveHost& host) {
    m_chunks.clear();
    m_persistentText.clear();
    m_lastResult = kSaveLoadSuccess;
    m_platformError = 0;
    m_pending = 0;
    m_profileRead = false;
    m_persistentRead = false;
    host.ResetPersistentData(m_player);
}

void TQProfileSave::RecordRead(SaveLoadResult result) {
    if (result == kSaveLoadSuccess) return;
    // Success never replaces a failure, and "missing" never replaces another failure, but any
    // other failure takes the place of what was there. A missing PROFILE followed by an invalid
    // PRFLDB ends as invalid, and so does the opposite order.
    if (result == kSaveLoadMissing && m_lastResult != kSaveLoadSuccess) return;
    m_lastResult = result;
    m_platformError = 0;
}

// Of several failed writes the last one counts, "missing" included. Save sets the result to
// success first, so what remains describes that save alone.
void TQProfileSave::RecordWrite(SaveLoadResult result) {
    if (result == kSaveLoadSuccess) return;
    m_lastResult = result;
    m_platformError = 0;
}

void TQProfileSave::EndOperation(ITQProfileSaveHost& host) {
    // Each ++m_pending needs one call here. ReadFile and WriteFile hand back their result
    // directly, so a single file takes the count from 0 to 1 and back to 0, and the service is
    // told once per file, for reads as well as writes.
    if (--m_pending > 0) return;
    m_pending = 0;
    if (TQProfileService_Win32* profiles = host.GetProfileService()) profiles->OnSaveCompleted();
}

// True means the operation was counted, even if the file could not be read, and the caller must
// then call EndOperation. False means nothing was counted and EndOperation must not be called. The
// caller looks at result, not at the return value, to learn whether bytes holds a document.
bool TQProfileSave::ReadDocument(ITQProfileSaveHost& host, const char* name, const char* completion,
                                 TQSaveBytes& bytes, SaveLoadResult& result) {
    if (!m_savingEnabled) {
        m_lastResult = kSaveLoadDisabled;
        return false;
    }
    TQProfileService_Win32* profiles = host.GetProfileService();
    if (profiles == nullptr) {
        m_lastResult = kSaveLoadUnavailable;
        return false;
    }
    const int32_t key = profiles->GetUserIndex(m_player);
    if (key == -1) return false;
    ++m_pending;
    result = profiles->GetSaveSystemIO().ReadFile(key, name, bytes);
    if (result != kSaveLoadSuccess) {
        RecordRead(result);
        TOV_LOG(tov::kLogErr1,
                "TQProfileSave::%s(): SaveSystemIO::ReadFile() returned SaveLoadResult %d, "
                "platform error code %d",
                completion, result, 0);
    }
    return true;
}

bool TQProfileSave::ReadProfile(ITQProfileSaveHost& host) {
    TQSaveBytes document;
    SaveLoadResult result = kSaveLoadSuccess;
    if (!ReadDocument(host, kProfileDocument, "LoadProfileDocumentReadCompleted", document, result))
        return false;
    if (result == kSaveLoadSuccess) {
        // Taken before unpacking so that the message below can name the kind of a document that
        // does not unpack.
        m_lastTag = TQGetProfileBlobKind(document.data(), document.size());
        // Fills m_chunks as well as making the reader; ApplyDocument needs both, because the older
        // kinds are read from the chunks.
        m_reader = TQProfileSaveBlob::Unpack(document.data(), document.size(), m_chunks);
        if (m_reader == nullptr) {
            TOV_LOG(tov::kLogErr1, "profiles: player %d's profile document (kind 0x%08X) is damaged",
                    m_player, m_lastTag);
            // The file itself was read with success, so ReadDocument recorded nothing; the damage
            // has to be recorded here.
            RecordRead(kSaveLoadInvalid);
        } else {
            m_profileRead = true;
        }
    }
    // Reached for failed and damaged documents too, since ReadDocument has already counted the
    // operation.
    EndOperation(host);
    return true;
}

bool TQProfileSave::ReadPersistentData(ITQProfileSaveHost& host) {
    TQSaveBytes text;
    SaveLoadResult result = kSaveLoadSuccess;
    if (!ReadDocument(host, kPersistentDocument, "LoadDocumentToStringReadCompleted", text, result))
        return false;
    if (result == kSaveLoadSuccess) {
        // The stored text ends with its zero byte.
        const void* end = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
        // Stops at the first zero byte: the three bytes 'a', 'b', 0 give length 2. Without a zero
        // byte the whole file is the text, and an empty file gives length 0 without a search.
        const size_t length = end != nullptr
                                  ? static_cast<size_t>(static_cast<const uint8_t*>(end) - text.data())
                                  : text.size();
        m_persistentText.assign(reinterpret_cast<const char*>(text.data()), length);
        // Set for an empty text as well, so Apply still passes it to the host.
        m_persistentRead = true;
    }
    EndOperation(host);
    return true;
}

// Asks more than a read does: the player must also be signed in. A refusal replaces m_lastResult
// directly, and nothing has been counted yet.
bool TQProfileSave::MayWrite(ITQProfileSaveHost& host) {
    if (!m_savingEnabled) {
        m_lastResult = kSaveLoadDisabled;
        return false;
    }
    TQProfileService_Win32* profiles = host.GetProfileService();
    if (m_player < 0 || m_player > 1 || profiles == nullptr ||
        profiles->GetUserIndex(m_player) == -1 || !profiles->IsPlayerSignedIn(m_player)) {
        m_lastResult = kSaveLoadUnavailable;
        return false;
    }
    return true;
}

void TQProfileSave::WriteDocument(ITQProfileSaveHost& host, const char* name, const uint8_t* bytes,
                                  uint32_t length) {
    // Used without a null check: callers come here only after MayWrite has found a service and a
    // user index.
    TQProfileService_Win32* profiles = host.GetProfileService();
    const SaveLoadResult result = profiles->GetSaveSystemIO().WriteFile(
        bytes, length, profiles->GetUserIndex(m_player), name);
    if (result != kSaveLoadSuccess) {
        RecordWrite(result);
        TOV_LOG(tov::kLogErr1,
                "TQProfileSave::WriteCompleted(): SaveSystemIO::WriteFile() returned "
                "SaveLoadResult %d, platform error code %d",
                result, 0);
    }
    EndOperation(host);
}

void TQProfileSave::WriteProfile(ITQProfileSaveHost& host) {
    if (!MayWrite(host)) return;
    TQSaveBytes document;
    // Writes the blob of the last capture, not the entity as it is now. With no capture, or one
    // that does not pack, the stored file is left untouched and nothing is counted. After a
    // successful pack the blob stays, so another save without a new capture writes the same state
    // again.
    if (m_writer == nullptr || !m_writer->Pack(document)) {
        m_writer.reset();
        return;
    }
    ++m_pending;
    // Told after the count went up and before the write, whose end reports completion through
    // EndOperation.
    host.GetProfileService()->OnSavingBegins();
    WriteDocument(host, kProfileDocument, document.data(), static_cast<uint32_t>(document.size()));
}

void TQProfileSave::WritePersistentData(ITQProfileSaveHost& host, const tov::utf8string& text) {
    if (!MayWrite(host)) return;
    ++m_pending;
    // The text and its terminating zero byte.
    WriteDocument(host, kPersistentDocument, reinterpret_cast<const uint8_t*>(text.c_str()),
                  static_cast<uint32_t>(text.size() + 1));
}

void TQProfileSave::CaptureEntity(const TQProfileEntityWorld& world, tun::Entity* profile) {
    // Dropped before the new capture is tried, so a failed one leaves no blob and WriteProfile
    // cannot store an outdated profile in its place.
    m_writer.reset();
    JSONObjectPtr tree = new JSONObject();
    // A tree the document cannot hold whole is not captured: writing part
    // of it would replace the whole save that is stored.
    if (!TQWriteEntityJSON(DocumentWorld(world), profile, tree.Get())) {
        TOV_LOG(tov::kLogErr1, "profiles: player %d's profile does not fit a document; not saved",
                m_player);
        return;
    }
    m_writer = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
    m_writer->SetTree(tree.Get());
}

//===--- Applying a load ------------------------------------------------===//

void TQProfileSave::Apply(ITQProfileSaveHost& host) {
    // A persistent-data document that read well is kept whatever happened
    // to the profile document, and the other way round: a missing or damaged
    // file never costs the player the one that is whole.
    bool persistentApplied = false;
    // Depends on this file's own read flag and not on m_lastResult, which may hold the failure of
    // the profile document.
    if (m_persistentRead) {
        persistentApplied = host.SetPersistentDataText(m_player, m_persistentText.c_str());
        if (!persistentApplied) {
            TOV_LOG(tov::kLogErr1, "profiles: player %d's persistent data does not parse", m_player);
            // An earlier failure of the profile document keeps its place as the reported result.
            if (m_lastResult == kSaveLoadSuccess) m_lastResult = kSaveLoadInvalid;
        }
        m_persistentText.clear();
    }
    if (m_lastResult != kSaveLoadSuccess) {
        // The document's chunks stay: an older-kind document that read well
        // is applied at the binding below.
        m_persistentText.clear();
        // With PROFILE missing and PRFLDB parsed, the result is kSaveLoadMissing but
        // persistentApplied is true, so the data just set survives.
        if (!persistentApplied) host.ResetPersistentData(m_player);
        // A save switched off counts as a load that went well.
        if (m_lastResult == kSaveLoadDisabled) m_lastResult = kSaveLoadSuccess;
        m_platformError = 0;
    }
    // Runs after every outcome, so a failed load still leaves the player with a profile entity
    // where one can be made. It can also record kSaveLoadInvalid, so the load's result is final
    // only after this call.
    BindEntity(host);
}

void TQProfileSave::BindEntity(ITQProfileSaveHost& host) {
    const TQProfileEntityWorld world = host.GetProfileEntityWorld();
    tun::Entity* profile = TQBindProfileEntity(world, m_player);
    if (!ApplyDocument(world, profile)) {
        // What a damaged document left half read goes: the player starts
        // from a fresh profile, and the stored save stays as it is.
        TQUnbindProfileEntity(world, m_player);
        // The document is not applied a second time; ApplyDocument has used up the reader, so the
        // fresh entity stays as it was made.
        profile = TQBindProfileEntity(world, m_player);
    }
    // Comes after the entity is settled, because the rebinding above may have replaced it with
    // another one.
    host.RefreshProfileBinding(m_player);
    if (profile != nullptr) {
        const tov::utf8string name(profileprops::kOldProfileNameText);
        // Written after the document is applied, so the fixed text wins over whatever name the
        // document held.
        profile->SetPropertyValue(profileprops::kOldProfileName, &name, tun::StringType::kDataType);
    }
}

// The root is not passed on; the document functions are given the profile entity itself.
TQEntityDocumentWorld TQProfileSave::DocumentWorld(const TQProfileEntityWorld& world) {
    TQEntityDocumentWorld documents;
    documents.entities = world.entities;
    documents.models = world.models;
    return documents;
}

bool TQProfileSave::ApplyDocument(const TQProfileEntityWorld& world, tun::Entity* profile) {
    // The reader and its chunks are used once, whatever becomes of them.
    const TQSaveChunkList chunks = std::move(m_chunks);
    // A moved-from list need not be empty, so it is emptied here for the next load.
    m_chunks.clear();
    // No document counts as whole. That lets BindEntity run without a load and keep the entity it
    // finds.
    if (m_reader == nullptr) return true;
    std::unique_ptr<TQProfileSaveBlob> reader = std::move(m_reader);
    // True here too, since there is no half-filled entity for BindEntity to throw away.
    if (profile == nullptr) return true;
    bool whole = true;
    if (reader->GetTag() != kProfileBlobKindCurrent) {
        // The older kinds hold an XML profile document.
        whole = TQLoadProfileXml(DocumentWorld(world), chunks, profile);
    } else if (reader->GetTree() != nullptr && reader->GetTree()->GetMember(JSONKey::Intern("isModel")) != nullptr) {
        // The "isModel" member marks the nested form, which can be read as it stands.
        whole = TQReadEntityJSON(DocumentWorld(world), reader->GetTree(), profile);
    } else {
        // The earlier flat form: the members are the profile's own values.
        JSONObjectPtr document = new JSONObject();
        // Wraps the flat tree into the nested shape, so one reader serves both: {"a": 1} becomes
        // {"Properties": {"a": 1}}.
        document->SetMember(JSONKey::Intern("Properties"), reader->GetTree());
        whole = TQReadEntityJSON(DocumentWorld(world), document.Get(), profile);
    }
    if (!whole) {
        // Counted as damaged: the player is asked before anything is
        // written over the stored save.
        TOV_LOG(tov::kLogErr1, "profiles: player %d's profile document (kind 0x%08X) does not read whole",
                m_player, reader->GetTag());
        RecordRead(kSaveLoadInvalid);
    }
    // False makes BindEntity replace the partly filled entity with a fresh one.
    return whole;
}

//===--- The slots ------------------------------------------------------===//

TQProfileSaveSlots::TQProfileSaveSlots(ITQProfileSaveHost& host) : m_host(host) {
    // Both records are made here and are not replaced later, which is why IsAnyProfileSaveBusy
    // uses them without a null check.
    for (int32_t player = 0; player < 2; ++player) m_records[player].reset(new TQProfileSave(player));
}

TQProfileSaveSlots::~TQProfileSaveSlots() = default;

TQProfileSave* TQProfileSaveSlots::Get(int32_t player) {
    return player == 0 || player == 1 ? m_records[player].get() : nullptr;
}

// Follows the references on every call and keeps no copy, because unbinding and binding again can
// give the player another entity.
tun::EntityID TQProfileSaveSlots::GetProfileEntityID(int32_t player) const {
    return TQGetProfileEntityID(m_host.GetProfileEntityWorld(), player);
}

int32_t TQProfileSaveSlots::GetPlayerOfProfileEntity(tun::EntityID id) const {
    for (int32_t player = 0; player < 2; ++player) {
        // GetProfileEntityID gives kInvalidEntityID for a player without a profile, so an invalid
        // id must be kept from matching that.
        if (id != tun::kInvalidEntityID && GetProfileEntityID(player) == id) return player;
    }
    return 0;
}

// Despite the name, no pending operation is looked at: the answer is whether some signed-in player
// has saving enabled.
bool TQProfileSaveSlots::IsAnyProfileSaveBusy() {
    TQProfileService_Win32* profiles = m_host.GetProfileService();
    if (profiles == nullptr) return false;
    for (int32_t player = 0; player < 2; ++player) {
        if (profiles->IsPlayerSignedIn(player) && m_records[player]->IsSavingEnabled()) return true;
    }
    return false;
}

// Only builds the blob in memory; the file changes when Save runs.
void TQProfileSaveSlots::Capture(int32_t player) {
    TQProfileSave* record = Get(player);
    tun::Entity* profile = TQGetProfileEntity(m_host.GetProfileEntityWorld(), player);
    if (record != nullptr && profile != nullptr)
        record->CaptureEntity(m_host.GetProfileEntityWorld(), profile);
}

void TQProfileSaveSlots::CaptureBoth() {
    Capture(0);
    Capture(1);
}

void TQProfileSaveSlots::DeferredCapture() {
    // One player who qualifies is enough for both to be captured. If neither does, the flag stays
    // as it was.
    if (m_host.GetProfileService() == nullptr || !IsAnyProfileSaveBusy()) return;
    CaptureBoth();
    m_captured = true;
}

// Reading clears the flag, so one deferred capture is answered with true just once.
bool TQProfileSaveSlots::TakeCaptured() {
    const bool captured = m_captured;
    m_captured = false;
    return captured;
}

void TQProfileSaveSlots::Save(int32_t player) {
    TQProfileSave* record = Get(player);
    if (record == nullptr) return;
    // Starts from a clean result, so GetLastResult afterwards speaks of these two writes and not
    // of an earlier load.
    record->m_lastResult = kSaveLoadSuccess;
    record->m_platformError = 0;
    record->m_pending = 0;
    record->WriteProfile(m_host);
    // Built fresh for every save.
    tov::utf8string text;
    m_host.GetPersistentDataText(player, text);
    // Unlike the profile, which comes from the last capture, this text was fetched from the
    // database just now. It is written even if the profile write failed or was skipped.
    record->WritePersistentData(m_host, text);
    // Called whatever became of the two writes.
    if (TQProfileService_Win32* profiles = m_host.GetProfileService()) profiles->OnProfileSaved(player);
}

// Does not capture; each player's file gets the state of the last capture.
void TQProfileSaveSlots::SaveSignedInPlayers() {
    TQProfileService_Win32* profiles = m_host.GetProfileService();
    if (profiles == nullptr) return;
    for (int32_t player = 0; player < 2; ++player) {
        if (profiles->IsPlayerSignedIn(player)) Save(player);
    }
}

void TQProfileSaveSlots::CaptureAndSaveAll() {
    // Must come before the save, which writes the captured blobs.
    CaptureBoth();
    SaveSignedInPlayers();
    // The save just made covers any deferred capture, so none is left to be taken up later.
    m_captured = false;
}

void TQProfileSaveSlots::Load(int32_t player) {
    TQProfileSave* record = Get(player);
    if (record == nullptr) return;
    record->m_loading = true;
    // The order matters: Reset clears the result and both read flags, the two reads set them, and
    // Apply decides from them. The reads' return values can be ignored because a read that did not
    // start leaves its flag false.
    record->Reset(m_host);
    record->ReadProfile(m_host);
    record->ReadPersistentData(m_host);
    record->Apply(m_host);
    // A profile read whole, or new save data about to be made: either way
    // every option the content defines is there before a menu reads it.
    TQOptions::ApplyOptionDefaults(player);
    // Lowered only after the option defaults are in, so IsLoading covers the whole sequence.
    record->m_loading = false;
}

// Without a document waiting in the record, this only finds or makes the entity, refreshes the
// database's binding and sets the fixed name.
void TQProfileSaveSlots::Bind(int32_t player) {
    if (TQProfileSave* record = Get(player)) record->BindEntity(m_host);
}

void TQProfileSaveSlots::BindBoth() {
    Bind(0);
    Bind(1);
}

// Touches neither the record nor the stored files; players out of range are turned away further
// down.
void TQProfileSaveSlots::Unbind(int32_t player) {
    TQUnbindProfileEntity(m_host.GetProfileEntityWorld(), player);
}

void TQProfileSaveSlots::ClearSubEntities(int32_t player) {
    const TQProfileEntityWorld world = m_host.GetProfileEntityWorld();
    // Has to come before the replays are pruned: with no profile entity nothing is erased, and the
    // replays stay.
    if (TQGetProfileEntity(world, player) == nullptr) return;
    TQClearProfileSubEntities(world, player);
    // The replays belong to the profile that is erased: none is kept.
    TQPruneReplays(0);
}

void TQProfileSaveSlots::UnbindAndReset(int32_t player) {
    TQProfileSave* record = Get(player);
    if (record == nullptr) return;
    Unbind(player);
    // Also empties the player's persistent data in the content database. The files on disk are not
    // touched, so a later Load can read them again.
    record->Reset(m_host);
}
