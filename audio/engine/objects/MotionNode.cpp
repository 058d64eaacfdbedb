// Motion nodes: their sources, their plays and their bank items.
#include "audio/engine/objects/MotionNode.h"

#include <algorithm>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/PlaybackInstance.h"

// Keeps one playable source per motion device and turns a single play request into one instance
// for each device present. The bank reader at the end makes a node through Create and fills it
// with SetInitialValues, which adds the sources and then reads the node's base block. Play walks
// the sources and parks the current one in m_playing, where CreateInstance picks it up, so an
// instance is tied to its source by the address of the source's descriptor. Sources are therefore
// allocated one by one and stay at their address while the array of pointers grows.
// AuInstallMotionNodeReader must run before motion node items can be read.
CAuMotionNode* CAuMotionNode::Create(AuUniqueID id) {
    auto* node = AuNew<CAuMotionNode>(g_DefaultPoolId, id);
    if (node == nullptr) return nullptr;
    node->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(node);
    return node;
}

CAuMotionNode::CAuMotionNode(AuUniqueID id) : CAuLeafNode(id) {
    m_sources.SetPool(g_DefaultPoolId);
}

// The array holds bare pointers, so each source is deleted before the array gives up its storage.
CAuMotionNode::~CAuMotionNode() {
    for (Source* source : m_sources) AuDelete(g_DefaultPoolId, source);
    m_sources.Term();
}

// Rounds down: at 48000, 256 output frames give 2 motion frames and 127 give 0. The product is
// taken in 64 bits because 375 times more than 11453246 frames, just under four minutes at 48000,
// no longer fits 32 bits. A rate of 0 gives 0 rather than a division by zero.
uint32_t CAuMotionNode::ToMotionFrames(uint32_t outputFrames, uint32_t outputRate) {
    if (outputRate == 0) return 0;
    return static_cast<uint32_t>(uint64_t{outputFrames} * 375 / outputRate);
}

CAuMotionNode::Source* CAuMotionNode::Find(uint32_t key) const {
    for (Source* source : m_sources) {
        if (source->key == key) return source;
    }
    return nullptr;
}

// Compares addresses, not contents, so two sources with equal descriptions are still told apart.
const CAuMotionNode::Source* CAuMotionNode::SourceOf(const CAuSourceDescriptor* descriptor) const {
    for (const Source* source : m_sources) {
        if (&source->descriptor == descriptor) return source;
    }
    return nullptr;
}

AURESULT CAuMotionNode::AddSource(uint32_t key, uint16_t companyId, uint16_t deviceId) {
    if (Find(key) != nullptr) return AU_Success;
    auto* source = AuNew<Source>(g_DefaultPoolId);
    if (source == nullptr) return AU_Fail;
    Source** slot = m_sources.AddLast(8);
    // Without a slot nothing else owns the new source, so it has to be deleted here.
    if (slot == nullptr) {
        AuDelete(g_DefaultPoolId, source);
        return AU_Fail;
    }
    source->key = key;
    source->companyId = companyId;
    source->deviceId = deviceId;
    *slot = source;
    return AU_Success;
}

void CAuMotionNode::SetSourceVolumeOffset(uint32_t key, float dB) {
    Source* source = Find(key);
    if (source == nullptr) return;
    AuNotificationRecord record;
    record.kind = AuParamVolume;
    // Instances get the change, not the new level: going from -6 dB to -2 dB sends +4. The
    // difference has to be taken before the stored offset is replaced below.
    record.value = dB - source->volumeOffset;
    for (CAuPlaybackInstance* instance = FirstInstance(); instance != nullptr;
         instance = instance->nextOfNode) {
        if (instance->SourceDescriptor() == &source->descriptor) instance->ParamNotification(record);
    }
    source->volumeOffset = dB;
}

float CAuMotionNode::GetSourceVolumeOffset(uint32_t key) const {
    const Source* source = Find(key);
    return source != nullptr ? source->volumeOffset : 0.0f;
}

AURESULT CAuMotionNode::Play(const AuActionPlayRequest& request) {
    CAuMotionMgr* motion = CAuMotionMgr::Active();
    // Leaves before the request is filled, so there is no game object to release on this path.
    if (motion == nullptr) return AU_Success;
    AuPlayRequest play;
    if (AuFillPlayRequest(request, play) != AU_Success) return AU_Fail;
    uint32_t rate = CAuLowerEngine::GetSampleRate();
    // A rate of 0 would make ToMotionFrames drop the start delay altogether.
    if (rate == 0) rate = 48000;
    play.startDelay = ToMotionFrames(play.startDelay, rate);
    play.feedback = true;
    AURESULT result = AU_Success;
    for (const Source* source : m_sources) {
        if (!motion->IsDeviceActive(source->companyId, source->deviceId)) continue;
        // Set only around this one call: CreateInstance reads it to choose the descriptor, and an
        // instance made at another time must not inherit a stale source.
        m_playing = source;
        const AURESULT played = CAuUpperEngine::Play(*this, play);
        m_playing = nullptr;
        // Keeps the first failure but goes on, so one failing device does not silence the others.
        if (played != AU_Success && result == AU_Success) result = played;
    }
    // The same request serves every source, so its game object is released once, after the loop.
    if (play.gameObject != nullptr) play.gameObject->Release();
    return result;
}

CAuPlaybackInstance* CAuMotionNode::CreateInstance(const AuInstanceCreateInfo& info) {
    // Motion plays stand alone: no follow-on and no chain.
    auto* instance = AuNew<CAuPlaybackInstance>(g_DefaultPoolId, info);
    // Outside Play m_playing is null and the instance leaves here without a source descriptor.
    if (instance != nullptr && m_playing != nullptr)
        instance->SetSourceDescriptor(&m_playing->descriptor);
    return instance;
}

// The motion path does not seek.
AURESULT CAuMotionNode::ExecuteAction(AuActionRecord& record) {
    return ExecuteOnInstances(record, false);
}

AURESULT CAuMotionNode::ExecuteActionExcept(AuActionRecord& record) {
    return ExecuteOnInstancesExcept(record, false);
}

AURESULT CAuMotionNode::IncrementPlayCount(AuCountingRecord& record) {
    // Without the master motion bus the node still counts; its voices then
    // find no bus and stay silent.
    if (!HasFeedbackBusAbove()) (void)UseDefaultFeedbackBus();
    return CAuLeafNode::IncrementPlayCount(record);
}

AURESULT CAuMotionNode::GetMotionParameters(AuFeedbackParams& params, AuGameObjectID gameObject) {
    CAuAudioNode* bus = FeedbackBus();
    if (bus == nullptr) return AU_Fail;
    // A bus the caller already put in stays; the volume below is overwritten in any case. It is
    // written before the bus gets its turn, since a later write would wipe out what the bus did to
    // it.
    if (params.feedbackBus == nullptr) params.feedbackBus = bus;
    params.volume = GetFeedbackVolume(gameObject);
    if (CAuPropertyNode* busNode = bus->AsPropertyNode())
        busNode->GetFeedbackParameters(params, gameObject, false);
    return AU_Success;
}

void CAuMotionNode::GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                                          bool /*first*/) {
    (void)GetMotionParameters(params, gameObject);
}

AURESULT CAuMotionNode::PrepareData() {
    AURESULT result = AU_Success;
    for (Source* source : m_sources) {
        const AURESULT prepared = source->descriptor.PrepareData();
        // Does not stop at a failure: the remaining sources are still prepared, and the last
        // failure is the one returned. Sources that succeeded stay prepared until UnPrepareData.
        if (prepared != AU_Success) result = prepared;
    }
    return result;
}

void CAuMotionNode::UnPrepareData() {
    for (Source* source : m_sources) source->descriptor.UnprepareData();
}

AURESULT CAuMotionNode::SetInitialValues(AuItemCursor& cursor, bool alreadyExists,
                                         bool feedbackData) {
    // Reads in item order: id, source count, then for each source its device, volume offset and
    // description. A failure part way leaves the sources read so far in the node.
    AuUniqueID id = 0;
    uint32_t count = 0;
    if (!cursor.Read(id) || !cursor.Read(count)) return AU_BankReadShort;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t companyId = 0;
        uint16_t deviceId = 0;
        float offset = 0.0f;
        if (!cursor.Read(companyId) || !cursor.Read(deviceId) || !cursor.Read(offset))
            return AU_BankReadShort;
        AuSourceDescription description;
        const AURESULT read = AuReadSourceDescription(cursor, description);
        if (read != AU_Success) return read;
        // One source per device kind: the key is the device's.
        const uint32_t key = companyId | uint32_t{deviceId} << 16;
        const AURESULT added = AddSource(key, companyId, deviceId);
        if (added != AU_Success) return added;
        // AddSource succeeds without a change when the key is there, so on a second read, or with
        // a repeated device, the existing source takes the newer description and offset.
        Source* source = Find(key);
        source->description = description;
        // Built from the copy kept in the source, not from the local one, which ends with this
        // pass of the loop.
        AuDescribeSource(source->description, source->descriptor);
        SetSourceVolumeOffset(key, offset);
    }
    const AURESULT result = SetNodeBaseParams(cursor, alreadyExists, false, feedbackData);
    // A node that already existed keeps its loop settings; the loop block is left unread.
    if (result != AU_Success || alreadyExists) return result;
    return ReadLoopBlock(cursor);
}

namespace {

AURESULT ReadMotionNodeItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                            bool existing) {
    // Whether the loading bank has motion decides if the base block ends with a feedback part, so
    // a wrong answer here would shift the loop block that follows.
    AuItemCursor cursor(body, size);
    return static_cast<CAuMotionNode*>(object)->SetInitialValues(cursor, existing,
                                                                 AuLoadingBankHasMotion());
}

// A motion node another bank made reads the item again: its sources may
// point into this bank's media.
bool ReadMotionNodeAgain(CAuIndexedObject* /*object*/, const uint8_t* /*body*/,
                         uint32_t /*size*/) {
    return true;
}

}  // namespace

void AuInstallMotionNodeReader() {
    // Static because the bank manager is handed its address, which must outlive this call.
    static const AuBankItemReader reader{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuMotionNode::Create(id); },
        ReadMotionNodeItem, ReadMotionNodeAgain, false};
    CAuBankMgr::SetItemReader(AuBankItem_MotionEffectNode, &reader);
}
