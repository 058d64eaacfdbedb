// Effect and environment objects, their bank items, and the environments
// manager.
#include "audio/engine/core/FxObjects.h"

#include <cstring>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Effects and environments share one index category, are filled from bank items by the same
// reader, and are looked up by id when a command changes them. An object keeps the parameters,
// media references and curves that its playing instances start from; changes to parameters, and to
// curves when asked, are passed on to those instances through g_fxInstances. The environments
// manager adds volumes and bypass per environment, plus four curves and a global bypass of its
// own. A lookup takes a reference, so each successful one must be paired with a Release.
CAuFxBase* FindFx(AuUniqueID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, id));
}

template <typename T>
CAuIndexedObject* CreateFxObject(AuUniqueID id) {
    T* object = AuNew<T>(g_DefaultPoolId, id);
    if (object == nullptr) return nullptr;
    // This reference leaves with the returned pointer; nothing here drops it.
    object->AddRef();
    g_pIndex->Insert(object);
    return object;
}

// Not owned, and null until AuSetFxInstances is called, so each use tests it first.
IAuFxInstances* g_fxInstances = nullptr;

// What a walk over an effect's instances does with each.
struct FxCurveVisit {
    const AuFxRTPCCurve* curve;
    bool subscribe;
};

// Has the shape ForEachInstance calls, with data pointing to an FxCurveVisit; SubscribeRTPCs also
// calls it directly for a single instance.
void VisitCurve(AU::IAuPluginParam& params, AuGameObjectID gameObject, void* data) {
    const auto& visit = *static_cast<const FxCurveVisit*>(data);
    if (g_pRTPCMgr == nullptr) return;
    const AuFxRTPCCurve& curve = *visit.curve;
    if (visit.subscribe) {
        g_pRTPCMgr->SubscribeRTPC(&params, curve.rtpcId, curve.paramId, curve.curveId,
                                  curve.scaling, curve.points, curve.count, gameObject);
    } else {
        bool stillSubscribed = false;
        // A subscription is taken back by parameter and curve id, the same pair that identifies a
        // curve in m_curves; the RTPC id plays no part.
        g_pRTPCMgr->UnsubscribeRTPC(&params, curve.paramId, curve.curveId, stillSubscribed);
    }
}

void NotifyCurve(AuUniqueID fxId, const AuFxRTPCCurve& curve, bool subscribe) {
    if (g_fxInstances == nullptr || g_pRTPCMgr == nullptr) return;
    // The visit lives on this stack frame and points at the caller's curve, so the walk must be
    // over before this returns.
    FxCurveVisit visit{&curve, subscribe};
    g_fxInstances->ForEachInstance(fxId, VisitCurve, &visit);
}

struct FxParamVisit {
    uint16_t paramId;
    const void* value;
    uint32_t size;
};

void VisitParam(AU::IAuPluginParam& params, AuGameObjectID, void* data) {
    const auto& visit = *static_cast<const FxParamVisit*>(data);
    params.SetParam(visit.paramId, visit.value, visit.size);
}

void ExecuteEnvironmentVolumes(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgEnvironmentVolumes>(message);
    // The result is dropped: an id that is unknown, or belongs to a plain effect, makes the
    // command do nothing.
    CAuEnvironmentsMgr::Get().SetEnvironmentVolumes(copy.environment, copy.volumes);
}

void ExecuteBypassEnvironment(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgBypassEnvironment>(message);
    CAuEnvironmentsMgr::Get().SetBypass(copy.environment, copy.bypass != 0);
}

void ExecuteSetEffectParam(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgSetEffectParam>(message);
    CAuFxBase* fx = FindFx(copy.effect);
    // The effect may have been unloaded between queueing and this moment; the command is then
    // ignored.
    if (fx == nullptr) return;
    // The plug-in reads the value where it is aligned.
    alignas(4) uint8_t value[sizeof(copy.value)];
    std::memcpy(value, copy.value, sizeof(value));
    // The size passed is that of the whole value field, whatever the parameter's own type.
    fx->SetParam(copy.parameter, value, sizeof(value));
    fx->Release();
}

// The cast holds because both readers below create their objects through CreateFxObject, with
// types derived from CAuFxBase.
AURESULT ReadFxItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool) {
    return static_cast<CAuFxBase*>(object)->ReadEffect(body, size);
}

const AuBankItemReader kEffectReader{AuIdxEffect, CreateFxObject<CAuFxBase>, ReadFxItem, nullptr,
                                     false};
// Same category as plain effects, so an id lookup can return either kind and callers must check
// IsEnvironment before casting.
const AuBankItemReader kEnvironmentReader{AuIdxEffect, CreateFxObject<CAuEnvironment>, ReadFxItem,
                                          nullptr, false};

}  // namespace

// ---------------------------------------------------------------- effects

void AuSetFxInstances(IAuFxInstances* instances) {
    g_fxInstances = instances;
}

CAuFxBase::~CAuFxBase() {
    // Parameters are ended with the same default allocator that created them.
    if (m_params != nullptr) m_params->Term(&CAuPluginAllocator::Default());
    FreeCurves();
    m_media.Term();
}

// Each curve owns its block of points, so those are freed before the array that holds the only
// pointers to them.
void CAuFxBase::FreeCurves() {
    for (AuFxRTPCCurve& curve : m_curves) {
        if (curve.points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, curve.points);
    }
    m_curves.Term();
}

// Gives the effect a plug-in with default parameters. The new set is created and initialised
// before the old one is ended, so a failure leaves both the old parameters and the old key in
// place.
AURESULT CAuFxBase::InitPlugin(uint32_t pluginKey) {
    CAuPluginAllocator& allocator = CAuPluginAllocator::Default();
    AU::IAuPluginParam* params = nullptr;
    if (CAuPluginRegistry::Get().CreatePluginParams(&allocator, pluginKey, params) != AU_Success)
        return AU_Fail;
    if (params != nullptr) {
        const AURESULT result = params->Init(&allocator, nullptr, 0);
        if (result != AU_Success) {
            params->Term(&allocator);
            return result;
        }
    }
    if (m_params != nullptr) m_params->Term(&allocator);
    m_params = params;
    m_pluginKey = pluginKey;
    return AU_Success;
}

// Reads an item in two passes: a copy of the cursor first walks the counts and sizes to the end,
// then the real cursor reads the values. The layout is id, plug-in key, block size, parameter
// block, media references, then curves with their points.
AURESULT CAuFxBase::ReadEffect(const uint8_t* body, uint32_t size) {
    AuItemCursor cursor(body, size);
    uint32_t id = 0;
    uint32_t pluginKey = 0;
    uint32_t blockSize = 0;
    // The block's length is checked against the item before the block is skipped or handed to the
    // plug-in.
    if (!cursor.Read(id) || !cursor.Read(pluginKey) || !cursor.Read(blockSize) ||
        !cursor.Has(blockSize)) {
        return AU_BankReadShort;
    }
    const uint8_t* block = cursor.Here();
    cursor.Skip(blockSize);

    // The rest of the item is checked before the parameters change, so a
    // short item leaves the effect as it was.
    AuItemCursor check = cursor;
    uint8_t mediaCount = 0;
    uint16_t curveCount = 0;
    // A media reference is 5 bytes, an index and a media id, so three of them skip 15 bytes.
    if (!check.Read(mediaCount) || !check.Skip(5u * mediaCount) || !check.Read(curveCount)) {
        return AU_BankReadShort;
    }
    for (uint16_t i = 0; i < curveCount; ++i) {
        uint16_t pointCount = 0;
        // The 13 bytes are three 4-byte ids (RTPC, parameter, curve) and one byte of scaling. With
        // the 2-byte point count, a curve without points takes 15 bytes.
        if (!check.Skip(13) || !check.Read(pointCount) ||
            !check.Skip(static_cast<uint32_t>(sizeof(AuCurvePoint)) * pointCount)) {
            return AU_BankReadShort;
        }
    }

    // The key is kept even if the registry cannot create parameters for it.
    m_pluginKey = pluginKey;
    if (pluginKey != AU_NO_PLUGIN) {
        CAuPluginAllocator& allocator = CAuPluginAllocator::Default();
        AU::IAuPluginParam* params = nullptr;
        // An unknown plug-in, or one without parameters, still loads.
        if (CAuPluginRegistry::Get().CreatePluginParams(&allocator, pluginKey, params) ==
                AU_Success &&
            params != nullptr) {
            // The plug-in gets a null block when the item carries none, as in InitPlugin.
            AURESULT result = params->Init(&allocator, blockSize != 0 ? block : nullptr, blockSize);
            if (result != AU_Success) {
                // The failed set is ended here; the set the effect already had stays in use.
                params->Term(&allocator);
                return result;
            }
            if (m_params != nullptr) m_params->Term(&allocator);
            m_params = params;
        }
    }

    // From here on reads go unchecked, because the first pass has already proved that these bytes
    // exist.
    cursor.Read(mediaCount);
    if (m_media.Reserved() == 0) m_media.SetPool(g_DefaultPoolId);
    // Emptied first, so that reading the item again replaces the references instead of adding to
    // them.
    m_media.RemoveAll();
    for (uint8_t i = 0; i < mediaCount; ++i) {
        AuFxMediaRef ref{};
        cursor.Read(ref.index);
        cursor.Read(ref.mediaId);
        AuFxMediaRef* slot = m_media.AddLast(mediaCount);
        if (slot == nullptr) return AU_InsufficientMemory;
        *slot = ref;
    }
    cursor.Read(curveCount);
    for (uint16_t i = 0; i < curveCount; ++i) {
        uint32_t rtpcId = 0;
        uint32_t paramId = 0;
        uint32_t curveId = 0;
        uint8_t scaling = 0;
        uint16_t pointCount = 0;
        cursor.Read(rtpcId);
        cursor.Read(paramId);
        cursor.Read(curveId);
        cursor.Read(scaling);
        cursor.Read(pointCount);
        // The points may sit unaligned in the bank.
        AuCurvePoint* points =
            AuBankValue::CopyCurvePoints(cursor.Here(), pointCount);
        cursor.Skip(static_cast<uint32_t>(sizeof(AuCurvePoint)) * pointCount);
        // A null copy is an error only when there were points to copy; an empty curve is accepted.
        if (pointCount != 0 && points == nullptr) return AU_InsufficientMemory;
        AURESULT result = AddRTPC(paramId, rtpcId, curveId, scaling, points, pointCount);
        // AddRTPC has made its own copy by now, so this aligned one is freed whether or not the
        // call succeeded.
        if (points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, points);
        if (result != AU_Success) return result;
    }
    return AU_Success;
}

// Changes the effect's own parameters first, so that instances made later start from the new
// value, then each playing instance. Only the first result is returned; what the instances answer
// is dropped.
AURESULT CAuFxBase::SetParam(uint16_t paramId, const void* value, uint32_t size) {
    if (m_params == nullptr) return AU_Fail;
    AURESULT result = m_params->SetParam(paramId, value, size);
    if (g_fxInstances != nullptr) {
        FxParamVisit visit{paramId, value, size};
        g_fxInstances->ForEachInstance(ID(), VisitParam, &visit);
    }
    return result;
}

AURESULT CAuFxBase::AddRTPC(uint32_t paramId, AuUniqueID rtpcId, uint32_t curveId, uint32_t scaling,
                            const AuCurvePoint* points, uint32_t count, bool notify) {
    // Copying comes before anything is freed, so lack of memory leaves the existing curve
    // untouched, and the points passed in may even be those of the curve being replaced.
    AuCurvePoint* copy = AuBankValue::CopyCurvePoints(points, count);
    if (count != 0 && copy == nullptr) return AU_InsufficientMemory;
    AuFxRTPCCurve* slot = nullptr;
    for (AuFxRTPCCurve& curve : m_curves) {
        // Parameter and curve id together identify a curve: adding (5, 10) twice replaces the
        // first, even with another RTPC, while (5, 11) gets a slot of its own.
        if (curve.paramId == paramId && curve.curveId == curveId) slot = &curve;
    }
    if (slot == nullptr) {
        if (m_curves.Reserved() == 0) m_curves.SetPool(g_DefaultPoolId);
        slot = m_curves.AddLast(2);
        if (slot == nullptr) {
            if (copy != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, copy);
            return AU_InsufficientMemory;
        }
    } else if (slot->points != nullptr) {
        AU::MemoryMgr::Free(g_DefaultPoolId, slot->points);
    }
    *slot = AuFxRTPCCurve{rtpcId, paramId, curveId, scaling, copy, count};
    // Instances are told last, since the visit reads the points from the finished slot.
    if (notify) NotifyCurve(ID(), *slot, true);
    return AU_Success;
}

void CAuFxBase::RemoveRTPC(uint32_t paramId, uint32_t curveId, bool notify) {
    for (uint32_t i = 0; i < m_curves.Length(); ++i) {
        if (m_curves[i].paramId != paramId || m_curves[i].curveId != curveId) continue;
        // Unsubscribing comes before the points are freed, while the curve is still whole.
        if (notify) NotifyCurve(ID(), m_curves[i], false);
        if (m_curves[i].points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_curves[i].points);
        m_curves.RemoveAt(i);
        // AddRTPC keeps each pair unique, so there is no second match to look for.
        return;
    }
}

// Lets one instance catch up with the curves the effect already has; later changes reach it
// through NotifyCurve.
void CAuFxBase::SubscribeRTPCs(AU::IAuPluginParam& instance, AuGameObjectID gameObject) const {
    for (const AuFxRTPCCurve& curve : m_curves) {
        FxCurveVisit visit{&curve, true};
        VisitCurve(instance, gameObject, &visit);
    }
}

// Copies curves and media references only; CreateClone handles the parameters and plug-in key. The
// target must be another object, because its curves are freed before this one's are read. A
// failure part of the way leaves the target with what was copied so far.
AURESULT CAuFxBase::CloneInto(CAuFxBase& other, bool notify) const {
    if (notify) {
        // The old curves have to be unsubscribed while they still exist; with notify set, AddRTPC
        // then subscribes the new ones one at a time.
        for (const AuFxRTPCCurve& curve : other.m_curves) NotifyCurve(other.ID(), curve, false);
    }
    other.FreeCurves();
    for (const AuFxRTPCCurve& curve : m_curves) {
        AURESULT result = other.AddRTPC(curve.paramId, curve.rtpcId, curve.curveId, curve.scaling,
                                        curve.points, curve.count, notify);
        if (result != AU_Success) return result;
    }
    if (other.m_media.Reserved() == 0) other.m_media.SetPool(g_DefaultPoolId);
    other.m_media.RemoveAll();
    for (const AuFxMediaRef& ref : m_media) {
        AuFxMediaRef* slot = other.m_media.AddLast(m_media.Length());
        if (slot == nullptr) return AU_InsufficientMemory;
        *slot = ref;
    }
    return AU_Success;
}

CAuFxBase* CAuFxBase::CreateClone(AuUniqueID id) const {
    // An effect without parameters cannot be cloned, and nothing is created for it.
    if (m_params == nullptr) return nullptr;
    CAuFxBase* clone = IsEnvironment()
                           ? static_cast<CAuFxBase*>(AuNew<CAuEnvironment>(g_DefaultPoolId, id))
                           : AuNew<CAuFxBase>(g_DefaultPoolId, id);
    if (clone == nullptr) return nullptr;
    clone->AddRef();
    g_pIndex->Insert(clone);
    CAuPluginAllocator& allocator = CAuPluginAllocator::Default();
    AU::IAuPluginParam* params = m_params->Clone(&allocator);
    if (params == nullptr || CloneInto(*clone) != AU_Success) {
        // The cloned parameters do not belong to the clone yet, so releasing it would not end
        // them.
        if (params != nullptr) params->Term(&allocator);
        clone->Release();
        return nullptr;
    }
    clone->m_pluginKey = m_pluginKey;
    clone->m_params = params;
    // Volumes and bypass exist only in the derived type, so CloneInto does not carry them over.
    if (IsEnvironment()) {
        auto* environment = static_cast<CAuEnvironment*>(clone);
        environment->volumes = static_cast<const CAuEnvironment*>(this)->volumes;
        environment->bypass = static_cast<const CAuEnvironment*>(this)->bypass;
    }
    return clone;
}

// ---------------------------------------------------------------- environments

CAuEnvironmentsMgr& CAuEnvironmentsMgr::Get() {
    // Built on the first call and shared by every caller afterwards.
    static CAuEnvironmentsMgr manager;
    return manager;
}

void CAuEnvironmentsMgr::InstallBankReaders() {
    CAuBankMgr::SetItemReader(AuBankItem_Environment, &kEnvironmentReader);
    CAuBankMgr::SetItemReader(AuBankItem_Effect, &kEffectReader);
}

void CAuEnvironmentsMgr::RegisterCommandHandlers() {
    // These three commands are installed without a release function, unlike the post command.
    CAuAudioMgr::SetCommandHandler(AuCmd_SetEnvironmentVolumes, ExecuteEnvironmentVolumes, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_BypassEnvironment, ExecuteBypassEnvironment, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetEffectParam, ExecuteSetEffectParam, nullptr);
}

AURESULT CAuEnvironmentsMgr::SetEnvironmentVolumes(AuUniqueID environmentId,
                                                   const AuSpeakerVolumes& volumes) {
    CAuFxBase* fx = FindFx(environmentId);
    if (fx == nullptr) return AU_Fail;
    AURESULT result = AU_Fail;
    // A plain effect's id is found as well, but has no volumes to set; it gives AU_Fail just like
    // an unknown id.
    if (fx->IsEnvironment()) {
        static_cast<CAuEnvironment*>(fx)->volumes = volumes;
        result = AU_Success;
    }
    fx->Release();
    return result;
}

// Unknown ids and plain effects give zeroed volumes, which the caller cannot tell from an
// environment really set to zero.
AuSpeakerVolumes CAuEnvironmentsMgr::GetEnvironmentVolumes(AuUniqueID environmentId) {
    AuSpeakerVolumes volumes{};
    CAuFxBase* fx = FindFx(environmentId);
    if (fx == nullptr) return volumes;
    if (fx->IsEnvironment()) volumes = static_cast<CAuEnvironment*>(fx)->volumes;
    fx->Release();
    return volumes;
}

AURESULT CAuEnvironmentsMgr::SetBypass(AuUniqueID environmentId, bool bypass) {
    CAuFxBase* fx = FindFx(environmentId);
    if (fx == nullptr) return AU_Fail;
    AURESULT result = AU_Fail;
    if (fx->IsEnvironment()) {
        static_cast<CAuEnvironment*>(fx)->bypass = bypass;
        // Unlike the volumes, which are only stored, a bypass is also passed on to what is already
        // playing.
        if (g_fxInstances != nullptr) g_fxInstances->SetEnvironmentBypass(environmentId, bypass);
        result = AU_Success;
    }
    fx->Release();
    return result;
}

// Anything that is not a loaded environment counts as bypassed. The global switch is tested first
// and saves the lookup.
bool CAuEnvironmentsMgr::IsBypassed(AuUniqueID environmentId) {
    if (m_globalBypass) return true;
    CAuFxBase* fx = FindFx(environmentId);
    if (fx == nullptr) return true;
    bool bypassed = !fx->IsEnvironment() || static_cast<CAuEnvironment*>(fx)->bypass;
    fx->Release();
    return bypassed;
}

AURESULT CAuEnvironmentsMgr::SetCurve(Kind kind, Curve curve, const AuCurvePoint* points,
                                      uint32_t count, uint32_t scaling, bool enabled) {
    if (points == nullptr || count == 0) return AU_InvalidParameter;
    AuCurvePoint* copy = AuBankValue::CopyCurvePoints(points, count);
    if (copy == nullptr) return AU_InsufficientMemory;
    // The four slots are laid out as kind * 2 + curve, so kind 1 with curve 0 is slot 2.
    CurveSlot& slot = m_curves[kind * 2 + curve];
    if (slot.curve.points != nullptr) {
        // Freed only now that the copy exists; a failed copy returns earlier and leaves the old
        // curve in place.
        AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<AuCurvePoint*>(slot.curve.points));
    }
    slot.curve = AuCurve{copy, count, scaling};
    slot.enabled = enabled;
    return AU_Success;
}

float CAuEnvironmentsMgr::EvaluateCurve(Kind kind, Curve curve, float x) const {
    const CurveSlot& slot = m_curves[kind * 2 + curve];
    // A curve that is disabled or was never set gives 0 for any x.
    if (!slot.enabled || slot.curve.points == nullptr) return 0.0f;
    return slot.curve.Evaluate(x);
}

void CAuEnvironmentsMgr::SetCurveFromBank(uint32_t which, bool enabled, uint32_t scaling,
                                          const AuCurvePoint* points, uint32_t count) {
    // Undoes the slot formula: 3 becomes kind 1 and curve 1, which is slot 3 again. Values from 4
    // up name no slot and are ignored.
    if (which >= 4) return;
    CAuEnvironmentsMgr& manager = Get();
    const Kind kind = static_cast<Kind>(which / 2);
    const Curve curve = static_cast<Curve>(which % 2);
    if (manager.SetCurve(kind, curve, points, count, scaling, enabled) == AU_Success) return;
    // No points, or no memory for them: a curve left from an earlier bank
    // must not go on answering for this one.
    CurveSlot& slot = manager.m_curves[which];
    if (slot.curve.points != nullptr) {
        AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<AuCurvePoint*>(slot.curve.points));
    }
    // Clears the pointer that was just freed along with the enabled flag, so EvaluateCurve returns
    // 0 for this slot.
    slot = CurveSlot{};
}

// The manager object itself lives on, so each slot is reset after its points are freed; calling
// this again, or setting curves afterwards, finds empty slots.
void CAuEnvironmentsMgr::Term() {
    for (CurveSlot& slot : m_curves) {
        if (slot.curve.points != nullptr) {
            AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<AuCurvePoint*>(slot.curve.points));
        }
        slot = CurveSlot{};
    }
    m_globalBypass = false;
}
