// The base of every node that plays (sounds, containers, actor-mixers and
// music objects): per-object modifier records, randomizer ranges drawn once
// per instance, 2-D panning, 3-D positioning, virtual-voice behaviour and the
// layers that name the node as their child.
//
// Thread safety: the audio thread or the bank thread under the engine's
// global lock.
#pragma once

#include <cstdint>

#include "audio/engine/objects/Path.h"
#include "audio/engine/objects/PropertyNode.h"

// Pairs of (minimum, maximum) offsets drawn once per playing instance.
struct CAuRandomRanges {
    struct Range {
        float minimum;
        float maximum;
    };
    Range volume;  // dB
    Range lfe;     // dB
    Range pitch;   // cents
    Range lowPass;
    int16_t loopMinimum;
    int16_t loopMaximum;
    Range feedbackVolume;
    Range feedbackLowPass;
};

// A draw of the C library's generator: min + rand x (1/32767) x (max - min).
float AuDrawRange(float minimum, float maximum);
// The same for whole numbers, rounded to the nearest.
int16_t AuDrawRange(int16_t minimum, int16_t maximum);

// A layer of a layer container that names this node as its child adds its
// own contribution to the node's parameters, and its crossfade gain to the
// instance's modifiers (when the caller collects them).
class CAuActorNode;
class IAuAttachedLayer {
public:
    virtual void AddLayerParameters(const CAuActorNode& child, AuAudioParams& params,
                                    uint32_t mask,
                                    AuArray<AuModifierItem>* modifiers,
                                    AuGameObjectID gameObject) = 0;
    // The child is being destroyed: the layer forgets it without calling it.
    virtual void ForgetChild(const CAuActorNode& /*child*/) {}

protected:
    ~IAuAttachedLayer() = default;
};

// 3-D positioning of a node, made the first time a 3-D block is read.
struct CAuPositioningRecord {
    enum Kind : uint32_t { TwoD = 1, Path = 2, GameDefined = 3 };
    enum Flag : uint8_t {
        Spatialized = 1 << 0,
        UseCone = 1 << 1,
        PanRtpc = 1 << 2,
        UpdateEachFrame = 1 << 3,
        PathFlag = 1 << 4,
        PathLoop = 1 << 5,
    };

    AuUniqueID nodeId = 0;
    uint32_t kind = 0;
    AuUniqueID attenuationId = 0;  // 0: none
    uint8_t flags = UpdateEachFrame | PathFlag;
    float coneOutsideVolume = 0.0f;  // filled by an instance's copy
    float coneOutsideLowPass = 0.0f;
    float emitter[3] = {0.0f, 0.0f, 1.0f};
    // Positioning ids 13 and 14 as the attenuation's game parameters drive
    // them; an instance's copy only.
    float drivenParams[2] = {0.0f, 0.0f};
    uint32_t pathMode = 0;          // AuPathMode bits
    uint32_t transitionTimeMs = 0;  // from a path's last vertex to the next path's first
    AuArray<AuPathVertex> vertices;
    AuArray<AuPathListItem> playlist;  // each entry points into `vertices`
    // Step mode: the path the node's next play takes. Only the node's own
    // record keeps one (the flags are its own); an instance's copy has none.
    AuPathState savedPath;

    // From bank bytes: `vertexCount` vertices of 16 bytes and `itemCount`
    // items of 8 ({first vertex, vertex count}), ranges 0. The previous
    // playlist goes first. AU_InvalidParameter without vertices or items;
    // AU_Fail for a path that starts or ends outside the vertices;
    // AU_InsufficientMemory. The record has no playlist after a failure.
    // The transition time is applied either way.
    AURESULT BuildPathPlayList(const uint8_t* vertexBytes, uint32_t vertexCount,
                               const uint8_t* itemBytes, uint32_t itemCount);
    // Stores the time and makes it the duration of every path's last vertex.
    void SetTransitionTime(uint32_t ms);
    // `count` pairs of u32 ranges (x, then z), one per playlist entry from
    // the first; pairs past the playlist are skipped.
    void SetPathRanges(const uint8_t* rangeBytes, uint32_t count);
    // An instance's own copy, without the saved path.
    AURESULT CopyFrom(const CAuPositioningRecord& other);
    // Frees the saved played flags and the path arrays.
    void FreePaths();
};

// What the positioning query answers for a node.
struct AuPositioningInfo {
    float centerPercent;       // 0..1
    uint32_t positioningType;  // 1 2-D, 2 path, 3 game-defined
    bool updateEachFrame;
    bool spatialized;
    bool hasAttenuation;
    bool coneEnabled;
    float coneInsideAngle;  // radians, half angles
    float coneOutsideAngle;
    float coneOutsideVolume;  // dB
    float coneLowPass;
    float maxDistance;           // the distance curve's last point
    float volumeAtMaxDistance;   // and its level there
    float auxAtMaxDistance;      // the auxiliary send's curve there
    float lowPassAtMaxDistance;  // the low-pass curve there
};

// What GetPan answers.
struct AuPanAnswer {
    float x = 0.0f;
    float y = 0.0f;
    bool pannerEnabled = false;
    bool fromRtpc = false;  // a game parameter drove one of the values
};

// The positioning query of a node: AU_IDNotFound when it is not loaded,
// AU_NotCompatible for a node without positioning (a bus).
AURESULT AuGetPositioningInfo(AuUniqueID nodeId, AuPositioningInfo& info);

class CAuActorNode : public CAuPropertyNode {
public:
    explicit CAuActorNode(AuUniqueID id);
    // Frees the records, the positioning record, the ranges and the layers.
    ~CAuActorNode() override;

    // Rounded to tenths of a dB (half away from zero); the instances hear of
    // the change first. A range is kept when one bound is not 0 or a range
    // was kept before.
    virtual void SetVolumeAndRange(float value, float minimum, float maximum);
    virtual void SetLFEAndRange(float value, float minimum, float maximum);
    // Truncated to whole cents, and to 0..100 as a byte.
    virtual void SetPitchAndRange(float value, float minimum, float maximum);
    virtual void SetLPFAndRange(float value, float minimum, float maximum);
    virtual void SetLoopRange(int16_t minimum, int16_t maximum);
    // A draw from the loop range; 0 without ranges.
    int16_t DrawLoopOffset() const;
    const CAuRandomRanges* Ranges() const { return m_pRanges; }

    virtual void UnmuteAllObjects(AuCurveInterpolation curve, int32_t timeMs);
    void UnmuteAll(AuCurveInterpolation curve, int32_t timeMs) override;
    virtual void ResetFeedbackVolume(AuCurveInterpolation curve, int32_t timeMs);
    void SetFeedbackVolumeAndRange(float value, float minimum, float maximum) override;
    void SetFeedbackLPFAndRange(float value, float minimum, float maximum) override;
    // The base value plus a draw from the feedback range.
    float GetFeedbackVolume(AuGameObjectID gameObject) override;
    float GetFeedbackLPF(AuGameObjectID gameObject) override;
    void GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                               bool first) override;

    // AU_InsufficientMemory when the list cannot grow.
    AURESULT AttachLayer(IAuAttachedLayer* layer);
    // AU_Fail without any layer attached.
    AURESULT DetachLayer(IAuAttachedLayer* layer);
    uint32_t NumLayers() const { return m_layers.Length(); }

    void UnsetRtpc(uint32_t paramId, uint32_t curveId) override;
    void UpdatePanRtpcFlag() override;
    CAuActorNode* AsActorNode() override { return this; }
    bool HasPositioning() const override { return m_pPositioning != nullptr; }

    AURESULT SetInitialParams(AuItemCursor& cursor) override;
    AURESULT SetInitialFxParams(AuItemCursor& cursor, bool alreadyExists) override;
    AURESULT SetPositioningParams(AuItemCursor& cursor) override;
    AURESULT SetAdvancedSettingsParams(AuItemCursor& cursor) override;

    // The node whose positioning applies: the first on the way up that has a
    // record, overrides its parent's, or has no parent.
    CAuActorNode* PositioningOwner();
    AURESULT GetPositioningInfo(AuPositioningInfo& info);
    const CAuPositioningRecord* Positioning() const { return m_pPositioning; }
    // The node's saved path state lives in its record; instances move it on.
    CAuPositioningRecord* Positioning() { return m_pPositioning; }
    AuPanAnswer GetPan(AuGameObjectID gameObject);
    float PanX() const { return m_panX; }
    float PanY() const { return m_panY; }
    bool PannerEnabled() const { return m_pannerEnabled != 0; }
    uint16_t CenterPercent() const { return m_centerPercent; }
    uint16_t VirtualBehaviour() const { return m_virtualBehaviour; }
    uint16_t BehaviourOnReturn() const { return m_behaviourOnReturn; }

protected:
    void AddActorParameters(AuAudioParams& params, uint32_t mask,
                            AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject,
                            bool drawRandom, AuAudioParams* randomOffsets) override;
    // Null when the record cannot be made.
    CAuRandomRanges* RangesFor(float minimum, float maximum);
    CAuPositioningRecord* EnsurePositioning();

    float m_panX = 0.0f;
    float m_panY = 0.0f;
    uint8_t m_pannerEnabled = 0;
    uint16_t m_centerPercent = 0;
    CAuPositioningRecord* m_pPositioning = nullptr;
    CAuRandomRanges* m_pRanges = nullptr;
    uint16_t m_virtualBehaviour = 0;   // 0 keep playing, 1 kill, 2 go virtual
    uint16_t m_behaviourOnReturn = 0;  // 0 restart, 1 elapsed time, 2 resume
    AuArray<IAuAttachedLayer*> m_layers;
};
