// The contexts plug-ins are handed: their answers about the voice or bus, and
// the effect contexts' media cache over a bank loaded by the bank manager.
#include <gtest/gtest.h>

#include <cstring>

#include "BankTestSupport.h"
#include "TestPlugins.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/PluginHosts.h"
#include "audio/engine/objects/Sound.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

using fv_bank_test::BankManagerTest;

// Effect ids and media ids are separate: an effect lists its media by index, and a context asks
// for them by that index.
constexpr AuUniqueID kReverbId = 0x500;
constexpr AuUniqueID kEnvironmentId = 0x600;
constexpr AuUniqueID kImpulseA = 900;
constexpr AuUniqueID kImpulseB = 901;

// The bank holds two media and two effects, one of them an environment effect. The sound carries
// the reverb in slot 2 and serves both as the voice's node and as the node of the bus contexts.
class PluginHosts : public BankManagerTest {
protected:
    void SetUp() override {
        BankManagerTest::SetUp();
        // The readers are installed before LoadFile because the bank contains an environment item.
        CAuEnvironmentsMgr::InstallBankReaders();
        bankgen::BankDescription bank;
        bank.bankId = bankgen::BankIdFromName("Impulses");
        // The media differ in size, 8 bytes against 3, so a fetched size is enough to tell which
        // one was returned.
        bank.media = {{kImpulseA, {1, 2, 3, 4, 5, 6, 7, 8}}, {kImpulseB, {9, 9, 9}}};
        bankgen::EffectDescription reverb;
        reverb.id = kReverbId;
        reverb.pluginKey = fv_test_plugins::kGainKey;
        // Index 0 means A for the reverb but B for the environment, which shows whose media list a
        // context has read.
        reverb.media = {{0, kImpulseA}, {1, kImpulseB}};
        bankgen::EffectDescription environment;
        environment.id = kEnvironmentId;
        environment.pluginKey = fv_test_plugins::kGainKey;
        environment.media = {{0, kImpulseB}};
        bank.items = {bankgen::EffectItem(reverb), bankgen::EffectItem(environment, true)};
        ASSERT_EQ(LoadFile("Impulses", bankgen::WriteBank(bank)), AU_Success);
        bankId = bank.bankId;

        sound = CAuSound::Create(0x700);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->SetFx(2, kReverbId, false), AU_Success);
        AuInstanceCreateInfo info;
        info.node = sound;
        info.playingID = 77;
        instance = AuNew<CAuPlaybackInstance>(g_DefaultPoolId, info);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        // The instance goes first because it was created on the sound, and both go before the base
        // class takes the engine parts down.
        AuDelete(g_DefaultPoolId, instance);
        // A failed assertion in SetUp can end it before the sound is made, and TearDown still
        // runs.
        if (sound != nullptr) sound->Release();
        BankManagerTest::TearDown();
    }

    // ASSERT macros need a function returning void, so an unknown media id is reported with
    // EXPECT. Tests compare the count with an earlier one instead of relying on its absolute
    // value.
    static uint32_t References(AuUniqueID mediaId) {
        uint32_t references = 0;
        uint32_t sources = 0;
        bool prepared = false;
        EXPECT_TRUE(g_pBankMgr->GetMediaInfo(mediaId, references, sources, prepared));
        return references;
    }

    AuBankID bankId = 0;
    CAuSound* sound = nullptr;
    CAuPlaybackInstance* instance = nullptr;
};

TEST_F(PluginHosts, ContextsAnswerForTheirVoiceOrBus) {
    CAuSourceHost source(instance);
    CAuSourceHost bare(nullptr);
    CAuVoiceEffectHost voice(instance, 2);
    CAuBusEffectHost plainBus(nullptr, 1, sound, 0);
    // A non-zero effect id makes the context take its effect directly, without a node;
    // HoldsEffectId reports this.
    CAuBusEffectHost environmentBus(nullptr, 0, nullptr, kEnvironmentId);

    EXPECT_EQ(source.QueryPlayingId(), 77u);
    EXPECT_EQ(bare.QueryPlayingId(), 0u);
    EXPECT_EQ(source.QueryLoopCount(), instance->LoopCount());
    EXPECT_EQ(source.QueryMaxFrames(), 256u);
    EXPECT_EQ(source.QueryStreamManager(), AU::IAuStreamMgr::m_pStreamMgr);
    EXPECT_NE(source.QueryStreamManager(), nullptr);

    struct Row {
        const char* name;
        // A reference to the base class lets one loop put the same questions to the voice and bus
        // contexts.
        CAuEffectHostBase& host;
        bool holdsEffectId;
        AuPlayingID playingId;
    };
    for (const Row& row : {Row{"voice", voice, false, 77}, Row{"bus", plainBus, false, 0},
                           Row{"environment", environmentBus, true, 0}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.host.HoldsEffectId(), row.holdsEffectId);
        EXPECT_EQ(row.host.QueryPlayingId(), row.playingId);
        EXPECT_EQ(row.host.QueryMaxFrames(), 256u);
        EXPECT_EQ(row.host.QueryStreamManager(), AU::IAuStreamMgr::m_pStreamMgr);
        EXPECT_EQ(row.host.PostRequest(1, 2), AU_Fail);
        EXPECT_EQ(row.host.QueryReserved(), 0u);
    }
}

TEST_F(PluginHosts, AVoiceEffectFetchesEachMediaOnceAndGivesItBackOnce) {
    const uint32_t before = References(kImpulseA);
    CAuBankRecord* bank = nullptr;
    {
        // The context is created in the pool so that the test can destroy it at a chosen point and
        // count the references afterwards.
        auto* host = AuNew<CAuVoiceEffectHost>(g_DefaultPoolId, instance, 2);
        ASSERT_NE(host, nullptr);
        const uint8_t* first = nullptr;
        const uint8_t* second = nullptr;
        uint32_t firstSize = 0;
        uint32_t secondSize = 0;
        host->FetchPluginMedia(0, first, firstSize);
        host->FetchPluginMedia(0, second, secondSize);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second, first);
        ASSERT_EQ(firstSize, 8u);
        EXPECT_EQ(secondSize, 8u);
        EXPECT_EQ(first[7], 8);
        // Two fetches of index 0 add one reference, not two: the second is answered from the
        // context's cache.
        EXPECT_EQ(References(kImpulseA), before + 1);

        // An index the effect keeps no media for gives nothing and keeps nothing.
        const uint8_t* none = first;
        uint32_t noneSize = 5;
        host->FetchPluginMedia(4, none, noneSize);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(noneSize, 0u);
        EXPECT_EQ(host->NumCachedMedia(), 1u);

        uint32_t size = 0;
        // This direct fetch is only a way to learn the bank record. It takes a media reference and
        // a bank user of its own, and both must be returned before the counts are compared.
        EXPECT_NE(g_pBankMgr->GetMedia(kImpulseA, size, bank), nullptr);
        EXPECT_TRUE(host->HoldsBank(bank));
        EXPECT_FALSE(host->HoldsBank(nullptr));
        g_pBankMgr->ReleaseMedia(kImpulseA);
        g_pBankMgr->ReleaseBankUser(bank);
        AuDelete(g_DefaultPoolId, host);
    }
    EXPECT_EQ(References(kImpulseA), before);
    // The bank outlives the context: the context's bank user is gone.
    EXPECT_EQ(Unload(bankId), AU_Success);
    EXPECT_FALSE(g_pBankMgr->IsBankLoaded(bankId));
    EXPECT_EQ(g_pBankMgr->NumBanks(), 0u);
}

TEST_F(PluginHosts, ABusEffectReadsMediaFromItsNodeOrFromItsEffect) {
    // The bus node's own slot 2 holds the reverb; the environment keeps B at 0.
    const uint32_t before = References(kImpulseB);
    CAuBusEffectHost plainBus(nullptr, 2, sound, 0);
    // The sound is passed here too, but the effect id decides: index 0 gives the 3 bytes of B,
    // where the reverb would give the 8 of A.
    CAuBusEffectHost environmentBus(nullptr, 0, sound, kEnvironmentId);
    CAuBusEffectHost emptySlot(nullptr, 3, sound, 0);
    struct Row {
        const char* name;
        CAuBusEffectHost& host;
        uint32_t index;
        uint32_t size;  // 0: no media
    };
    for (const Row& row :
         {Row{"node slot", plainBus, 1, 3}, Row{"node slot", plainBus, 0, 8},
          Row{"environment", environmentBus, 0, 3}, Row{"environment", environmentBus, 1, 0},
          Row{"empty slot", emptySlot, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << row.name << " index " << row.index);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        row.host.FetchPluginMedia(row.index, data, size);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(data != nullptr, row.size != 0);
    }
    // Each context holds the media it fetched.
    EXPECT_EQ(References(kImpulseB), before + 2);
}

}  // namespace
