// The master bus across banks: the first bus a bank brings after the master
// went (its bank unloaded, or the engine restarted) becomes the master, even
// while the output still mixes with the bus that went.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BankTestSupport.h"
#include "CapturedTone.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/objects/Bus.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

constexpr AuGameObjectID kMasterBusObject = 9;

// The first-sound bank under `name` whose master bus stands at `volumeDb`.
bankgen::BankDescription SineBank(const std::string& name, float volumeDb) {
    // Builds the usual bank with its master bus, then swaps that bus's item for one with the
    // wanted volume. The id stays the same, so whatever refers to the bus still finds it.
    bankgen::FirstSoundOptions options;
    options.name = name;
    options.masterBus = true;
    bankgen::BankDescription bank = bankgen::MakeFirstSoundBank(options);
    bankgen::BusDescription master;
    master.id = bankgen::BankIdFromName(bankgen::kFirstSoundMasterBus);
    master.params.volume = volumeDb;
    for (bankgen::Item& item : bank.items) {
        // Replaced in place, which keeps the order of the items in the bank.
        if (item.id == master.id) item = bankgen::BusItem(master, false);
    }
    return bank;
}

// A bank of one bus and nothing routed to it.
bankgen::BankDescription LoneBusBank(const std::string& name, const std::string& bus) {
    bankgen::BankDescription bank;
    bank.bankId = bankgen::BankIdFromName(name);
    bankgen::BusDescription description;
    description.id = bankgen::BankIdFromName(bus);
    bank.items.push_back(bankgen::BusItem(description, false));
    return bank;
}

// The reference taken is given back before returning, so the pointer is for comparison and keeps
// nothing alive. The lock covers both steps. Null means there is no master.
CAuAudioNode* MasterBus() {
    tov::ScopedLock guard(AuGlobalLock());
    CAuAudioNode* master = AuGetMasterBusAndAddRef();
    if (master != nullptr) master->Release();
    return master;
}

class MasterBusBank : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The quiet master at -12 dB is the starting point that SineLevel is later compared with.
        StartWithBank(SineBank("QuietMaster", -12.0f), kMasterBusObject);
    }
    // The level of the PCM sine over the buffers after its first.
    double SineLevel() {
        const fv_captured_tone::Tone tone = Capture(bankgen::kFirstSoundPcmEvent, 12);
        EXPECT_TRUE(tone.heard);
        // The expectation above has already failed the test; this value just avoids measuring a
        // tone that has no start.
        if (!tone.heard) return -200.0;
        // Skips one buffer after the start and measures the next eight, which fit in the twelve
        // captured when the tone starts early enough.
        return fv_captured_tone::RmsDb(tone.left, tone.start + AU_NUM_SAMPLES_PER_FRAME,
                                       8 * AU_NUM_SAMPLES_PER_FRAME);
    }
    void UnloadQuietMaster() {
        // Sounds are stopped and rendered out before the unload, so none is still playing from the
        // bank. A failed ASSERT leaves this helper alone, and the calling test goes on.
        AU::SoundEngine::StopAll();
        Render(4);
        ASSERT_TRUE(UnloadRendering(bankgen::BankIdFromName("QuietMaster"), 8));
        Render(4);
    }
    fv_bank_test::InPlaceBanks banks;
};

}  // namespace

TEST_F(MasterBusBank, ABankAfterTheMastersBankTakesItsOwnMaster) {
    // Taken before the unload, since this level belongs to the bank that is about to go.
    const double quiet = SineLevel();
    UnloadQuietMaster();
    EXPECT_EQ(MasterBus(), nullptr);

    ASSERT_EQ(banks.Load(SineBank("LoudMaster", 0.0f)), AU_Success);
    auto* master = fv_bank_test::FindNode<CAuBus>(bankgen::kFirstSoundMasterBus);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(MasterBus(), master);
    // The two banks differ by their master volume: 0 - (-12) = 12 dB, with half a decibel of
    // tolerance.
    EXPECT_NEAR(SineLevel() - quiet, 12.0, 0.5);
}

TEST_F(MasterBusBank, ABusOfAnotherIdBecomesTheMasterOnceTheMastersBankWent) {
    (void)SineLevel();
    UnloadQuietMaster();
    ASSERT_EQ(banks.Load(LoneBusBank("Lone", "Lone_Bus")), AU_Success);
    // A second bus arrives while "Lone_Bus" already holds the slot, and must not take it over.
    ASSERT_EQ(banks.Load(LoneBusBank("Other", "Other_Bus")), AU_Success);
    auto* lone = fv_bank_test::FindNode<CAuBus>("Lone_Bus");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(MasterBus(), lone);
    EXPECT_EQ(fv_bank_test::FindNode(bankgen::kFirstSoundMasterBus), nullptr);
}

TEST_F(MasterBusBank, TheFirstBusAfterARestartIsTheMaster) {
    (void)SineLevel();
    // The music engine goes first and the sound engine after it; Start then brings up a new run
    // with no master left over from the old one.
    AU::MusicEngine::Term();
    AU::SoundEngine::Term();
    ASSERT_EQ(Start(), AU_Success);
    ASSERT_EQ(banks.Load(LoneBusBank("Lone", "Lone_Bus")), AU_Success);
    auto* lone = fv_bank_test::FindNode<CAuBus>("Lone_Bus");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(MasterBus(), lone);
}

namespace {

// Starts the engine without a bank, so a test can create a bus before the first bank arrives.
class MasterBusStart : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
    }
    fv_bank_test::InPlaceBanks banks;
};

}  // namespace

TEST_F(MasterBusStart, TheFirstBankBusDisplacesAMasterFromBeforeTheBanks) {
    CAuBus* early = nullptr;
    {
        // The inner braces end this lock before MasterBus takes the same one itself.
        tov::ScopedLock guard(AuGlobalLock());
        early = CAuBus::Create(bankgen::BankIdFromName("Early_Bus"));
    }
    ASSERT_NE(early, nullptr);
    ASSERT_EQ(MasterBus(), early);
    ASSERT_EQ(banks.Load(LoneBusBank("Lone", "Lone_Bus")), AU_Success);
    // The early bus is still alive here, held by the test's own reference, so it lost the slot to
    // the bank's bus and was not merely destroyed.
    EXPECT_EQ(MasterBus(), fv_bank_test::FindNode<CAuBus>("Lone_Bus"));
    // Only the first bus since the start takes the slot.
    ASSERT_EQ(banks.Load(LoneBusBank("Other", "Other_Bus")), AU_Success);
    EXPECT_EQ(MasterBus(), fv_bank_test::FindNode<CAuBus>("Lone_Bus"));
    tov::ScopedLock guard(AuGlobalLock());
    // Gives back the reference from Create, under the global lock as when it was made.
    early->Release();
}
