// The bank manager's tables: bank records, file names and media.
//
// [SECTION] Records    the bank table, a bank's objects, payload and users
// [SECTION] Media      registration, preparation and the media of sounds
// [SECTION] Names      file names of banks by id
// [SECTION] Queries
#include <cstdio>
#include <cstring>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "tov/Log/Log.h"

// ---------------------------------------------------------------- [SECTION] Records

CAuBankRecord* CAuBankMgr::FindBankLocked(AuBankID bankId) {
    // The caller holds m_bankLock, since the chain is walked unguarded. Different ids can share a
    // bucket, so the full id is compared.
    for (CAuBankRecord* bank = m_banks[bankId % kBankBuckets]; bank != nullptr; bank = bank->next) {
        if (bank->bankId == bankId) return bank;
    }
    return nullptr;
}

// An id has at most one record in the table. A bank that was prepared first and is then loaded is
// already linked, and linking it a second time would close its chain into a loop.
void CAuBankMgr::InsertBankLocked(CAuBankRecord* bank) {
    if (FindBankLocked(bank->bankId) != nullptr) return;
    CAuBankRecord*& bucket = m_banks[bank->bankId % kBankBuckets];
    bank->next = bucket;
    bucket = bank;
    ++m_numBanks;
}

// Matches the record itself rather than its id: after an unload, a newer record with the same id
// may stand in the table and must stay there. A record that is not linked gives false and leaves
// the count alone, which ReleaseBankUser relies on for banks that Unload has already taken out.
bool CAuBankMgr::RemoveBankLocked(CAuBankRecord* bank) {
    for (CAuBankRecord** link = &m_banks[bank->bankId % kBankBuckets]; *link != nullptr;
         link = &(*link)->next) {
        if (*link == bank) {
            *link = bank->next;
            // Cleared so that the record can be inserted again later, as happens to an unloaded
            // bank that is still prepared.
            bank->next = nullptr;
            --m_numBanks;
            return true;
        }
    }
    return false;
}

// Takes the global lock itself, so callers leave m_bankLock first: ClearPreparedEvents takes the
// two in the opposite order.
void CAuBankMgr::ReleaseObjects(CAuBankRecord* bank) {
    // In batches, so the audio thread is never held off for a whole bank.
    uint32_t next = 0;
    while (next < bank->objects.Length()) {
        tov::ScopedLock global(AuGlobalLock());
        // The last batch is cut to what is left. The lock is given up at the end of each pass and
        // taken anew for the next batch.
        const uint32_t end = next + kReleaseBatch < bank->objects.Length() ? next + kReleaseBatch
                                                                           : bank->objects.Length();
        for (; next < end; ++next) bank->objects[next]->Release();
    }
    // Emptying the list makes a second call harmless: Unload releases the objects early, and
    // FreeRecord comes through here again.
    bank->objects.RemoveAll();
}

// Gives back the payload and, if the bank owns one, its pool. The fields are reset at the end, so
// a later call, such as FreeRecord's after ReleaseBankUser's, finds nothing to free. Media sources
// point into the payload, so UnregisterMedia has to run before this.
void CAuBankMgr::FreePayload(CAuBankRecord* bank) {
    // Data without a valid pool is not freed here; the record just forgets the pointer.
    if (bank->data != nullptr && bank->dataPool != AU_INVALID_POOL_ID) {
        if ((bank->flags & CAuBankRecord::kPayloadIsBlock) != 0)
            AU::MemoryMgr::ReleaseBlock(bank->dataPool, bank->data);
        else
            AU::MemoryMgr::Free(bank->dataPool, bank->data);
    }
    // The pool goes after the payload, which was freed through it just above.
    if (bank->ownsPool && bank->dataPool != AU_INVALID_POOL_ID && AU::MemoryMgr::IsInitialized())
        AU::MemoryMgr::DestroyPool(bank->dataPool);
    bank->data = nullptr;
    bank->dataSize = 0;
    bank->dataPool = AU_INVALID_POOL_ID;
    bank->ownsPool = false;
    bank->flags &= ~CAuBankRecord::kPayloadIsBlock;
}

// Ends the record for good. By now it must be out of the bank table, and no media entry may still
// name it as a source, or a lookup would reach freed memory.
void CAuBankMgr::FreeRecord(CAuBankRecord* bank) {
    ReleaseObjects(bank);
    FreePayload(bank);
    if ((bank->flags & CAuBankRecord::kIndexOwned) != 0)
        AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<uint8_t*>(bank->mediaIndex));
    bank->objects.Term();
    AuDelete(g_DefaultPoolId, bank);
}

// Takes one user off the bank; the last one to go tears down the media and the payload. What
// happens to the record then depends on its preparation: it is freed, put back into the table, or
// merged into a newer record of the same id.
void CAuBankMgr::ReleaseBankUser(CAuBankRecord* bank, bool fireUnloadCallback) {
    AuBankCallbackFunc callback = nullptr;
    void* cookie = nullptr;
    // Copied now because the callback runs after the record may have been freed.
    const AuBankID bankId = bank->bankId;
    const AuMemPoolId reportedPool = bank->requestPool;
    bool freeRecord = false;
    {
        tov::ScopedLock guard(m_bankLock);
        // fetch_sub returns the count before the subtraction: a result of 3 means two users remain
        // and nothing more is done, a result of 1 means this was the last.
        if (bank->users.fetch_sub(1) > 1) return;
        // The order matters: the sources leave the media table before the memory they point to is
        // freed.
        UnregisterMedia(bank);
        FreePayload(bank);
        bank->flags &= ~(CAuBankRecord::kLoaded | CAuBankRecord::kUnloading);
        if (fireUnloadCallback) {
            callback = bank->unloadCallback;
            cookie = bank->unloadCookie;
        }
        // Taken off the record, which may live on as a prepared bank and be loaded and unloaded
        // again with another callback.
        bank->unloadCallback = nullptr;
        bank->unloadCookie = nullptr;
        if (bank->prepareCount.load() > 0) {
            // Still prepared: the record stays findable so that its
            // preparation can be undone.
            CAuBankRecord* present = FindBankLocked(bankId);
            // Unload takes the record out of the table, so it has to be linked again to be found
            // by id.
            if (present == nullptr) {
                InsertBankLocked(bank);
            } else if (present != bank) {
                // A later load took the bank's place: the preparation moves
                // to it, and this record's own media copies go.
                present->prepareCount.fetch_add(bank->prepareCount.load());
                present->apiPrepareCount += bank->apiPrepareCount;
                if ((bank->flags & CAuBankRecord::kMediaPrepared) != 0)
                    UnprepareBankMedia(bank, bank->mediaCount);
                freeRecord = true;
            }
        } else {
            RemoveBankLocked(bank);
            freeRecord = true;
        }
    }
    // Outside m_bankLock, because releasing the objects takes the global lock.
    if (freeRecord) FreeRecord(bank);
    // Last of all, with the data gone and no bank lock held, so the callback's receiver may reuse
    // the bank's memory or call the manager.
    if (callback != nullptr)
        m_cookies.DoCallback(callback, bankId, AU_Success, reportedPool, cookie);
}

// ---------------------------------------------------------------- [SECTION] Media

CAuBankMgr::MediaEntry* CAuBankMgr::FindMediaLocked(AuUniqueID mediaId) {
    for (MediaEntry* entry = m_media[mediaId % kMediaBuckets]; entry != nullptr;
         entry = entry->next) {
        if (entry->mediaId == mediaId) return entry;
    }
    return nullptr;
}

// The new entry starts with one reference, which belongs to the caller, and with neither a
// prepared copy nor a source. If the allocation fails the table is unchanged.
CAuBankMgr::MediaEntry* CAuBankMgr::CreateMediaLocked(AuUniqueID mediaId) {
    auto* entry = AuNew<MediaEntry>(g_DefaultPoolId);
    if (entry == nullptr) return nullptr;
    entry->mediaId = mediaId;
    entry->prepared = nullptr;
    entry->preparedSize = 0;
    entry->references = 1;
    entry->sources.SetPool(g_DefaultPoolId);
    MediaEntry*& bucket = m_media[mediaId % kMediaBuckets];
    entry->next = bucket;
    bucket = entry;
    ++m_numMedia;
    return entry;
}

// Registered banks, preparations and users of the media each hold references on the same count.
// With the last one the prepared copy and the entry itself are freed, so the caller must not touch
// the pointer afterwards.
void CAuBankMgr::DropMediaReferenceLocked(MediaEntry* entry) {
    if (--entry->references > 0) return;
    if (entry->prepared != nullptr) AU::MemoryMgr::Falign(m_bankPool, entry->prepared);
    for (MediaEntry** link = &m_media[entry->mediaId % kMediaBuckets]; *link != nullptr;
         link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    --m_numMedia;
    entry->sources.Term();
    AuDelete(g_DefaultPoolId, entry);
}

// Makes the bank's media findable by id, all of it or none. mediaRegistered counts the index
// entries handled so far, unused ones included, and tells UnregisterMedia how far to go back; a
// nonzero value also marks the bank as done.
AURESULT CAuBankMgr::RegisterMedia(CAuBankRecord* bank) {
    if (bank->mediaRegistered != 0) return AU_Success;
    // The whole index is checked against the payload before any entry is
    // registered: a media outside it would hand sounds foreign memory.
    for (uint32_t i = 0; i < bank->mediaCount; ++i) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(i);
        // The sum is formed in 64 bits. With offset 0xFFFFFFF0 and size 0x20 it is 0x100000010 and
        // is refused; in 32 bits it would wrap to 0x10 and pass.
        if (entry.mediaId != 0 && static_cast<uint64_t>(entry.offset) + entry.size >
                                      static_cast<uint64_t>(bank->dataSize)) {
            TOV_LOG(tov::kLogErr1,
                    "sound bank %u: media %u (%u bytes at %u) lies past its %u bytes of data",
                    bank->bankId, entry.mediaId, entry.size, entry.offset, bank->dataSize);
            return AU_InvalidFile;
        }
    }
    // The count is updated in the loop's step, so the entries skipped with continue are counted
    // too.
    for (uint32_t i = 0; i < bank->mediaCount; ++i, bank->mediaRegistered = i) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(i);
        if (entry.mediaId == 0) continue;
        tov::ScopedLock guard(m_mediaLock);
        MediaEntry* media = FindMediaLocked(entry.mediaId);
        const bool existed = media != nullptr;
        if (!existed) media = CreateMediaLocked(entry.mediaId);
        bool failed = media == nullptr;
        // A prepared copy serves this media already. The bank takes a reference but adds no
        // source, and UnregisterMedia copes with finding none.
        if (!failed && existed && media->prepared != nullptr) {
            ++media->references;
            continue;
        }
        if (!failed) {
            AuMediaSource* source = media->sources.AddLast(1);
            if (source == nullptr) {
                // A new entry holds nothing but its first reference, so dropping that removes it.
                // An entry that existed has gained no reference yet and needs no undoing.
                if (!existed) DropMediaReferenceLocked(media);
                failed = true;
            } else {
                *source = AuMediaSource{bank, bank->data + entry.offset, entry.size};
                // For a new entry the reference from CreateMediaLocked is the bank's.
                if (existed) ++media->references;
            }
        }
        if (failed) {
            // Entry i itself failed and holds nothing, so the rollback covers the entries before
            // it. UnregisterMedia takes the media lock on its own; it is taken back afterwards
            // because the guard releases it on return.
            bank->mediaRegistered = i;
            m_mediaLock.Unlock();
            UnregisterMedia(bank);
            m_mediaLock.Lock();
            return AU_InsufficientMemory;
        }
    }
    return AU_Success;
}

// Undoes RegisterMedia for the first mediaRegistered entries. The index has to be readable still,
// so this comes before the payload is freed.
void CAuBankMgr::UnregisterMedia(CAuBankRecord* bank) {
    tov::ScopedLock guard(m_mediaLock);
    for (uint32_t i = 0; i < bank->mediaRegistered; ++i) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(i);
        if (entry.mediaId == 0) continue;
        MediaEntry* media = FindMediaLocked(entry.mediaId);
        if (media == nullptr) continue;
        for (uint32_t s = 0; s < media->sources.Length(); ++s) {
            if (media->sources[s].bank == bank) {
                media->sources.RemoveAt(s);
                // One source per index entry: an id listed twice in the bank has two sources, and
                // each pass removes one.
                break;
            }
        }
        DropMediaReferenceLocked(media);
    }
    bank->mediaRegistered = 0;
}

// Drops one preparation reference per used index entry, last first. Entries still referenced by a
// bank or a sound outlive this.
void CAuBankMgr::UnprepareBankMedia(CAuBankRecord* bank, uint32_t count) {
    tov::ScopedLock guard(m_mediaLock);
    for (uint32_t i = count; i-- > 0;) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(i);
        if (entry.mediaId == 0) continue;
        if (MediaEntry* media = FindMediaLocked(entry.mediaId)) DropMediaReferenceLocked(media);
    }
}

// Finds media for a sound and keeps it in place. The result carries a media reference, to be
// returned through ReleaseMedia. If bank is set, the data lies in that bank's payload and the
// caller also holds a bank user; with a prepared copy bank stays null.
const uint8_t* CAuBankMgr::GetMedia(AuUniqueID mediaId, uint32_t& size, CAuBankRecord*& bank) {
    size = 0;
    bank = nullptr;
    // The bank lock comes before the media lock, the order ReleaseBankUser uses as well. Holding
    // it keeps a bank from losing its last user between being found and gaining a new one.
    tov::ScopedLock bankGuard(m_bankLock);
    tov::ScopedLock mediaGuard(m_mediaLock);
    MediaEntry* media = FindMediaLocked(mediaId);
    if (media == nullptr) return nullptr;
    ++media->references;
    if (media->prepared != nullptr) {
        size = media->preparedSize;
        return media->prepared;
    }
    for (const AuMediaSource& source : media->sources) {
        // A bank on its way out gets no new users, or its unload might be put off without end.
        if ((source.bank->flags & CAuBankRecord::kUnloading) == 0) {
            source.bank->users.fetch_add(1);
            bank = source.bank;
            size = source.size;
            return source.data;
        }
    }
    // No usable source was found, so the reference taken above is returned.
    DropMediaReferenceLocked(media);
    return nullptr;
}

void CAuBankMgr::ReleaseMedia(AuUniqueID mediaId) {
    tov::ScopedLock bankGuard(m_bankLock);
    tov::ScopedLock mediaGuard(m_mediaLock);
    if (MediaEntry* media = FindMediaLocked(mediaId)) DropMediaReferenceLocked(media);
}

// Gives the media a copy of its own in the bank pool, independent of any loaded bank. Success adds
// one reference, undone by UnprepareMedia or UnprepareBankMedia; a failure leaves none behind.
// Media of size 0 succeeds without an entry.
AURESULT CAuBankMgr::PrepareMedia(const AuMediaLocation& location) {
    if (location.size == 0) return AU_Success;
    tov::ScopedLock guard(m_mediaLock);
    MediaEntry* media = FindMediaLocked(location.mediaId);
    if (media != nullptr) {
        ++media->references;
        // The copy is shared: a further preparation costs just the reference.
        if (media->prepared != nullptr) return AU_Success;
    } else {
        media = CreateMediaLocked(location.mediaId);
        if (media == nullptr) return AU_Fail;
    }
    auto* copy = static_cast<uint8_t*>(AU::MemoryMgr::Malign(m_bankPool, location.size, 16));
    if (copy == nullptr) {
        DropMediaReferenceLocked(media);
        return AU_InsufficientMemory;
    }
    const AuMediaSource* loaded = nullptr;
    // A loaded bank saves reading the file. Its payload cannot vanish during the copy, since its
    // sources must first be removed under the media lock held here.
    for (const AuMediaSource& source : media->sources) {
        if ((source.bank->flags & CAuBankRecord::kUnloading) == 0) {
            loaded = &source;
            break;
        }
    }
    AURESULT result = AU_Success;
    if (loaded != nullptr) {
        std::memcpy(copy, loaded->data,
                    location.size < loaded->size ? location.size : loaded->size);
    } else {
        // The file is read without the media lock; the reference taken above
        // keeps the entry.
        m_mediaLock.Unlock();
        // The upper 16 bits of the key: 0x00030001 gives 3.
        const uint32_t pluginId = location.pluginKey >> 16;
        char name[AU::SoundEngine::kMaxIDNameLength + 8];
        m_reader.Reset();
        // With an offset, or without a plugin id, the media is read from the file that fileId
        // names, by its registered name where there is one. Otherwise it is opened by id together
        // with the plugin id.
        if (location.offset != 0 || pluginId == 0) {
            if (GetBankFileName(location.fileId, name, sizeof(name)))
                result = m_reader.OpenByName(name, 0, location.offset);
            else
                result = m_reader.OpenById(location.fileId, 0, 0, true, location.offset);
        } else {
            result = m_reader.OpenById(location.fileId, pluginId, 0, (location.flags & 1) != 0, 0);
        }
        if (result == AU_Success) {
            uint32_t got = 0;
            result = m_reader.Read(copy, location.size, got);
            // A short read counts as a failure, so a partly filled copy is not published.
            if (result == AU_Success && got < location.size) result = AU_Fail;
        }
        m_reader.Close();
        m_mediaLock.Lock();
    }
    if (result != AU_Success) {
        AU::MemoryMgr::Falign(m_bankPool, copy);
        DropMediaReferenceLocked(media);
        return result;
    }
    // The lock was open during the read, so another caller may have prepared the same media
    // meanwhile. The first copy stays, as it may be in use; this one is freed, and the reference
    // still counts.
    if (media->prepared != nullptr) {
        AU::MemoryMgr::Falign(m_bankPool, copy);
    } else {
        media->prepared = copy;
        media->preparedSize = location.size;
    }
    return AU_Success;
}

void CAuBankMgr::UnprepareMedia(AuUniqueID mediaId) {
    tov::ScopedLock guard(m_mediaLock);
    if (MediaEntry* media = FindMediaLocked(mediaId)) DropMediaReferenceLocked(media);
}

// ---------------------------------------------------------------- [SECTION] Names

CAuBankMgr::NameEntry* CAuBankMgr::FindNameLocked(AuBankID bankId) {
    for (NameEntry* entry = m_names[bankId % kBankBuckets]; entry != nullptr; entry = entry->next) {
        if (entry->bankId == bankId) return entry;
    }
    return nullptr;
}

// The first name given to an id stays: a later call reports success and changes nothing. False
// means memory ran out.
bool CAuBankMgr::SetBankFileName(AuBankID bankId, const char* name) {
    tov::ScopedLock guard(m_nameLock);
    if (FindNameLocked(bankId) != nullptr) return true;
    const size_t length = std::strlen(name);
    auto* entry = AuNew<NameEntry>(g_DefaultPoolId);
    if (entry == nullptr) return false;
    // Four characters of extension and the terminator: "music" has 5 characters and needs 10
    // bytes.
    entry->name = static_cast<char*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, length + 5));
    if (entry->name == nullptr) {
        AuDelete(g_DefaultPoolId, entry);
        return false;
    }
    std::memcpy(entry->name, name, length);
    // Five bytes, so the literal's terminating zero is copied as well.
    std::memcpy(entry->name + length, ".bnk", 5);
    entry->bankId = bankId;
    NameEntry*& bucket = m_names[bankId % kBankBuckets];
    entry->next = bucket;
    bucket = entry;
    return true;
}

bool CAuBankMgr::GetBankFileName(AuBankID bankId, char* name, uint32_t capacity) {
    tov::ScopedLock guard(m_nameLock);
    const NameEntry* entry = FindNameLocked(bankId);
    if (entry == nullptr) return false;
    const size_t length = std::strlen(entry->name);
    // The capacity includes the terminator: "music.bnk" has 9 characters and needs 10. A name that
    // does not fit is refused rather than cut.
    if (length + 1 > capacity) return false;
    std::memcpy(name, entry->name, length + 1);
    return true;
}

// ---------------------------------------------------------------- [SECTION] Queries

bool CAuBankMgr::IsBankLoaded(AuBankID bankId) {
    tov::ScopedLock guard(m_bankLock);
    const CAuBankRecord* bank = FindBankLocked(bankId);
    // A bank that is just prepared gives false, and so does one being unloaded, which has left the
    // table.
    return bank != nullptr && (bank->flags & CAuBankRecord::kLoaded) != 0;
}

// True for prepared banks as well as loaded ones.
bool CAuBankMgr::IsBankKnown(AuBankID bankId) {
    tov::ScopedLock guard(m_bankLock);
    return FindBankLocked(bankId) != nullptr;
}

uint32_t CAuBankMgr::NumBanks() {
    tov::ScopedLock guard(m_bankLock);
    return m_numBanks;
}

uint32_t CAuBankMgr::NumObjects(AuBankID bankId) {
    tov::ScopedLock guard(m_bankLock);
    const CAuBankRecord* bank = FindBankLocked(bankId);
    // 0 can mean an unknown bank as well as one without objects.
    return bank != nullptr ? bank->objects.Length() : 0;
}

bool CAuBankMgr::GetMediaInfo(AuUniqueID mediaId, uint32_t& references, uint32_t& sources,
                              bool& prepared) {
    tov::ScopedLock guard(m_mediaLock);
    const MediaEntry* media = FindMediaLocked(mediaId);
    // For unknown media the three outputs are left untouched.
    if (media == nullptr) return false;
    references = media->references;
    sources = media->sources.Length();
    prepared = media->prepared != nullptr;
    return true;
}

uint32_t CAuBankMgr::NumMediaEntries() {
    tov::ScopedLock guard(m_mediaLock);
    return m_numMedia;
}
