// Attenuation objects, their bank items, and the bank items of states.
#include "audio/engine/objects/Attenuation.h"

#include <cstring>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/StateObject.h"

namespace {

// Turns the bank bodies of attenuations and states into indexed objects, and answers lookups by
// attenuation id. The bank manager gets a pair of functions for each item type: one creates the
// object, the other passes the body, past its id, to the object's SetInitialValues. For an
// attenuation that fills the cone, the curve slots and the RTPC entries in the order the bytes
// stand, with the points copied into the default pool. The lookup then hands out uncounted
// pointers into these objects, so a caller must hold the global lock for as long as it uses one.
constexpr uint32_t kPointBytes = sizeof(AuCurvePoint);

// A copy of `count` bank points (unaligned there) in the default pool.
AURESULT BuildCurve(AuCurve& curve, uint8_t scaling, const uint8_t* points, uint16_t count) {
    // Set before anything can fail, so an empty or failed curve keeps its scaling and has no
    // points to free. Points already held are not freed here: the caller passes a curve that owns
    // none.
    curve = AuCurve{nullptr, 0, scaling};
    if (count == 0) return AU_Success;
    AuCurvePoint* copy = AuBankValue::CopyCurvePoints(points, count);
    if (copy == nullptr) return AU_Fail;
    curve.points = copy;
    curve.count = count;
    return AU_Success;
}

// The reset after the free lets the same curve be passed again without a second free.
void FreeCurve(AuCurve& curve) {
    if (curve.points != nullptr)
        AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<AuCurvePoint*>(curve.points));
    curve = AuCurve{};
}

}  // namespace

// m_curves points at this object's own slots, so the slots must stay where they are for as long as
// the curves are read.
CAuAttenuation::CAuAttenuation(AuUniqueID id) : CAuIndexedObject(id, AuIdxAttenuation) {
    m_curves.curves = m_curveSlots;
    m_rtpcs.SetPool(g_DefaultPoolId);
}

// The reference is taken before the insert, so the object is already counted when others can find
// it in the table. Without an index the object is still returned, only not listed.
CAuAttenuation* CAuAttenuation::Create(AuUniqueID id) {
    auto* attenuation = AuNew<CAuAttenuation>(g_DefaultPoolId, id);
    if (attenuation == nullptr) return nullptr;
    attenuation->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(attenuation);
    return attenuation;
}

CAuAttenuation::~CAuAttenuation() {
    // The entries' points go first, because Term drops the entries that lead to them.
    for (AuAttenuationRtpc& entry : m_rtpcs) FreeCurve(entry.curve);
    m_rtpcs.Term();
    for (AuCurve& curve : m_curveSlots) FreeCurve(curve);
}

// The body holds the cone flag with its four values when set, one byte for each curve use, the
// counted curves, then the counted RTPC entries.
AURESULT CAuAttenuation::SetInitialValues(const uint8_t* item, uint32_t size) {
    if (item == nullptr) return AU_InvalidFile;
    AuItemCursor cursor(item, size);
    uint8_t coneEnabled = 0;
    if (!cursor.Read(coneEnabled)) return AU_InvalidFile;
    if (coneEnabled != 0) {
        float inside = 0.0f;
        float outside = 0.0f;
        if (!cursor.Read(inside) || !cursor.Read(outside) || !cursor.Read(m_coneOutsideVolume) ||
            !cursor.Read(m_coneOutsideLowPass)) {
            return AU_InvalidFile;
        }
        // Banks give whole angles in degrees; the cone test compares half
        // angles from the emitter's axis.
        m_curves.coneEnabled = true;
        // A whole angle of 90 degrees becomes 1.571 radians and is stored as 0.785.
        m_curves.coneInsideAngle = AuMath::DegreesToRadians(AuBankValue::Finite(inside)) * 0.5f;
        m_curves.coneOutsideAngle = AuMath::DegreesToRadians(AuBankValue::Finite(outside)) * 0.5f;
        m_coneOutsideVolume = AuBankValue::Decibels(m_coneOutsideVolume);
        m_coneOutsideLowPass = AuBankValue::Percent(m_coneOutsideLowPass);
    }
    // These bytes come before the curves in the body, so the number of curves is not known yet
    // when they are read.
    for (uint8_t& use : m_curves.curveIndex) {
        if (!cursor.Read(use)) return AU_InvalidFile;
    }

    uint8_t curveCount = 0;
    if (!cursor.Read(curveCount)) return AU_InvalidFile;
    // Only five slots exist; a bank asking for more is damaged.
    if (m_curves.curveCount + curveCount > kMaxCurves) return AU_InvalidFile;
    AURESULT result = AU_Fail;  // an item with nothing in it
    for (uint8_t i = 0; i < curveCount; ++i) {
        uint8_t scaling = 0;
        uint16_t points = 0;
        // The points must lie wholly within the body before BuildCurve copies them. The product is
        // taken in 64 bits so that it cannot wrap.
        if (!cursor.Read(scaling) || !cursor.Read(points) ||
            !cursor.Has(uint64_t{kPointBytes} * points)) {
            return AU_InvalidFile;
        }
        // The next unfilled slot. The count rises only after success, so it covers finished curves
        // alone: three curves read into a new object land in slots 0, 1 and 2.
        result = BuildCurve(m_curveSlots[m_curves.curveCount], scaling, cursor.Here(), points);
        if (result != AU_Success) return result;
        ++m_curves.curveCount;
        (void)cursor.Skip(uint64_t{kPointBytes} * points);
    }

    uint16_t entryCount = 0;
    if (!cursor.Read(entryCount)) return AU_InvalidFile;
    for (uint16_t i = 0; i < entryCount; ++i) {
        AuUniqueID effectId = 0;
        AuUniqueID rtpcId = 0;
        uint32_t paramId = 0;
        uint8_t scaling = 0;
        uint16_t points = 0;
        if (!cursor.Read(effectId) || !cursor.Read(rtpcId) || !cursor.Read(paramId) ||
            !cursor.Read(scaling) || !cursor.Read(points) ||
            !cursor.Has(uint64_t{kPointBytes} * points)) {
            return AU_InvalidFile;
        }
        result = AddRtpc(effectId, rtpcId, paramId, scaling, cursor.Here(), points);
        if (result != AU_Success) return result;
        (void)cursor.Skip(uint64_t{kPointBytes} * points);
    }
    // The result of the last curve or entry stored. Two curves and no entries give AU_Success; a
    // body with a cone but neither curves nor entries still gives AU_Fail.
    return result;
}

// Entries are told apart by RTPC id and parameter id; the effect id is stored but not compared. A
// repeated pair replaces the older entry and moves to the end. Since entries are added only here,
// at most one can match, and the search may stop there.
AURESULT CAuAttenuation::AddRtpc(AuUniqueID effectId, AuUniqueID rtpcId, uint32_t paramId,
                                 uint8_t scaling, const uint8_t* points, uint16_t count) {
    for (uint32_t i = 0; i < m_rtpcs.Length(); ++i) {
        if (m_rtpcs[i].rtpcId == rtpcId && m_rtpcs[i].paramId == paramId) {
            FreeCurve(m_rtpcs[i].curve);
            m_rtpcs.RemoveAt(i);
            break;
        }
    }
    AuAttenuationRtpc* entry = m_rtpcs.AddLast(2);
    if (entry == nullptr) return AU_Fail;
    entry->effectId = effectId;
    entry->rtpcId = rtpcId;
    entry->paramId = paramId;
    // An entry without points is kept with its scaling and counts as stored.
    entry->curve = AuCurve{nullptr, 0, scaling};
    if (count == 0) return AU_Success;
    // The entry was already in the list, so it is taken out again rather than left without its
    // points. BuildCurve has left nothing to free.
    if (BuildCurve(entry->curve, scaling, points, count) != AU_Success) {
        m_rtpcs.RemoveAt(m_rtpcs.Length() - 1);
        return AU_Fail;
    }
    return AU_Success;
}

void CAuAttenuation::GetSummary(AuAttenuationSummary& summary) const {
    // Cleared first, so whatever the attenuation lacks keeps the summary's defaults.
    summary = AuAttenuationSummary{};
    summary.coneEnabled = m_curves.coneEnabled;
    if (m_curves.coneEnabled) {
        summary.coneInsideAngle = m_curves.coneInsideAngle;
        summary.coneOutsideAngle = m_curves.coneOutsideAngle;
        summary.coneOutsideVolume = m_coneOutsideVolume;
        summary.coneLowPass = m_coneOutsideLowPass;
    }
    // The last point of each curve: where the curve stops changing.
    auto last = [this](AuAttenuationCurves::Use use) -> const AuCurvePoint* {
        const AuCurve* curve = m_curves.CurveFor(use);
        // A curve without points is treated as absent, since count - 1 would wrap; with three
        // points the result is points[2].
        return curve != nullptr && curve->count != 0 ? &curve->points[curve->count - 1] : nullptr;
    };
    if (const AuCurvePoint* point = last(AuAttenuationCurves::DryVolume)) {
        summary.hasDistanceCurve = true;
        // Only the dry curve sets the distance. The other two give the value at their own last
        // point: with a dry curve ending at 100 and a wet one at 60, auxAtMaxDistance is the wet
        // value at 60.
        summary.maxDistance = point->x;
        summary.volumeAtMaxDistance = point->y;
    }
    if (const AuCurvePoint* point = last(AuAttenuationCurves::WetVolume)) {
        summary.hasAuxCurve = true;
        summary.auxAtMaxDistance = point->y;
    }
    if (const AuCurvePoint* point = last(AuAttenuationCurves::LowPass)) {
        summary.hasLowPassCurve = true;
        summary.lowPassAtMaxDistance = point->y;
    }
}

namespace {

// The engine's attenuations as positioning and the voice volumes ask for
// them. The bank's reference keeps each one alive while it is asked for,
// and banks unload under the global lock the callers hold.
class AuAttenuationLookup final : public IAuAttenuations {
public:
    bool GetSummary(AuUniqueID attenuationId, AuAttenuationSummary& summary) override {
        const CAuAttenuation* attenuation = Find(attenuationId);
        if (attenuation == nullptr) return false;
        attenuation->GetSummary(summary);
        return true;
    }
    const AuAttenuationCurves* GetCurves(AuUniqueID attenuationId) override {
        const CAuAttenuation* attenuation = Find(attenuationId);
        return attenuation != nullptr ? &attenuation->Curves() : nullptr;
    }
    const AuAttenuationRtpc* GetRtpcs(AuUniqueID attenuationId, uint32_t& count) override {
        const CAuAttenuation* attenuation = Find(attenuationId);
        // The count is written on each path. An unknown id and an attenuation without entries both
        // give 0 and null.
        count = attenuation != nullptr ? attenuation->Rtpcs().Length() : 0;
        return count != 0 ? attenuation->Rtpcs().begin() : nullptr;
    }

private:
    // Id 0 stands for no attenuation. The reference from the index is dropped before returning, so
    // the caller has nothing to release.
    static const CAuAttenuation* Find(AuUniqueID id) {
        if (g_pIndex == nullptr || id == 0) return nullptr;
        CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(AuIdxAttenuation, id);
        if (object == nullptr) return nullptr;
        // Ours was not the last reference: the object outlives this call.
        if (object->Release() == 0) return nullptr;
        return static_cast<const CAuAttenuation*>(object);
    }
};

AuAttenuationLookup g_attenuationLookup;

AURESULT ReadAttenuationItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                             bool /*existing*/) {
    // Checked first because the subtraction below is unsigned: a size shorter than the id would
    // wrap to a huge length.
    if (size < sizeof(AuUniqueID)) return AU_InvalidFile;
    return static_cast<CAuAttenuation*>(object)->SetInitialValues(body + sizeof(AuUniqueID),
                                                                  size - sizeof(AuUniqueID));
}

// The cast relies on kStateReader pairing this function with CAuState::Create.
AURESULT ReadStateItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                       bool /*existing*/) {
    if (size < sizeof(AuUniqueID)) return AU_InvalidFile;
    return static_cast<CAuState*>(object)->SetInitialValues(body + sizeof(AuUniqueID),
                                                            size - sizeof(AuUniqueID));
}

const AuBankItemReader kAttenuationReader{
    AuIdxAttenuation, [](AuUniqueID id) -> CAuIndexedObject* { return CAuAttenuation::Create(id); },
    ReadAttenuationItem, nullptr, false};
const AuBankItemReader kStateReader{
    AuIdxState, [](AuUniqueID id) -> CAuIndexedObject* { return CAuState::Create(id); },
    ReadStateItem, nullptr, false};

}  // namespace

// The manager is given the addresses of constants with static lifetime, so they stay valid after
// this returns.
void AuInstallAttenuationReaders() {
    CAuBankMgr::SetItemReader(AuBankItem_Attenuation, &kAttenuationReader);
    CAuBankMgr::SetItemReader(AuBankItem_State, &kStateReader);
    g_pNodeAttenuations = &g_attenuationLookup;
}

// A lookup installed by someone else is left in place, and the item readers stay installed.
void AuUninstallAttenuationLookup() {
    if (g_pNodeAttenuations == &g_attenuationLookup) g_pNodeAttenuations = nullptr;
}
