// Sound banks as the bank manager reads them: every chunk of a generated
// bank, damaged banks refused with their result and without leftovers, and
// the pools, media and items a bank brings.
#include <gtest/gtest.h>

#include <vector>

#include "BankTestSupport.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/MalformedBanks.h"

namespace {

using namespace fv_bank_test;

// What the definition handlers heard.
struct BankDefinitions {
    std::vector<AuUniqueID> stateGroups;
    std::vector<uint32_t> transitionTimes;
    std::vector<uint32_t> switchPoints;  // point count per bound switch group
    std::vector<uint32_t> secondSwitchIds;
    std::vector<float> defaults;
    std::vector<uint32_t> curvePoints;  // per curve, in order
    uint32_t heardWithoutGlobalLock = 0;
};
BankDefinitions g_definitions;

// The definitions change tables the audio thread reads: they must arrive
// under the engine's global lock.
void CheckGlobalLock() {
    if (AuGlobalLock().GetOwnerThreadID() != tov::GetCurrentThreadID())
        ++g_definitions.heardWithoutGlobalLock;
}

const AuBankDefinitionHandlers& RecordingHandlers() {
    static const AuBankDefinitionHandlers handlers{
        [](AuUniqueID group, uint32_t) {
            CheckGlobalLock();
            g_definitions.stateGroups.push_back(group);
            return AU_Success;
        },
        [](AuUniqueID, AuUniqueID, AuUniqueID, uint32_t time) {
            CheckGlobalLock();
            g_definitions.transitionTimes.push_back(time);
        },
        [](AuUniqueID, AuUniqueID, const AuCurvePoint* points, uint32_t count) {
            CheckGlobalLock();
            g_definitions.switchPoints.push_back(count);
            uint32_t id;
            std::memcpy(&id, &points[count - 1].y, sizeof(id));
            g_definitions.secondSwitchIds.push_back(id);
            return AU_Success;
        },
        [](AuUniqueID, float value) {
            CheckGlobalLock();
            g_definitions.defaults.push_back(value);
        },
        [](uint32_t, bool, uint32_t, const AuCurvePoint*, uint32_t count) {
            g_definitions.curvePoints.push_back(count);
        }};
    return handlers;
}

uint32_t g_musicItems = 0;

AURESULT MusicHook(uint8_t type, const uint8_t*, uint32_t, CAuBankRecord*) {
    ++g_musicItems;
    return type == AuBankItem_MusicSwitch ? AU_PartialSuccess : AU_Fail;
}

class BankFormat : public BankManagerTest {
protected:
    void SetUp() override {
        BankManagerTest::SetUp();
        g_definitions = BankDefinitions{};
        g_musicItems = 0;
    }

    static uint32_t NumLiveObjects() {
        return g_pIndex->Count(AuIdxAudioNode) + g_pIndex->Count(AuIdxEvent);
    }

    // Nothing of a bank is left once it is gone.
    void ExpectNothingLeft() {
        EXPECT_EQ(g_pBankMgr->NumBanks(), 0u);
        EXPECT_EQ(g_pBankMgr->NumMediaEntries(), 0u);
        EXPECT_EQ(NumLiveObjects(), 0u);
        EXPECT_EQ(AU::MemoryMgr::GetNumPools(), baselinePools);
    }
};

TEST_F(BankFormat, EveryDamagedBankGetsItsAnswerAndLeavesNothing) {
    CAuBankMgr::SetItemReader(AuBankItem_Sound, &SoundReader());
    const std::vector<bankgen::BankVariant> variants = bankgen::MakeMalformedBanks();
    for (const bankgen::BankVariant& variant : variants) {
        SCOPED_TRACE(variant.name + ": " + variant.what);
        const AuBankID id = bankgen::BankIdFromName(variant.name);
        EXPECT_EQ(LoadFile(variant.name, variant.bytes), variant.expected);
        EXPECT_EQ(g_pBankMgr->IsBankLoaded(id), variant.expected == AU_Success);
        if (variant.expected == AU_Success) {
            EXPECT_EQ(Unload(id), AU_Success);
        }
        // The same bytes handed in as an image answer alike.
        if (variant.bytes.size() >= AU_BANK_MIN_IMAGE) {
            AlignedImage image(variant.bytes);
            EXPECT_EQ(LoadImage(image, id), variant.expected) << "as an image";
            if (variant.expected == AU_Success) {
                EXPECT_EQ(Unload(id), AU_Success);
            }
        }
        ExpectNothingLeft();
    }
    // A second round costs nothing more: no bank, good or bad, leaves memory
    // behind in the default pool.
    const uint32_t used = UsedBytes();
    for (const bankgen::BankVariant& variant : variants) {
        const AuBankID id = bankgen::BankIdFromName(variant.name);
        LoadFile(variant.name, variant.bytes);
        if (variant.expected == AU_Success) Unload(id);
    }
    EXPECT_EQ(UsedBytes(), used);

    // Refused names were never stored; a plain one was.
    char name[64];
    for (AuBankID refused : {31u, 32u, 33u, 34u})
        EXPECT_FALSE(g_pBankMgr->GetBankFileName(refused, name, sizeof(name))) << refused;
    ASSERT_TRUE(g_pBankMgr->GetBankFileName(35, name, sizeof(name)));
    EXPECT_STREQ(name, "Safe.bnk");
}

TEST_F(BankFormat, ARefusedBankLeavesTheLoadedOnesAlone) {
    CAuBankMgr::SetItemReader(AuBankItem_Sound, &SoundReader());
    const bankgen::BankDescription keeper = bankgen::MakeSampleBank("Keeper", 4000);
    ASSERT_EQ(LoadFile("Keeper", bankgen::WriteBank(keeper)), AU_Success);
    for (const bankgen::BankVariant& variant : bankgen::MakeMalformedBanks()) {
        if (variant.expected == AU_Success) continue;
        SCOPED_TRACE(variant.name);
        EXPECT_EQ(LoadFile(variant.name, variant.bytes), variant.expected);
    }
    EXPECT_EQ(g_pBankMgr->NumBanks(), 1u);
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(keeper.bankId));
    EXPECT_EQ(g_pIndex->Count(AuIdxAudioNode), 1u);
    uint32_t size = 0;
    CAuBankRecord* from = nullptr;
    const uint8_t* data = g_pBankMgr->GetMedia(4001, size, from);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, keeper.media[1].bytes.data(), size), 0);
    g_pBankMgr->ReleaseMedia(4001);
    g_pBankMgr->ReleaseBankUser(from);
}

TEST_F(BankFormat, ASampleBankBringsEveryChunk) {
    CAuBankMgr::SetDefinitionHandlers(&RecordingHandlers());
    CAuBankMgr::SetItemReader(AuBankItem_Sound, &SoundReader());
    AU::SoundEngine::SetBankItemHook(MusicHook);
    AuResetSetterPriorities();
    const bankgen::BankDescription description = bankgen::MakeSampleBank("Guitars", 501);
    ASSERT_EQ(LoadFile("Guitars", bankgen::WriteBank(description)), AU_Success);
    const AuBankID id = bankgen::BankIdFromName("Guitars");
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(id));

    // The bank's own name, the limits with the bank's priority, the game syncs.
    char name[64];
    ASSERT_TRUE(g_pBankMgr->GetBankFileName(id, name, sizeof(name)));
    EXPECT_STREQ(name, "Guitars.bnk");
    EXPECT_FLOAT_EQ(AU::SoundEngine::GetVolumeThreshold(), -70.0f);
    EXPECT_EQ(AU::SoundEngine::GetMaxNumVoicesLimit(), 48);
    EXPECT_EQ(AU::SoundEngine::GetSetterPriority(1), 2);
    EXPECT_EQ(g_definitions.stateGroups,
              std::vector<AuUniqueID>{bankgen::BankIdFromName("Music_State")});
    EXPECT_EQ(g_definitions.transitionTimes, std::vector<uint32_t>{1500});
    EXPECT_EQ(g_definitions.switchPoints, std::vector<uint32_t>{2});
    EXPECT_EQ(g_definitions.secondSwitchIds,
              std::vector<uint32_t>{bankgen::BankIdFromName("Wild")});
    EXPECT_EQ(g_definitions.defaults, std::vector<float>{-60.0f});
    EXPECT_EQ(g_definitions.heardWithoutGlobalLock, 0u);
    EXPECT_EQ(g_definitions.curvePoints, (std::vector<uint32_t>{2, 0, 0, 2}));

    // The media are the bank's own bytes, in place in its payload.
    for (const bankgen::Media& media : description.media) {
        uint32_t size = 0;
        CAuBankRecord* from = nullptr;
        const uint8_t* data = g_pBankMgr->GetMedia(media.mediaId, size, from);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(from->bankId, id);
        ASSERT_EQ(size, media.bytes.size());
        EXPECT_EQ(std::memcmp(data, media.bytes.data(), size), 0);
        g_pBankMgr->ReleaseMedia(media.mediaId);
        g_pBankMgr->ReleaseBankUser(from);
    }
    // The sound became an object, the music item went to the hook, the
    // event without a reader was passed over.
    EXPECT_EQ(g_pIndex->Count(AuIdxAudioNode), 1u);
    EXPECT_EQ(g_pBankMgr->NumObjects(id), 1u);
    EXPECT_EQ(g_musicItems, 1u);

    // The payload lives in a pool of its own, which goes with the bank.
    EXPECT_EQ(AU::MemoryMgr::GetNumPools(), baselinePools + 1);
    EXPECT_EQ(Unload(id), AU_Success);
    ExpectNothingLeft();
    // A game's limit is not changed by a bank.
    ASSERT_EQ(AU::SoundEngine::SetMaxNumVoicesLimit(20), AU_Success);
    ASSERT_EQ(LoadFile("Guitars", bankgen::WriteBank(description)), AU_Success);
    EXPECT_EQ(AU::SoundEngine::GetMaxNumVoicesLimit(), 20);
    EXPECT_EQ(Unload(id), AU_Success);
}

TEST_F(BankFormat, APayloadGoesIntoTheCallersPoolOrAPoolOfExactlyItsSize) {
    bankgen::BankDescription description;
    description.bankId = bankgen::BankIdFromName("Hits");
    description.media.push_back(bankgen::Media{71, bankgen::MakeToneWave(220.0f, 300)});
    const std::vector<uint8_t> bytes = bankgen::WriteBank(description);
    const uint32_t dataSize = static_cast<uint32_t>(description.media[0].bytes.size());

    Outcome loaded;
    ASSERT_EQ(LoadFile("Hits", bytes, AU_INVALID_POOL_ID, &loaded), AU_Success);
    EXPECT_EQ(loaded.poolId, AU_INVALID_POOL_ID);
    ASSERT_EQ(AU::MemoryMgr::GetNumPools(), baselinePools + 1);
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(static_cast<AuMemPoolId>(baselinePools), info);
    EXPECT_EQ(info.reservedBytes, dataSize);
    EXPECT_EQ(Unload(description.bankId), AU_Success);
    EXPECT_EQ(AU::MemoryMgr::GetNumPools(), baselinePools);

    // A pool of the game's: general, or of blocks large enough, or too small.
    const AuMemPoolId general =
        AU::MemoryMgr::CreatePool(nullptr, 0x10000, 64, AU::MemoryMgr::AuMemAttrAllocated);
    ASSERT_EQ(LoadFile("Hits", bytes, general, &loaded), AU_Success);
    EXPECT_EQ(loaded.poolId, general);
    AU::MemoryMgr::GetPoolMemoryUsed(general, info);
    EXPECT_GE(info.usedBytes, dataSize);
    EXPECT_EQ(Unload(description.bankId), AU_Success);
    AU::MemoryMgr::GetPoolMemoryUsed(general, info);
    EXPECT_EQ(info.usedBytes, 0u);
    const AuMemPoolId tooSmall = AU::MemoryMgr::CreatePool(
        nullptr, 4 * 64, 64,
        AU::MemoryMgr::AuMemAttrAllocated | AU::MemoryMgr::AuMemAttrFixedBlocks, 16);
    EXPECT_EQ(LoadFile("Hits", bytes, tooSmall), AU_Fail);
    EXPECT_EQ(LoadFile("Hits", bytes, 29), AU_InvalidID);  // no such pool
    EXPECT_EQ(g_pBankMgr->NumBanks(), 0u);
}

TEST_F(BankFormat, AMediaInTwoBanksIsServedByTheFirstUntilItGoes) {
    bankgen::BankDescription first = bankgen::MakeSampleBank("First", 900);
    bankgen::BankDescription second = bankgen::MakeSampleBank("Second", 900);
    second.media[0].bytes = bankgen::MakeToneWave(110.0f, 100);  // same id, other bytes
    ASSERT_EQ(LoadFile("First", bankgen::WriteBank(first)), AU_Success);
    ASSERT_EQ(LoadFile("Second", bankgen::WriteBank(second)), AU_Success);
    uint32_t references = 0;
    uint32_t sources = 0;
    bool prepared = true;
    ASSERT_TRUE(g_pBankMgr->GetMediaInfo(900, references, sources, prepared));
    EXPECT_EQ(references, 2u);
    EXPECT_EQ(sources, 2u);
    EXPECT_FALSE(prepared);

    uint32_t size = 0;
    CAuBankRecord* from = nullptr;
    ASSERT_NE(g_pBankMgr->GetMedia(900, size, from), nullptr);
    EXPECT_EQ(from->bankId, first.bankId);
    EXPECT_EQ(size, first.media[0].bytes.size());
    // A sound still reads from the first bank while it unloads: its payload
    // stays until the sound lets it go, but new readers go to the second.
    // The unload reports when the bank is gone.
    Outcome unloaded;
    AuBankRequest unload;
    unload.kind = AuBankRequest_Unload;
    unload.bankId = first.bankId;
    Queue(unload, unloaded);
    Barrier();
    EXPECT_FALSE(unloaded.done.WaitFor(0));
    CAuBankRecord* next = nullptr;
    ASSERT_NE(g_pBankMgr->GetMedia(900, size, next), nullptr);
    EXPECT_EQ(next->bankId, second.bankId);
    EXPECT_EQ(size, second.media[0].bytes.size());
    g_pBankMgr->ReleaseMedia(900);
    g_pBankMgr->ReleaseBankUser(next);
    g_pBankMgr->ReleaseMedia(900);
    g_pBankMgr->ReleaseBankUser(from);
    ASSERT_TRUE(unloaded.done.WaitFor(20000));
    EXPECT_EQ(unloaded.result, AU_Success);
    ASSERT_TRUE(g_pBankMgr->GetMediaInfo(900, references, sources, prepared));
    EXPECT_EQ(references, 1u);
    EXPECT_EQ(sources, 1u);
    EXPECT_EQ(Unload(second.bankId), AU_Success);
    EXPECT_EQ(g_pBankMgr->NumMediaEntries(), 0u);
}

TEST_F(BankFormat, AnItemOfTwoBanksIsOneObjectHeldByBoth) {
    CAuBankMgr::SetItemReader(AuBankItem_Sound, &SoundReader());
    const AuUniqueID shared = AU::SoundEngine::GetIDFromString("Strum");
    auto bankWith = [&](const char* name, uint8_t marker) {
        bankgen::BankDescription bank;
        bank.bankId = bankgen::BankIdFromName(name);
        bank.items.push_back(bankgen::Item{AuBankItem_Sound, shared, {marker}});
        return bankgen::WriteBank(bank);
    };
    ASSERT_EQ(LoadFile("One", bankWith("One", 0)), AU_Success);
    ASSERT_EQ(LoadFile("Two", bankWith("Two", kReadAgainBody)), AU_Success);
    CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, shared);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->RefCount(), 3u);  // each bank's, and ours
    EXPECT_EQ(static_cast<TestItem*>(object)->reads, 1u);
    EXPECT_EQ(static_cast<TestItem*>(object)->rereads, 1u);
    object->Release();
    EXPECT_EQ(Unload(bankgen::BankIdFromName("One")), AU_Success);
    EXPECT_EQ(g_pIndex->Count(AuIdxAudioNode), 1u);
    EXPECT_EQ(Unload(bankgen::BankIdFromName("Two")), AU_Success);
    EXPECT_EQ(g_pIndex->Count(AuIdxAudioNode), 0u);

    // An item that fails its read ends the load; what the bank made goes.
    bankgen::BankDescription failing;
    failing.bankId = bankgen::BankIdFromName("Failing");
    failing.items.push_back(bankgen::Item{AuBankItem_Sound, 1, {}});
    failing.items.push_back(bankgen::Item{AuBankItem_Sound, 2, {kFailingBody}});
    EXPECT_EQ(LoadFile("Failing", bankgen::WriteBank(failing)), AU_Fail);
    ExpectNothingLeft();
}

TEST_F(BankFormat, ALoadedBankAnswers69AndOneUnloadRemovesIt) {
    const std::vector<uint8_t> bytes = bankgen::WriteBank(bankgen::MakeSampleBank("Twice"));
    const AuBankID id = bankgen::BankIdFromName("Twice");
    ASSERT_EQ(LoadFile("Twice", bytes), AU_Success);
    EXPECT_EQ(LoadFile("Twice", bytes), AU_BankAlreadyLoaded);
    EXPECT_EQ(Unload(id), AU_Success);
    EXPECT_FALSE(g_pBankMgr->IsBankKnown(id));
    EXPECT_EQ(Unload(id), AU_Success);  // unknown: success all the same
    ExpectNothingLeft();
}

TEST_F(BankFormat, PreparedBanksCopyTheirMediaAndKeepTheirRecord) {
    const bankgen::BankDescription description = bankgen::MakeSampleBank("Prepared", 300);
    folder.Write("Prepared.bnk", bankgen::WriteBank(description));
    const AuBankID id = description.bankId;
    ASSERT_TRUE(g_pBankMgr->SetBankFileName(id, "Prepared"));

    ASSERT_EQ(PrepareBank(id, true, AuBankContent_All), AU_Success);
    EXPECT_TRUE(g_pBankMgr->IsBankKnown(id));
    EXPECT_FALSE(g_pBankMgr->IsBankLoaded(id));
    uint32_t references = 0;
    uint32_t sources = 0;
    bool prepared = false;
    ASSERT_TRUE(g_pBankMgr->GetMediaInfo(301, references, sources, prepared));
    EXPECT_TRUE(prepared);
    EXPECT_EQ(sources, 0u);
    uint32_t size = 0;
    CAuBankRecord* from = nullptr;
    const uint8_t* copy = g_pBankMgr->GetMedia(301, size, from);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(from, nullptr);  // a prepared copy belongs to no bank
    EXPECT_EQ(std::memcmp(copy, description.media[1].bytes.data(), size), 0);
    g_pBankMgr->ReleaseMedia(301);

    // Unloading a bank that is only prepared leaves its preparation alone.
    EXPECT_EQ(Unload(id), AU_Success);
    EXPECT_TRUE(g_pBankMgr->IsBankKnown(id));
    // Loading it on top makes it loaded too; the unload takes only that.
    ASSERT_EQ(LoadFile("Prepared", bankgen::WriteBank(description)), AU_Success);
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(id));
    EXPECT_EQ(Unload(id), AU_Success);
    EXPECT_TRUE(g_pBankMgr->IsBankKnown(id));
    EXPECT_FALSE(g_pBankMgr->IsBankLoaded(id));
    EXPECT_EQ(PrepareBank(id, false, AuBankContent_All), AU_Success);
    ExpectNothingLeft();

    // Structure only, twice: two unprepares free the record.
    ASSERT_EQ(PrepareBank(id, true, AuBankContent_StructureOnly), AU_Success);
    ASSERT_EQ(PrepareBank(id, true, AuBankContent_StructureOnly), AU_Success);
    EXPECT_EQ(g_pBankMgr->NumMediaEntries(), 0u);
    EXPECT_EQ(PrepareBank(id, false, AuBankContent_StructureOnly), AU_Success);
    EXPECT_TRUE(g_pBankMgr->IsBankKnown(id));
    EXPECT_EQ(PrepareBank(id, false, AuBankContent_StructureOnly), AU_Success);
    ExpectNothingLeft();
}

}  // namespace
