// KyPoseBinding: one per controller manager, the numbering every sequence
// of the manager agrees on. Each animated value (the five names of an
// evaluator's ID tag) gets a binding entry and channels grouped by value
// type (colour, bool, float, point3, rotation, referenced, in that order
// everywhere). It only grows: a channel keeps its number for good, and pose
// buffers made earlier catch up with KyPoseBuffer::Grow. Main thread.
#pragma once

#include <cstdint>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyScratchPadSegments.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyPoseBinding : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPoseBinding)
    static constexpr uint16_t kNone = 0xFFFF;
    // At most this many channels or entries: numbers are 16 bits and
    // 0xFFFF means none.
    static constexpr uint32_t kMaxCount = 0xFFFE;
    static constexpr uint32_t kTypeCount = 6;

    // What the binding asks its manager: the skinning LOD levels, and the
    // level of a node the manager can find by name.
    class LODSource {
    public:
        virtual ~LODSource() = default;
        virtual int16_t GetLODCount() const = 0;
        // False when the manager has no skinning-LOD controller or no node
        // of that name.
        virtual bool GetNodeLOD(const KyFixedString& objectName, int16_t& lod) const = 0;
    };

    struct BindingEntry {
        KyFixedString m_kAVObjectName;
        KyFixedString m_kPropertyType;
        KyFixedString m_kCtlrType;
        KyFixedString m_kCtlrID;
        KyFixedString m_kEvaluatorID;
        int16_t m_sLOD = 0;
        uint16_t m_usNext = kNone;
        KyPoseBufferHandle m_kHandle;
        uint16_t m_usPosIndex = kNone;
        uint16_t m_usScaleIndex = kNone;

        // The main handle when of that type; else a transform entry's
        // position or scale channel; else the invalid handle.
        KyPoseBufferHandle GetHandle(uint16_t dataType) const;
        bool HasFloatHandle() const;
    };

    KyPoseBinding() = default;
    // A binding for a manager: its LOD count (1 without a skinning-LOD
    // controller), and with an accumulation root the root's channels 0
    // and 1 of the float, point3 and rotation groups. `cumulative` gives
    // the pose buffers their two accumulation channels.
    KyPoseBinding(const LODSource* lod, const KyFixedString& accumRoot, bool cumulative);
    ~KyPoseBinding() override;

    // Binds every evaluator; false (nothing changed, one log line) when the
    // channels or entries would pass 65,535.
    bool AddBindings(KyEvaluator* const* evaluators, uint32_t count, const LODSource* lod);

    const BindingEntry* GetEntry(const KyEvaluator::IDTag& tag) const;
    const BindingEntry* GetEntry(const KyFixedString& avObjectName, const KyFixedString& propertyType,
                                 const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                                 const KyFixedString& evaluatorID) const;
    // The pose-buffer type of an evaluator channel: referenced for a
    // referenced evaluator, else from the channel byte (invalid for 0).
    static uint16_t GetDataType(const KyEvaluator& evaluator, uint32_t channel);
    // 0 to 5 for the six types, kTypeCount for anything else.
    static uint32_t TypeIndex(uint16_t dataType);

    uint16_t GetChannelCount() const { return m_usChannelCount; }
    const uint16_t* GetChannelList() const { return m_pusChannels; }
    uint16_t GetEntryCount() const { return m_usEntryCount; }
    const BindingEntry* GetEntries() const { return m_pkEntries; }
    uint16_t GetCount(uint32_t typeIndex) const { return typeIndex < kTypeCount ? m_ausCounts[typeIndex] : 0; }
    uint16_t GetStart(uint32_t typeIndex) const { return typeIndex < kTypeCount ? m_ausStarts[typeIndex] : 0; }
    const KyFixedString& GetAccumRootName() const { return m_kAccumRootName; }
    uint16_t GetAccumChannelCount() const { return m_usAccumChannels; }
    int16_t GetLODCount() const { return m_sLODCount; }
    uint16_t GetHashTableSize() const { return m_usHashSize; }

    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void EnsureHashTableSize(uint32_t size);
    // New per-type counts (each at least the old) and entry count.
    bool Grow(const uint32_t counts[kTypeCount], uint32_t entryCount);
    void Link(uint16_t entryIndex);
    uint16_t Bucket(const BindingEntry& entry) const;
    uint16_t FindEntry(const KyEvaluator::IDTag& tag) const;
    void AddAccumulationBindings(const LODSource* lod);
    void Clear();

    KyFixedString m_kAccumRootName;
    uint16_t m_usAccumChannels = 0;
    uint16_t m_usChannelCount = 0;
    uint16_t* m_pusChannels = nullptr;
    BindingEntry* m_pkEntries = nullptr;
    uint16_t m_usEntryCount = 0;
    uint16_t m_usHashSize = 0;
    uint16_t* m_pusHashTable = nullptr;
    uint16_t m_ausCounts[kTypeCount] = {};
    uint16_t m_ausStarts[kTypeCount] = {};
    int16_t m_sLODCount = 1;
};
