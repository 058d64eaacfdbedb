// KyControllerManager: the time controller that animates one hierarchy from
// clips. It holds the clips it can play by name, makes and pools the
// sequences that play them, and every update advances the active
// sequences, ranks them, chooses those that matter, has the pose blender
// combine them and the pose handler write the result (and the root
// motion) into the hierarchy. Main thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBlender.h"
#include "engine/animation/sequences/KyControllerSequence.h"
#include "engine/animation/sequences/KyMultiTargetPoseHandler.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/controllers/KyTimeController.h"

class KySkinningLODController;

class KyControllerManager : public KyTimeController,
                            public KyControllerSequence::Host,
                            private KyPoseBinding::LODSource {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyControllerManager)
public:
    static constexpr float INV = KyControllerSequence::INV;

    KyControllerManager();
    KyControllerManager(KyAVObject* target, bool cumulative, KyPoseBinding* binding = nullptr,
                        bool moveRootTransform = false);
    ~KyControllerManager() override;

    void Init(KyAVObject* target, bool cumulative, KyPoseBinding* binding, bool moveRootTransform);
    // The first node (depth first, a node before its children) with a
    // child named like it followed by " NonAccum"; null for none.
    static KyAVObject* FindAccumRoot(KyAVObject* object);

    // ---- Clips.
    // False for null or unnamed data, before Init, and (one log line) when
    // its bindings would pass 65,535 channels or entries.
    bool AddSequenceData(KySequenceData* data);
    KyPointer<KySequenceData> RemoveSequenceData(KySequenceData* data);
    void RemoveAllSequenceData();
    bool HasSequenceData(const KySequenceData* data) const;
    KySequenceData* GetSequenceDataByName(const KyFixedString& name) const;
    uint32_t GetSequenceDataCount() const;
    // The held clips by slot (null for a freed slot), for those that copy
    // a manager's clips.
    uint32_t GetSequenceDataSlotCount() const { return static_cast<uint32_t>(m_datas.size()); }
    KySequenceData* GetSequenceDataAt(uint32_t slot) const {
        return slot < m_datas.size() ? m_datas[slot].Get() : nullptr;
    }
    KyControllerSequence* GetSequenceByData(const KySequenceData* data) const;

    // ---- Playing. A frequency of −1 takes the clip's; a destination frame
    // of INV is none. Null for a clip not held, a failed sync test, and
    // weights or frequencies that are not finite.
    KyControllerSequence* ActivateSequence(KySequenceData* data, int32_t priority, float weight,
                                           float easeInTime, KyControllerSequence* timeSync = nullptr,
                                           float frequency = -1.0f, float destinationFrame = INV,
                                           bool transition = false, bool hold = false,
                                           bool captureSnapshot = false, float snapshotTime = 0.0f) override;
    KyControllerSequence* CrossFade(KyControllerSequence* source, KySequenceData* destination, float duration,
                                    int32_t priority, float destinationWeight,
                                    KyControllerSequence* timeSync = nullptr, float destinationFrequency = -1.0f);
    void ReleaseSequence(KyControllerSequence* sequence);
    void ReleaseInactiveSequences(bool evenIfReferenced);
    void ReleaseAllSequences();
    uint32_t GetActiveSequenceCount() const { return m_uiActiveCount; }
    // The active array's slot (null for an empty one).
    KyControllerSequence* GetSequenceAt(uint32_t index) const {
        return index < m_sequences.size() ? m_sequences[index].Get() : nullptr;
    }
    uint32_t GetSequenceSlotCount() const { return static_cast<uint32_t>(m_sequences.size()); }

    void SetPoolLimit(uint16_t limit);
    uint16_t GetPoolLimit() const { return m_usPoolLimit; }
    uint32_t GetPoolSize() const { return static_cast<uint32_t>(m_pool.size()); }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_bPaused; }
    bool IsCumulative() const { return m_bCumulative; }
    void Shutdown();

    KyPoseBlender* GetPoseBlender() const { return m_spBlender; }
    KyMultiTargetPoseHandler* GetPoseHandler() const { return m_spHandler; }
    void SetPalette(KyAVObjectPalette* palette) { m_spPalette = palette; }
    uint16_t GetLargestEvaluatorCount() const { return m_usLargestEvaluators; }

    // ---- KyTimeController.
    void Start(float) override {}
    void Stop() override {}
    void Update(float time) override;
    void SetTarget(KyObjectNET*) override {}
    bool CheckTargetType(KyObjectNET* target) const override;

    // ---- KyControllerSequence::Host.
    KyPoseBinding* GetPoseBinding() const override { return m_spBinding; }
    KyAVObjectPalette* GetPalette() const override { return m_spPalette; }
    const KyFixedString& GetAccumRootName() const override;
    uint32_t GetLargestScratchPadSize() const override { return m_uiLargestScratchPad; }
    uint32_t GetLargestUniqueBasisCount() const override { return m_usLargestBases; }
    bool HasPoseBeenApplied(float managerTime) const override;

    // ---- Files.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    // KyPoseBinding::LODSource.
    int16_t GetLODCount() const override;
    bool GetNodeLOD(const KyFixedString& objectName, int16_t& lod) const override;

    void SortSequences();
    void Pool(KyControllerSequence* sequence);

    std::vector<KyPointer<KySequenceData>> m_datas;
    std::unordered_map<const char*, KySequenceData*> m_byName;  // interned texts
    std::vector<KyPointer<KyControllerSequence>> m_sequences;
    uint32_t m_uiActiveCount = 0;
    bool m_bCumulative = false;
    bool m_bPaused = false;
    bool m_bRebasePending = false;
    KyPointer<KyAVObjectPalette> m_spPalette;
    KyPointer<KyPoseBinding> m_spBinding;
    KyPointer<KyPoseBlender> m_spBlender;
    KyPointer<KyMultiTargetPoseHandler> m_spHandler;
    KySkinningLODController* m_pkSkinningLOD = nullptr;
    uint16_t m_usLargestEvaluators = 1;
    uint16_t m_usLargestBases = 0;
    uint32_t m_uiLargestScratchPad = 4;
    uint16_t m_usPoolLimit = 0xFFFF;
    std::vector<KyPointer<KyControllerSequence>> m_pool;
    uint32_t m_uiActivationCounter = 0;
    std::vector<KyPoseBlender::Input> m_blendInputs;

    // Only between loading and linking.
    uint32_t m_uiLoadedDataLinks = 0;
    bool m_bPaletteLink = false;
    bool m_bBindingLink = false;
    KyPointer<KyPoseBinding> m_spLoadedBinding;
    std::vector<KyPointer<KySequenceData>> m_loadedDatas;
};
