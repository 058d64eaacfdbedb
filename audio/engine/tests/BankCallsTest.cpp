// The game's bank calls on a running engine: waiting and callback forms,
// images, cookies, unique loads, event and game-sync preparation, clearing,
// and the calls that would wait for themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "BankTestSupport.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/MalformedBanks.h"

namespace {

using namespace fv_bank_test;

// An event of a test bank: its body after the id is a count and pairs of
// (bank id, target node id), its play actions.
class TestEvent : public CAuIndexedObject, public IAuPreparableEvent {
public:
    // The id is only passed on to the base; the actions stay empty until the reader's second
    // function fills them from the body.
    explicit TestEvent(AuUniqueID id) : CAuIndexedObject(id, AuIdxEvent) {}
    // Handed out by reference, so the caller keeps its count of preparations in the event itself.
    uint32_t& PreparedCount() override { return prepared; }
    // Bank ids and node ids lie flat in one vector, two entries an action: four entries are two
    // actions.
    uint32_t NumPlayActions() const override { return static_cast<uint32_t>(actions.size() / 2); }
    // The index must be below NumPlayActions(), as nothing here checks it. Index 1 reads entry 2
    // as the bank and entry 3 as the node.
    void GetPlayAction(uint32_t index, AuBankID& bankId, AuUniqueID& node) const override {
        bankId = actions[2 * index];
        node = actions[2 * index + 1];
    }
    uint32_t prepared = 0;
    std::vector<uint32_t> actions;
};

// The reader is a static because SetUp hands out its address; it has to outlive each fixture that
// registers it.
const AuBankItemReader& EventReader() {
    static const AuBankItemReader reader{
        AuIdxEvent,
        [](AuUniqueID id) -> CAuIndexedObject* {
            auto* event = AuNew<TestEvent>(g_DefaultPoolId, id);
            g_pIndex->Insert(event);
            event->AddRef();
            return event;
        },
        [](CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool) {
            auto* event = static_cast<TestEvent*>(object);
            uint32_t count = 0;
            // The id and the count take four bytes each, so a shorter body has no count to read.
            if (size < 8) return AU_BankReadShort;
            // The body starts with the event's id, which the create function already got, so the
            // count is read from offset 4. Copying it avoids assuming that the body is aligned.
            std::memcpy(&count, body + 4, 4);
            if (size < 8 + 8 * count) return AU_BankReadShort;
            event->actions.resize(2 * count);
            // With no actions the vector's data pointer may be null, which memcpy must not be
            // given even for zero bytes.
            if (count != 0) std::memcpy(event->actions.data(), body + 8, 8 * count);
            return AU_Success;
        },
        nullptr, true};
    return reader;
}

// Builds what follows the id, in the layout EventReader expects. One action gives 4 + 8 = 12
// bytes; with the four bytes of the id the reader sees 16, just the 8 + 8 * 1 it asks for.
std::vector<uint8_t> EventBody(const std::vector<std::pair<AuBankID, AuUniqueID>>& actions) {
    bankgen::BankBytes body;
    body.U32(static_cast<uint32_t>(actions.size()));
    for (const auto& [bank, node] : actions) {
        body.U32(bank);
        body.U32(node);
    }
    return body.Take();
}

// Nodes prepare the media the test gave them.
constexpr AuUniqueID kBadNode = 0xBAD;
// Maps a node to the media it needs. kBadNode is never entered, so preparing it fails.
std::map<AuUniqueID, AuMediaLocation> g_nodeMedia;

// A node missing from the map answers AU_Fail, and that is the result the test of the broken event
// expects back from PrepareEvent.
AURESULT PrepareTestNode(AuUniqueID node) {
    auto found = g_nodeMedia.find(node);
    if (found == g_nodeMedia.end()) return AU_Fail;
    return g_pBankMgr->PrepareMedia(found->second);
}

// Mirrors PrepareTestNode, but the media id alone is enough to give a preparation back. A node
// that is not in the map was never prepared here and is passed over.
void UnprepareTestNode(AuUniqueID node) {
    auto found = g_nodeMedia.find(node);
    if (found != g_nodeMedia.end()) g_pBankMgr->UnprepareMedia(found->second.mediaId);
}

// A log of the accepted calls in their order, with true for prepare and false for unprepare. It
// has no lock: the test uses the waiting form and reads the log only after the call has returned.
std::vector<std::pair<AuUniqueID, bool>> g_gameSyncs;

// Refuses kBadNode before logging, so the log holds only values that were really taken.
AURESULT PrepareTestGameSync(AuGroupType, AuUniqueID, AuUniqueID value, bool prepare) {
    if (value == kBadNode) return AU_IDNotFound;
    g_gameSyncs.emplace_back(value, prepare);
    return AU_Success;
}

// Atomic because the bank thread's callbacks raise it while the test runs on its own thread.
std::atomic<uint32_t> g_calls{0};
void CountCall(AuBankID, AURESULT, AuMemPoolId, void*) {
    ++g_calls;
}

class BankCalls : public testing::Test {
protected:
    void SetUp() override {
        // Memory comes first, then streams, then the engine; TearDown ends them in the reverse
        // order.
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        AuStreamMgrSettings streams;
        // Kept in a member because basePath only points into the string; a temporary would be gone
        // before Create reads it.
        base = folder.Windows();
        streams.basePath = base.c_str();
        streams.idFileExtension = ".bnk";
        ASSERT_NE(CAuStreamMgr::Create(streams), nullptr);
        AuPlatformInitSettings platform;
        platform.forceDirectSound = true;  // the silent sink
        ASSERT_EQ(AU::SoundEngine::Init(nullptr, &platform), AU_Success);
        CAuBankMgr::SetItemReader(AuBankItem_Sound, &SoundReader());
        CAuBankMgr::SetItemReader(AuBankItem_Event, &EventReader());
        // The sample bank's music item is opaque: skipped, as without music.
        CAuBankMgr::SetItemReader(AuBankItem_MusicSwitch, nullptr);
        CAuBankMgr::SetNodePreparation(PrepareTestNode, UnprepareTestNode);
        // These are globals, so whatever an earlier test put there would still be present.
        g_nodeMedia.clear();
        g_gameSyncs.clear();
        g_calls = 0;
    }
    void TearDown() override {
        AU::SoundEngine::Term();
        AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        AU::MemoryMgr::Term();
        // The readers are static settings that outlast the engine. Clearing every type also covers
        // those a test set for itself, and it comes after Term so that no load is still using
        // them.
        for (uint8_t type = 0; type < AuBankItem_NumTypes; ++type)
            CAuBankMgr::SetItemReader(type, nullptr);
        CAuBankMgr::SetNodePreparation(nullptr, nullptr);
        CAuBankMgr::SetGameSyncPreparation(nullptr);
    }

    // Writes the bank and returns its bytes.
    std::vector<uint8_t> Write(const std::string& name, const bankgen::BankDescription& bank) {
        std::vector<uint8_t> bytes = bankgen::WriteBank(bank);
        folder.Write(name + ".bnk", bytes);
        return bytes;
    }

    // While the guard lives the bank thread stands still, blocked on the
    // engine's global lock by the items of a bank it is loading.
    class Stall {
    public:
        // The order matters: the file is written first, then the lock is taken, and only then is
        // the load queued. Were the load queued before the lock was held, the bank thread could
        // get through it and go on to the requests the test wants to keep waiting.
        explicit Stall(BankCalls& test) {
            bankgen::BankDescription stall;
            stall.bankId = bankgen::BankIdFromName("Stall");
            stall.items.push_back(bankgen::Item{AuBankItem_Sound, 77, {}});
            test.Write("Stall", stall);
            m_global.Lock();
            AuBankID id = 0;
            // This has to be the callback form. A waiting load would block this thread while it
            // holds the very lock the bank thread needs, and neither would go on.
            EXPECT_EQ(AU::SoundEngine::LoadBank("Stall.bnk", CountStall, nullptr, -1, id),
                      AU_Success);
        }
        ~Stall() { Release(); }
        // May be called early and again by the destructor: m_held makes sure the lock is given
        // back once. It must run on the thread that built the guard, which owns the lock.
        void Release() {
            if (m_held) m_global.Unlock();
            m_held = false;
        }

    private:
        // Deliberately leaves g_calls alone, so tests that expect no counted callbacks are not
        // disturbed by the stalling bank.
        static void CountStall(AuBankID, AURESULT, AuMemPoolId, void*) {}
        tov::CriticalSection& m_global = AuGlobalLock();
        bool m_held = true;
    };

    fv_test::TempFolder folder;
    std::string base;
};

TEST_F(BankCalls, BankIdsComeFromTheFileNameCutAtItsFirstDot) {
    const AuBankID id = AU::SoundEngine::GetIDFromString("Guitars");
    EXPECT_EQ(AU::SoundEngine::GetBankIDFromFileName("Guitars.bnk"), id);
    EXPECT_EQ(AU::SoundEngine::GetBankIDFromFileName("Guitars"), id);
    // Upper case and a second dot change nothing: the name is cut to GUITARS, which gives the same
    // id as Guitars.
    EXPECT_EQ(AU::SoundEngine::GetBankIDFromFileName("GUITARS.old.bnk"), id);
    EXPECT_EQ(AU::SoundEngine::GetBankIDFromFileName(L"Guitars.bnk"), id);
    // The cast chooses between the narrow and the wide overload, which a bare nullptr would leave
    // ambiguous.
    EXPECT_EQ(AU::SoundEngine::GetBankIDFromFileName(static_cast<const char*>(nullptr)), 0u);
    // The name is remembered for the bank's file.
    char name[64];
    ASSERT_TRUE(g_pBankMgr->GetBankFileName(id, name, sizeof(name)));
    EXPECT_STREQ(name, "Guitars.bnk");
}

TEST_F(BankCalls, WaitingAndCallbackFormsLoadAndUnload) {
    const bankgen::BankDescription bank = bankgen::MakeSampleBank("Crowd");
    Write("Crowd", bank);
    AuBankID id = 0;
    ASSERT_EQ(AU::SoundEngine::LoadBank("Crowd.bnk", AU_INVALID_POOL_ID, id), AU_Success);
    EXPECT_EQ(id, bank.bankId);
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(id));
    EXPECT_EQ(AU::SoundEngine::LoadBank("Crowd.bnk", AU_INVALID_POOL_ID, id), AU_BankAlreadyLoaded);
    // Starts at a value other than AU_INVALID_POOL_ID, so the check below shows that the unload
    // wrote it.
    AuMemPoolId pool = 5;
    // The unload goes through the audio thread, which lets the bank go.
    ASSERT_EQ(AU::SoundEngine::UnloadBank("Crowd", &pool), AU_Success);
    EXPECT_EQ(pool, AU_INVALID_POOL_ID);
    EXPECT_FALSE(g_pBankMgr->IsBankKnown(id));

    // By id (its file named by the id) with a callback, into a pool of the game's.
    folder.Write(std::to_string(id) + ".bnk", bankgen::WriteBank(bank));
    const AuMemPoolId gamePool =
        AU::MemoryMgr::CreatePool(nullptr, 0x10000, 64, AU::MemoryMgr::AuMemAttrAllocated);
    Outcome loaded;
    // The request keeps a pointer to the outcome, so the outcome must stay alive until its event
    // is set; its fields are read only after the wait.
    ASSERT_EQ(AU::SoundEngine::LoadBank(id, RecordOutcome, &loaded, gamePool), AU_Success);
    ASSERT_TRUE(loaded.done.WaitFor(20000));
    EXPECT_EQ(loaded.result, AU_Success);
    EXPECT_EQ(loaded.bankId, id);
    EXPECT_EQ(loaded.poolId, gamePool);
    Outcome unloaded;
    ASSERT_EQ(AU::SoundEngine::UnloadBank(id, RecordOutcome, &unloaded), AU_Success);
    ASSERT_TRUE(unloaded.done.WaitFor(20000));
    EXPECT_EQ(unloaded.result, AU_Success);
    EXPECT_EQ(unloaded.poolId, gamePool);

    // A missing file and a damaged one answer their errors; the engine goes on.
    EXPECT_NE(AU::SoundEngine::LoadBank("Nowhere.bnk", AU_INVALID_POOL_ID, id), AU_Success);
    for (const bankgen::BankVariant& variant : bankgen::MakeMalformedBanks()) {
        // If this variant were no longer generated, Old.bnk would not exist and the version check
        // below would fail.
        if (variant.name == "version-55") folder.Write("Old.bnk", variant.bytes);
    }
    EXPECT_EQ(AU::SoundEngine::LoadBank("Old.bnk", AU_INVALID_POOL_ID, id), AU_WrongBankVersion);
    EXPECT_EQ(g_pBankMgr->NumBanks(), 0u);
}

TEST_F(BankCalls, ImagesMustBeAlignedWholeBanks) {
    bankgen::BankDescription bare;
    bare.bankId = 0x12345678;
    const std::vector<uint8_t> bytes = bankgen::WriteBank(bare);
    ASSERT_EQ(bytes.size(), 24u);
    AlignedImage image(bytes);
    // With 16 bytes to spare, 24 bytes read from offset 1 still end inside the buffer, at byte 25,
    // so the misaligned start is the only thing wrong with that call.
    std::vector<uint8_t> shifted(bytes.size() + 16);
    AlignedImage room(shifted);
    AuBankID id = 0;
    EXPECT_EQ(AU::SoundEngine::LoadBank(static_cast<const void*>(nullptr), 24, id),
              AU_InvalidParameter);
    EXPECT_EQ(AU::SoundEngine::LoadBank(room.Data() + 1, 24, id), AU_InvalidParameter);
    EXPECT_EQ(AU::SoundEngine::LoadBank(image.Data(), 23, id), AU_InvalidParameter);
    // The three bad calls were turned down on the calling thread, before anything reached the
    // queue.
    EXPECT_EQ(g_pBankMgr->NumQueuedRequests(), 0u);
    ASSERT_EQ(AU::SoundEngine::LoadBank(image.Data(), image.Size(), id), AU_Success);
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(id));
    EXPECT_EQ(AU::SoundEngine::UnloadBank(id, nullptr), AU_Success);
}

TEST_F(BankCalls, ACancelledCookieSilencesOnlyTheCallbacksAlreadyQueued) {
    for (const char* name : {"Cheer", "Boo", "Encore"}) Write(name, bankgen::MakeSampleBank(name));
    Outcome cookie;  // the third request reports here; the first two count
    AuBankID id = 0;
    {
        // Without the stall the bank thread might finish Cheer and count its callback before the
        // cancel arrives.
        Stall stall(*this);
        ASSERT_EQ(AU::SoundEngine::LoadBank("Cheer.bnk", CountCall, &cookie, -1, id), AU_Success);
        ASSERT_EQ(AU::SoundEngine::LoadBank("Boo.bnk", CountCall, &cookie, -1, id), AU_Success);
        AU::SoundEngine::CancelBankCallbackCookie(&cookie);
        ASSERT_EQ(AU::SoundEngine::LoadBank("Encore.bnk", RecordOutcome, &cookie, -1, id),
                  AU_Success);
        // A cookie nobody queued with is cancelled without effect.
        int stranger = 0;
        AU::SoundEngine::CancelBankCallbackCookie(&stranger);
    }
    // Encore was queued last, so its callback also tells that the two silenced loads are over and
    // the checks below are not too early.
    ASSERT_TRUE(cookie.done.WaitFor(20000));
    EXPECT_EQ(cookie.result, AU_Success);
    EXPECT_EQ(cookie.bankId, bankgen::BankIdFromName("Encore"));
    EXPECT_EQ(g_calls, 0u);
    // The silenced requests still ran.
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(bankgen::BankIdFromName("Cheer")));
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(bankgen::BankIdFromName("Boo")));
}

TEST_F(BankCalls, AUniqueLoadDropsTheQueuedLoadsOfItsBank) {
    Write("Solo", bankgen::MakeSampleBank("Solo"));
    AuBankID id = 0;
    Outcome unique;
    {
        Stall stall(*this);
        // The id is filled in when the call returns, although the bank has not been read yet; the
        // unload that follows already uses it.
        ASSERT_EQ(AU::SoundEngine::LoadBank("Solo.bnk", CountCall, nullptr, -1, id), AU_Success);
        ASSERT_EQ(AU::SoundEngine::UnloadBank(id, CountCall, nullptr), AU_Success);
        ASSERT_EQ(AU::SoundEngine::LoadBank("Solo.bnk", CountCall, nullptr, -1, id), AU_Success);
        ASSERT_EQ(AU::SoundEngine::LoadBankUnique("Solo.bnk", RecordOutcome, &unique, -1, id),
                  AU_Success);
    }
    ASSERT_TRUE(unique.done.WaitFor(20000));
    EXPECT_EQ(unique.result, AU_Success);
    // None of the three dropped requests reports: their callbacks are left out, not called with an
    // error.
    EXPECT_EQ(g_calls, 0u);
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(id));
    EXPECT_EQ(AU::SoundEngine::UnloadBank(id, nullptr), AU_Success);
}

TEST_F(BankCalls, WaitingCallsRefuseWhereTheyWouldWaitForThemselves) {
    Write("Inner", bankgen::MakeSampleBank("Inner"));
    struct Nested {
        AuEvent done{false};
        // Starts as a result the test does not expect, so AU_Fail can only come from the nested
        // call.
        AURESULT inner = AU_NotImplemented;
    } nested;
    AuBankID id = 0;
    auto fromCallback = [](AuBankID, AURESULT, AuMemPoolId, void* cookie) {
        auto* state = static_cast<Nested*>(cookie);
        AuBankID ignored = 0;
        // The callback runs on the bank thread, which would have to carry out this load itself.
        // The result is stored before the event is set, so the test never reads it too soon.
        state->inner = AU::SoundEngine::LoadBank("Inner.bnk", AU_INVALID_POOL_ID, ignored);
        state->done.Set();
    };
    ASSERT_EQ(AU::SoundEngine::LoadBank("Inner.bnk", fromCallback, &nested, -1, id), AU_Success);
    ASSERT_TRUE(nested.done.WaitFor(20000));
    EXPECT_EQ(nested.inner, AU_Fail);

    // On the audio thread, from a global callback.
    static std::atomic<int> fromAudio{-1};
    fromAudio = -1;
    auto onAudioThread = [](bool last) {
        if (last || fromAudio != -1) return;
        // The bank need not exist: unloading an unknown one is otherwise a success, so AU_Fail
        // here comes from the thread the call is made on.
        fromAudio = AU::SoundEngine::UnloadBank(AuBankID{1}, nullptr);
    };
    ASSERT_EQ(AU::SoundEngine::RegisterGlobalCallback(onAudioThread), AU_Success);
    for (int i = 0; i < 5000 && fromAudio == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(AU::SoundEngine::UnregisterGlobalCallback(onAudioThread), AU_Success);
    EXPECT_EQ(fromAudio, AU_Fail);
    // The same waiting call succeeds from the test's own thread.
    EXPECT_EQ(AU::SoundEngine::UnloadBank(id, nullptr), AU_Success);
}

TEST_F(BankCalls, EventsPrepareTheirBanksAndMediaUntilTheLastUnprepare) {
    const bankgen::BankDescription media = bankgen::MakeSampleBank("Media", 701);
    const std::vector<uint8_t> mediaBytes = Write("Media", media);
    // This also stores the file name for the id. The preparation knows the bank only by its id,
    // and the file is not named by that number.
    const AuBankID mediaBank = AU::SoundEngine::GetBankIDFromFileName("Media.bnk");
    // Where media 701 sits in the bank's file.
    const auto at = std::search(mediaBytes.begin(), mediaBytes.end(), media.media[0].bytes.begin(),
                                media.media[0].bytes.end());
    ASSERT_NE(at, mediaBytes.end());
    const AuUniqueID node = AU::SoundEngine::GetIDFromString("Lead_Sound");
    // The media's place is given as an offset from the start of the file, since the bank itself is
    // never loaded.
    g_nodeMedia[node] = AuMediaLocation{701,
                                        mediaBank,
                                        static_cast<uint32_t>(at - mediaBytes.begin()),
                                        static_cast<uint32_t>(media.media[0].bytes.size()),
                                        0,
                                        0};

    bankgen::BankDescription events;
    events.bankId = bankgen::BankIdFromName("Events");
    const AuUniqueID play = AU::SoundEngine::GetIDFromString("Play_Lead");
    const AuUniqueID broken = AU::SoundEngine::GetIDFromString("Play_Broken");
    events.items.push_back(bankgen::Item{AuBankItem_Event, play, EventBody({{mediaBank, node}})});
    // The good action comes first on purpose: it leaves something prepared that must be undone
    // when kBadNode fails.
    events.items.push_back(bankgen::Item{AuBankItem_Event, broken,
                                         EventBody({{mediaBank, node}, {mediaBank, kBadNode}})});
    Write("Events", events);
    AuBankID id = 0;
    ASSERT_EQ(AU::SoundEngine::LoadBank("Events.bnk", AU_INVALID_POOL_ID, id), AU_Success);

    uint32_t references = 0;
    uint32_t sources = 0;
    bool prepared = false;
    const char* names[] = {"Play_Lead"};
    ASSERT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, names, 1), AU_Success);
    ASSERT_TRUE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(g_pBankMgr->IsBankKnown(mediaBank));
    EXPECT_FALSE(g_pBankMgr->IsBankLoaded(mediaBank));
    // The event is now prepared twice, once by name and once by id. The first unload brings it to
    // one and the media stays; the second brings it to zero and both media and bank go.
    ASSERT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, &play, 1), AU_Success);
    ASSERT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Unload, &play, 1), AU_Success);
    EXPECT_TRUE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    ASSERT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Unload, &play, 1), AU_Success);
    EXPECT_FALSE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    EXPECT_FALSE(g_pBankMgr->IsBankKnown(mediaBank));

    // A failing action undoes what the event's earlier actions prepared.
    EXPECT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, &broken, 1), AU_Fail);
    EXPECT_FALSE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    EXPECT_FALSE(g_pBankMgr->IsBankKnown(mediaBank));
    const AuUniqueID unknown = 4242;
    EXPECT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, &unknown, 1), AU_IDNotFound);
    EXPECT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, &play, 0), AU_InvalidParameter);

    // Several ids travel as the request's own copy: the caller's array may
    // change as soon as the call returns.
    AuUniqueID ids[3] = {play, play, play};
    Outcome three;
    {
        Stall stall(*this);
        ASSERT_EQ(AU::SoundEngine::PrepareEvent(Preparation_Load, ids, 3, RecordOutcome, &three),
                  AU_Success);
        // The bank thread is still blocked here. If the request read the caller's array it would
        // find 4242 and answer AU_IDNotFound instead of success.
        std::fill(std::begin(ids), std::end(ids), unknown);
    }
    ASSERT_TRUE(three.done.WaitFor(20000));
    EXPECT_EQ(three.result, AU_Success);
    EXPECT_TRUE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    // Clearing takes every preparation back, then every bank goes.
    ASSERT_EQ(AU::SoundEngine::ClearBanks(), AU_Success);
    EXPECT_FALSE(g_pBankMgr->GetMediaInfo(701, references, sources, prepared));
    EXPECT_EQ(g_pBankMgr->NumBanks(), 0u);
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 0u);
}

TEST_F(BankCalls, GameSyncsNeedSomethingToPrepareThemAndUndoAFailure) {
    const char* values[] = {"Calm", "Wild"};
    // The engine's state manager takes the values; without it nothing can.
    CAuBankMgr::SetGameSyncPreparation(nullptr);
    EXPECT_EQ(AU::SoundEngine::PrepareGameSyncs(Preparation_Load, AuGroupType_Switch, "Crowd_Mood",
                                                values, 2),
              AU_Fail);
    EXPECT_EQ(AU::SoundEngine::PrepareGameSyncs(Preparation_Load, AuGroupType_Switch, "Crowd_Mood",
                                                values, 0),
              AU_InvalidParameter);
    CAuBankMgr::SetGameSyncPreparation(PrepareTestGameSync);
    ASSERT_EQ(AU::SoundEngine::PrepareGameSyncs(Preparation_Load, AuGroupType_Switch, "Crowd_Mood",
                                                values, 2),
              AU_Success);
    EXPECT_EQ(g_gameSyncs.size(), 2u);
    // Emptied so that the last comparison sees only the calls of the failing request.
    g_gameSyncs.clear();
    // 7 is taken and logged as true, then kBadNode is refused without an entry, and 7 is taken
    // back and logged as false: two entries in all.
    const AuUniqueID mixed[] = {7, kBadNode};
    EXPECT_EQ(AU::SoundEngine::PrepareGameSyncs(Preparation_Load, AuGroupType_State, 3, mixed, 2),
              AU_IDNotFound);
    EXPECT_EQ(g_gameSyncs, (std::vector<std::pair<AuUniqueID, bool>>{{7, true}, {7, false}}));
}

}  // namespace
