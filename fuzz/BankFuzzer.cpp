// Sound banks handed in as images: any bytes are loaded or refused, and a
// loaded bank's objects, media and pools all go with its unload.
#include <cstdlib>
#include <cstring>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/Attenuation.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Sounds become objects, so items are made, read and released.
CAuIndexedObject* CreateFuzzSound(AuUniqueID id) {
    // A null return tells the bank reader that the pool had no room. Otherwise the object is in
    // the index before its body is read, so a refused body must also lead to its removal.
    auto* sound = AuNew<CAuIndexedObject>(g_DefaultPoolId, id, AuIdxAudioNode);
    if (sound == nullptr) return nullptr;
    g_pIndex->Insert(sound);
    sound->AddRef();
    return sound;
}

// A fifth byte of 0xEE makes the item fail, which lets inputs reach the path where a load is
// undone after objects were made. A body of 4 bytes or fewer succeeds without being read.
AURESULT ReadFuzzSound(CAuIndexedObject*, const uint8_t* body, uint32_t size, bool) {
    return size > 4 && body[4] == 0xEE ? AU_Fail : AU_Success;
}

const AuBankItemReader kFuzzSoundReader{AuIdxAudioNode, CreateFuzzSound, ReadFuzzSound, nullptr,
                                        false};

// The static's initializer runs once per process. The order matters: the memory manager comes
// before the pool, and the pool before the index and bank manager allocated from it. A failure
// here is no fault of the input, so it aborts.
void StartBankManagerOnce() {
    static const bool started = [] {
        if (AU::MemoryMgr::Init() != AU_Success) std::abort();
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x800000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_pBankMgr = AuNew<CAuBankMgr>(g_DefaultPoolId);
        if (g_pIndex == nullptr || g_pBankMgr == nullptr ||
            g_pBankMgr->Init(AuInitSettings{}, AuThreadProperties{}) != AU_Success) {
            std::abort();
        }
        CAuBankMgr::SetItemReader(AuBankItem_Sound, &kFuzzSoundReader);
        // Actions, events, dialogue events, effects, environments,
        // attenuations and states are read by the engine's own readers.
        AuInstallActionReader();
        AuInstallEventReaders();
        CAuEnvironmentsMgr::InstallBankReaders();
        AuInstallAttenuationReaders();
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    StartBankManagerOnce();
    if (size < AU_BANK_MIN_IMAGE) return 0;
    // aligned_alloc wants a size that is a multiple of the alignment, so 33 bytes become 48. The
    // request still carries the true size, which leaves the padding out of the image.
    auto* image = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t{15}));
    std::memcpy(image, data, size);
    AuBankRequest load;
    load.kind = AuBankRequest_Load;
    load.source = AuBankSource_Memory;
    std::memcpy(&load.bankId, image + AU_BANK_IMAGE_ID_OFFSET, sizeof(load.bankId));
    load.image = image;
    load.imageSize = static_cast<uint32_t>(size);
    const AURESULT result = g_pBankMgr->ExecuteRequest(load);
    // Checked both ways: a refused bank must not stay listed under its id.
    FUZZ_CHECK(g_pBankMgr->IsBankLoaded(load.bankId) == (result == AU_Success));
    if (result == AU_Success) {
        AuBankRequest unload;
        unload.kind = AuBankRequest_Unload;
        unload.bankId = load.bankId;
        FUZZ_CHECK(g_pBankMgr->ExecuteRequest(unload) == AU_Success);
    }
    // These run after refused loads too, so a load that fails halfway must clean up as fully as an
    // unload.
    FUZZ_CHECK(g_pBankMgr->NumBanks() == 0);
    FUZZ_CHECK(g_pBankMgr->NumMediaEntries() == 0);
    FUZZ_CHECK(g_pIndex->Count(AuIdxAudioNode) == 0);
    FUZZ_CHECK(g_pIndex->Count(AuIdxAttenuation) == 0);
    FUZZ_CHECK(g_pIndex->Count(AuIdxState) == 0);
    // The one pool left is the default pool made at startup.
    FUZZ_CHECK(AU::MemoryMgr::GetNumPools() == 1);
    std::free(image);
    return 0;
}
