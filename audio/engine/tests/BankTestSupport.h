// What the bank tests share: a bank manager over a temporary folder with the
// pools and the object index it needs, test objects for bank items, and
// banks made by the bank generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tools/bankgen/BankWriter.h"

namespace fv_bank_test {

// The object of a test item: counts its reads.
class TestItem : public CAuIndexedObject {
public:
    TestItem(AuUniqueID id, AuIndexTable table) : CAuIndexedObject(id, table) {}
    uint32_t reads = 0;
    uint32_t rereads = 0;
};

// A body whose fifth byte is this fails its read.
constexpr uint8_t kFailingBody = 0xEE;
// A body whose fifth byte is this is read again by a later bank.
constexpr uint8_t kReadAgainBody = 0xAA;

inline CAuIndexedObject* CreateTestItem(AuIndexTable table, AuUniqueID id) {
    auto* item = AuNew<TestItem>(g_DefaultPoolId, id, table);
    if (item == nullptr) return nullptr;
    g_pIndex->Insert(item);
    item->AddRef();
    return item;
}

inline AURESULT ReadTestItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                             bool existing) {
    auto* item = static_cast<TestItem*>(object);
    ++(existing ? item->rereads : item->reads);
    return size > 4 && body[4] == kFailingBody ? AU_Fail : AU_Success;
}

inline bool ReadTestItemAgain(CAuIndexedObject*, const uint8_t* body, uint32_t size) {
    return size > 4 && body[4] == kReadAgainBody;
}

inline const AuBankItemReader& SoundReader() {
    static const AuBankItemReader reader{
        AuIdxAudioNode, [](AuUniqueID id) { return CreateTestItem(AuIdxAudioNode, id); },
        ReadTestItem, ReadTestItemAgain, false};
    return reader;
}

// What a request's callback reported.
struct Outcome {
    AuEvent done{false};
    AuBankID bankId = 0;
    AURESULT result = AU_NotImplemented;
    AuMemPoolId poolId = -2;
};

inline void RecordOutcome(AuBankID bankId, AURESULT result, AuMemPoolId poolId, void* cookie) {
    auto* outcome = static_cast<Outcome*>(cookie);
    outcome->bankId = bankId;
    outcome->result = result;
    outcome->poolId = poolId;
    outcome->done.Set();
}

// A 16-byte aligned copy of a bank image, as the game hands one in.
class AlignedImage {
public:
    explicit AlignedImage(const std::vector<uint8_t>& bytes)
        : m_size(static_cast<uint32_t>(bytes.size())),
          m_data(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 16) & ~size_t{15}))) {
        if (!bytes.empty()) std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~AlignedImage() { std::free(m_data); }
    AlignedImage(const AlignedImage&) = delete;
    AlignedImage& operator=(const AlignedImage&) = delete;

    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }

private:
    uint32_t m_size;
    uint8_t* m_data;
};

// Generated banks loaded in place into a running engine: the engine reads
// each image where it lies, so they live as long as this. As a fixture's
// member it goes after TearDown has ended the engine.
class InPlaceBanks {
public:
    AURESULT Load(const bankgen::BankDescription& description, AuBankID* bankId = nullptr) {
        m_images.push_back(std::make_unique<AlignedImage>(bankgen::WriteBank(description)));
        const AlignedImage& image = *m_images.back();
        AuBankID id = 0;
        const AURESULT result = AU::SoundEngine::LoadBank(image.Data(), image.Size(), id);
        if (bankId != nullptr) *bankId = id;
        return result;
    }

private:
    std::vector<std::unique_ptr<AlignedImage>> m_images;
};

// The node `id` in the node table, or null. The bank that brought it keeps
// its reference, so the caller takes none.
template <class Node = CAuAudioNode>
Node* FindNode(AuUniqueID id) {
    tov::ScopedLock guard(AuGlobalLock());
    CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id);
    if (object == nullptr) return nullptr;
    object->Release();
    return static_cast<Node*>(object);
}
template <class Node = CAuAudioNode>
Node* FindNode(const std::string& name) {
    return FindNode<Node>(bankgen::BankIdFromName(name));
}

// The bank manager alone, on its thread, without the rest of the engine:
// unloads are let go on the bank thread.
class BankManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // An engine that ran before leaves its own readers installed.
        ForgetReadersAndLimits();
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x400000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        AuStreamMgrSettings streams;
        base = folder.Windows();
        streams.basePath = base.c_str();
        streams.idFileExtension = ".bnk";
        ASSERT_NE(CAuStreamMgr::Create(streams), nullptr);
        g_pBankMgr = AuNew<CAuBankMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pBankMgr->Init(AuInitSettings{}, AuThreadProperties{0, 0, 8192}), AU_Success);
        baselineUsed = UsedBytes();
        baselinePools = AU::MemoryMgr::GetNumPools();
    }
    void TearDown() override {
        g_pBankMgr->Term();
        AuDelete(g_DefaultPoolId, g_pBankMgr);
        g_pBankMgr = nullptr;
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
        ForgetReadersAndLimits();
    }

    // No item readers, definition handlers or hook, and the limits a bank
    // or a test set back to their defaults.
    static void ForgetReadersAndLimits() {
        for (uint8_t type = 0; type < AuBankItem_NumTypes; ++type)
            CAuBankMgr::SetItemReader(type, nullptr);
        CAuBankMgr::SetDefinitionHandlers(nullptr);
        AU::SoundEngine::SetBankItemHook(nullptr);
        AuResetGlobalLimits();
    }

    static uint32_t UsedBytes() {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
        return info.usedBytes;
    }

    // Queues the request and waits for its callback: the result reported.
    static AURESULT Run(AuBankRequest request, Outcome* outcome = nullptr) {
        Outcome local;
        Outcome& out = outcome != nullptr ? *outcome : local;
        request.callback = RecordOutcome;
        request.cookie = &out;
        if (g_pBankMgr->QueueRequest(request) != AU_Success) return AU_NotImplemented;
        if (!out.done.WaitFor(20000)) return AU_NotImplemented;
        return out.result;
    }

    // Queues the request with its callback reporting to `outcome`, and
    // returns at once.
    static void Queue(AuBankRequest request, Outcome& outcome) {
        request.callback = RecordOutcome;
        request.cookie = &outcome;
        ASSERT_EQ(g_pBankMgr->QueueRequest(request), AU_Success);
    }

    // Returns once the bank thread has run everything queued before.
    static void Barrier() {
        AuBankRequest request;
        request.kind = AuBankRequest_Unload;
        request.bankId = 0xBA771E5u;  // no bank has it
        ASSERT_EQ(Run(request), AU_Success);
    }

    // Writes the bank's file under its name and loads it by name.
    AURESULT LoadFile(const std::string& name, const std::vector<uint8_t>& bytes,
                      AuMemPoolId pool = AU_INVALID_POOL_ID, Outcome* outcome = nullptr) {
        folder.Write(name + ".bnk", bytes);
        const AuBankID id = bankgen::BankIdFromName(name);
        g_pBankMgr->SetBankFileName(id, name.c_str());
        AuBankRequest request;
        request.kind = AuBankRequest_Load;
        request.source = AuBankSource_ByName;
        request.bankId = id;
        request.poolId = pool;
        return Run(request, outcome);
    }

    static AURESULT LoadImage(const AlignedImage& image, AuBankID bankId) {
        AuBankRequest request;
        request.kind = AuBankRequest_Load;
        request.source = AuBankSource_Memory;
        request.bankId = bankId;
        request.image = image.Data();
        request.imageSize = image.Size();
        return Run(request);
    }

    static AURESULT Unload(AuBankID bankId) {
        AuBankRequest request;
        request.kind = AuBankRequest_Unload;
        request.bankId = bankId;
        return Run(request);
    }

    static AURESULT PrepareBank(AuBankID bankId, bool prepare, AuBankContent content) {
        AuBankRequest request;
        request.kind = prepare ? AuBankRequest_PrepareBank : AuBankRequest_UnprepareBank;
        request.bankId = bankId;
        request.content = content;
        return Run(request);
    }

    fv_test::TempFolder folder;
    std::string base;
    uint32_t baselineUsed = 0;
    uint32_t baselinePools = 0;
};

}  // namespace fv_bank_test
