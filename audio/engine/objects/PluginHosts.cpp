// The contexts plug-ins are handed, and the media cache of effect contexts.
#include "audio/engine/objects/PluginHosts.h"

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/PropertyNode.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/stream/AuStreamMgr.h"

namespace {

// Marks "no media" in lookup results and cache entries: FetchPluginMedia gives up on it, and the
// destructor skips entries that carry it.
constexpr AuUniqueID kNoMedia = 0xFFFFFFFFu;

}  // namespace

//===-- source context ----------------------------------------------------===//

uint16_t CAuSourceHost::QueryLoopCount() {
    // A context without a playback instance, as tools use it, reports a loop count of 1.
    return m_instance != nullptr ? m_instance->LoopCount() : 1;
}

AU::IAuStreamMgr* CAuSourceHost::QueryStreamManager() {
    return AU::IAuStreamMgr::m_pStreamMgr;
}

AuPlayingID CAuSourceHost::QueryPlayingId() {
    return m_instance != nullptr ? m_instance->PlayingID() : 0;
}

//===-- effect contexts ---------------------------------------------------===//

CAuEffectHostBase::CAuEffectHostBase(uint32_t slot) : m_slot(slot) {
    m_media.SetPool(g_DefaultPoolId);
}

CAuEffectHostBase::~CAuEffectHostBase() {
    // An entry stands for a reference on its media and, where `bank` is set, one user reference on
    // the bank. The media goes back first, since its data may lie inside the bank's payload.
    for (const MediaEntry& entry : m_media) {
        if (entry.data == nullptr || entry.mediaId == kNoMedia || g_pBankMgr == nullptr) continue;
        g_pBankMgr->ReleaseMedia(entry.mediaId);
        if (entry.bank != nullptr) g_pBankMgr->ReleaseBankUser(entry.bank);
    }
    m_media.Term();
}

AU::IAuStreamMgr* CAuEffectHostBase::QueryStreamManager() {
    return AU::IAuStreamMgr::m_pStreamMgr;
}

// Looks in the cache before asking the bank manager, so repeated calls for one index return the
// same pointer and take no further references. Both outputs are cleared first, so an early return
// leaves null and 0. A miss is not remembered: the next call for that index looks it up again.
void CAuEffectHostBase::FetchPluginMedia(uint32_t mediaIndex, const uint8_t*& data,
                                         uint32_t& dataSize) {
    data = nullptr;
    dataSize = 0;
    for (const MediaEntry& entry : m_media) {
        if (entry.mediaIndex == mediaIndex) {
            data = entry.data;
            dataSize = entry.size;
            return;
        }
    }
    const AuUniqueID mediaId = LookUpMediaId(mediaIndex);
    if (mediaId == kNoMedia || g_pBankMgr == nullptr) return;
    uint32_t size = 0;
    CAuBankRecord* bank = nullptr;
    const uint8_t* media = g_pBankMgr->GetMedia(mediaId, size, bank);
    if (media == nullptr) return;
    // From here the references GetMedia took need an owner: either the new entry, which gives them
    // back in the destructor, or the failure branch, which gives them back at once.
    MediaEntry* entry = m_media.AddLast(kMediaGrowBy);
    if (entry == nullptr) {
        // Nothing may stay referenced that no entry remembers.
        g_pBankMgr->ReleaseMedia(mediaId);
        if (bank != nullptr) g_pBankMgr->ReleaseBankUser(bank);
        return;
    }
    *entry = MediaEntry{mediaIndex, media, size, mediaId, bank};
    data = media;
    dataSize = size;
}

bool CAuEffectHostBase::HoldsBank(const CAuBankRecord* bank) const {
    for (const MediaEntry& entry : m_media) {
        if (entry.bank == bank) return true;
    }
    return false;
}

AuPlayingID CAuVoiceEffectHost::QueryPlayingId() {
    return m_instance != nullptr ? m_instance->PlayingID() : 0;
}

// Passes this context's slot to the instance's node, which hands the question on to the node that
// owns its effects (see GetFxMediaId).
AuUniqueID CAuVoiceEffectHost::LookUpMediaId(uint32_t mediaIndex) {
    AuUniqueID mediaId = kNoMedia;
    if (m_instance == nullptr || m_instance->Node() == nullptr) return mediaId;
    CAuPropertyNode* node = m_instance->Node();
    node->GetFxMediaId(Slot(), mediaIndex, mediaId);
    return mediaId;
}

// An effect id of 0 means the bus node's own slot answers; another id is looked up in the effect
// index. The reference that lookup takes is released before returning, as the caller needs just
// the number.
AuUniqueID CAuBusEffectHost::LookUpMediaId(uint32_t mediaIndex) {
    AuUniqueID mediaId = kNoMedia;
    if (m_effectId == 0) {
        if (m_busNode != nullptr) m_busNode->GetFxMediaId(Slot(), mediaIndex, mediaId);
        return mediaId;
    }
    if (g_pIndex == nullptr) return mediaId;
    // Environments are kept with the effects, under their own ids.
    auto* fx = static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, m_effectId));
    if (fx == nullptr) return mediaId;
    for (const AuFxMediaRef& ref : fx->Media()) {
        if (ref.index == mediaIndex) mediaId = ref.mediaId;
    }
    fx->Release();
    return mediaId;
}
