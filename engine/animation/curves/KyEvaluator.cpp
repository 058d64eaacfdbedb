// The evaluator bases: the ID tag and its hashes, channel bytes, time
// ranges and the base's file form.
#include "engine/animation/curves/KyEvaluator.h"

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyEvaluator, KyObject)
KY_IMPLEMENT_RTTI(KyKeyBasedEvaluator, KyEvaluator)

// ---- ID tag.

KyEvaluator::IDTag::IDTag(const KyFixedString& avObjectName, const KyFixedString& propertyType,
                          const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                          const KyFixedString& evaluatorID) {
    // Going through SetAll gives a newly built tag its hashes at once, not the zeros of a default
    // tag.
    SetAll(avObjectName, propertyType, ctlrType, ctlrID, evaluatorID);
}

void KyEvaluator::IDTag::SetAll(const KyFixedString& avObjectName,
                                const KyFixedString& propertyType, const KyFixedString& ctlrType,
                                const KyFixedString& ctlrID, const KyFixedString& evaluatorID) {
    m_kAVObjectName = avObjectName;
    m_kPropertyType = propertyType;
    m_kCtlrType = ctlrType;
    m_kCtlrID = ctlrID;
    m_kEvaluatorID = evaluatorID;
    // Has to come after the five assignments, since the hash reads the members and not the
    // arguments.
    RecomputeHashes();
}

// One running hash crosses all five strings with no separator, so "AB" followed by "" hashes like
// "A" followed by "B". Equal hashes therefore only narrow a search, and IsEqual has to decide.
uint16_t KyEvaluator::IDTag::GetHashCode(const IDTag& tag) {
    uint32_t hash = 0;
    for (const KyFixedString* text : {&tag.m_kAVObjectName, &tag.m_kPropertyType, &tag.m_kCtlrType,
                                      &tag.m_kCtlrID, &tag.m_kEvaluatorID}) {
        const char* characters = text->GetText();
        // A string without text adds nothing, exactly like an empty one.
        if (characters == nullptr) continue;
        // Characters count as signed bytes: those from 0x80 up subtract.
        for (const char* c = characters; *c != '\0'; ++c) {
            // The cast to int8_t gives the same hash whether plain char is signed or not on the
            // platform. A byte 0xFF adds -1, which wraps in unsigned arithmetic. For "AB" alone
            // the hash is 65 * 33 + 66 = 2211.
            hash =
                hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)));
        }
    }
    return static_cast<uint16_t>(hash & 0xFFFFu);
}

// Both bucket values come from the same 16-bit hash: 2211 gives 10 for 31 buckets and 52 for 127.
void KyEvaluator::IDTag::RecomputeHashes() {
    const uint16_t hash = GetHashCode(*this);
    m_usHashValue31 = static_cast<uint16_t>(hash % 31);
    m_usHashValue127 = static_cast<uint16_t>(hash % 127);
}

bool KyEvaluator::IDTag::IsEqual(const IDTag& other) const {
    return m_kAVObjectName == other.m_kAVObjectName && m_kPropertyType == other.m_kPropertyType &&
           m_kCtlrType == other.m_kCtlrType && m_kCtlrID == other.m_kCtlrID &&
           m_kEvaluatorID == other.m_kEvaluatorID;
}

// The strings must be read in the order SaveBinary writes them. The hashes are not in the stream,
// so they are computed again once all five strings are there.
void KyEvaluator::IDTag::LoadBinary(KyStream& stream) {
    stream.LoadFixedString(m_kAVObjectName);
    stream.LoadFixedString(m_kPropertyType);
    stream.LoadFixedString(m_kCtlrType);
    stream.LoadFixedString(m_kCtlrID);
    stream.LoadFixedString(m_kEvaluatorID);
    RecomputeHashes();
}

void KyEvaluator::IDTag::SaveBinary(KyStream& stream) const {
    stream.SaveFixedString(m_kAVObjectName);
    stream.SaveFixedString(m_kPropertyType);
    stream.SaveFixedString(m_kCtlrType);
    stream.SaveFixedString(m_kCtlrID);
    stream.SaveFixedString(m_kEvaluatorID);
}

// Covers the same five strings that SaveBinary writes; a string added to one has to be added to
// the other.
void KyEvaluator::IDTag::RegisterForSave(KyStream& stream) const {
    stream.RegisterFixedString(m_kAVObjectName);
    stream.RegisterFixedString(m_kPropertyType);
    stream.RegisterFixedString(m_kCtlrType);
    stream.RegisterFixedString(m_kCtlrID);
    stream.RegisterFixedString(m_kEvaluatorID);
}

// ---- Evaluator.

void KyEvaluator::SetIDTag(const KyFixedString& avObjectName, const KyFixedString& propertyType,
                           const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                           const KyFixedString& evaluatorID) {
    m_kIDTag.SetAll(avObjectName, propertyType, ctlrType, ctlrID, evaluatorID);
}

// The base has no keys and reports the empty range 0 to 0; KyKeyBasedEvaluator derives a range
// from its key channels instead.
void KyEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    begin = 0.0f;
    end = 0.0f;
}

// The range is ignored here because the base holds nothing that depends on time; KyFloatEvaluator
// overrides this to cut its keys to the range.
KyEvaluator* KyEvaluator::GetSequenceEvaluator(float, float) {
    return static_cast<KyEvaluator*>(Clone());
}

void KyEvaluator::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    m_kIDTag.LoadBinary(stream);
    // Reads all four bytes, the flag byte included, in the order SaveBinary writes them.
    for (uint8_t& byte : m_aiEvalChannelTypes) stream.Read(byte);
    // A channel of a type no evaluator has is no channel.
    for (uint32_t channel = 0; channel < MAXEVALCHANNELS; ++channel) {
        // The posed flag is masked off first, so 0x44 counts as type 4 and stays, while 0x46
        // counts as type 6 and becomes 0. The loop stops before byte 3, whose flag bits are not a
        // type.
        if ((m_aiEvalChannelTypes[channel] & ~CHANNEL_POSED_FLAG) > CHANNEL_ROTATION)
            m_aiEvalChannelTypes[channel] = 0;
    }
}

bool KyEvaluator::RegisterForSave(KyStream& stream) {
    // The tag's strings are registered only if the base returns true, and the result is passed on
    // to derived classes, which stop in the same way.
    if (!KyObject::RegisterForSave(stream)) return false;
    m_kIDTag.RegisterForSave(stream);
    return true;
}

void KyEvaluator::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kIDTag.SaveBinary(stream);
    for (uint8_t byte : m_aiEvalChannelTypes) stream.Write(byte);
}

bool KyEvaluator::ConstantScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                         KyScratchPad::SegmentType type, uint32_t& fillSize,
                                         bool& sharedFillData,
                                         KyScratchPad::SegmentType& segmentType,
                                         KyBSplineBasisData*& basisData) const {
    // The raw byte is 0 for an absent channel and for an index above 2, so both are refused even
    // when forced. On false the output arguments keep their old values.
    if (GetRawEvalChannelType(channel) == 0 || (!forceAlwaysUpdate && !AlwaysUpdate()))
        return false;
    // One value needs no refill, hence no fill data and no basis data; the caller's type alone
    // describes the record.
    fillSize = 0;
    sharedFillData = false;
    segmentType = type;
    basisData = nullptr;
    return true;
}

bool KyEvaluator::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyEvaluator>(other);
    // The cast result is tested before its tag is read, so an object of another class compares
    // unequal.
    if (evaluator == nullptr || !m_kIDTag.IsEqual(evaluator->m_kIDTag)) return false;
    // Includes the flag byte, so evaluators that differ only in a flag such as always-update are
    // unequal.
    for (uint32_t i = 0; i < 4; ++i) {
        if (m_aiEvalChannelTypes[i] != evaluator->m_aiEvalChannelTypes[i]) return false;
    }
    return true;
}

void KyEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyEvaluator::ms_RTTI.GetName()));
    strings.Add(
        KyGetDebugStringText("m_kIDTag.m_kAVObjectName", m_kIDTag.GetAVObjectName().GetText()));
    strings.Add(
        KyGetDebugStringText("m_kIDTag.m_kPropertyType", m_kIDTag.GetPropertyType().GetText()));
    strings.Add(KyGetDebugStringText("m_kIDTag.m_kCtlrType", m_kIDTag.GetCtlrType().GetText()));
    strings.Add(KyGetDebugStringText("m_kIDTag.m_kCtlrID", m_kIDTag.GetCtlrID().GetText()));
    strings.Add(
        KyGetDebugStringText("m_kIDTag.m_kEvaluatorID", m_kIDTag.GetEvaluatorID().GetText()));
    static const char* const kLabels[4] = {"m_aiEvalChannelTypes[0]", "m_aiEvalChannelTypes[1]",
                                           "m_aiEvalChannelTypes[2]", "m_aiEvalChannelTypes[3]"};
    for (uint32_t i = 0; i < 4; ++i)
        strings.Add(KyGetDebugStringUInt8(kLabels[i], m_aiEvalChannelTypes[i]));
}

void KyEvaluator::CopyMembers(KyEvaluator* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // Copies the strings together with their two hashes, so nothing has to be recomputed for the
    // clone.
    clone->m_kIDTag = m_kIDTag;
    for (uint32_t i = 0; i < 4; ++i) clone->m_aiEvalChannelTypes[i] = m_aiEvalChannelTypes[i];
}

// ---- Key-based evaluator.

void KyKeyBasedEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    KyKeyChannelsTimeRange(*this, begin, end);
}

// Steps through the array by the channel's stride, as key sizes differ by type. Only a missing
// array is caught here; the index has to be below GetKeyCount(channel).
KyAnimationKey* KyKeyBasedEvaluator::GetKeyAt(uint32_t index, uint16_t channel) const {
    KyAnimationKey* keys = GetKeyArray(channel);
    return keys != nullptr ? KyAnimationKey::GetKeyAt(keys, index, GetKeyStride(channel)) : nullptr;
}

void KyKeyBasedEvaluator::CopyMembers(KyKeyBasedEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
}
