// TQTrailEffect: a ribbon trail behind a moving point, as the arcade
// minigames draw them. The owner feeds the point each frame (AddPoint, or
// UpdateFromTarget with a node to follow); the trail keeps up to the
// process-wide maximum of points and rebuilds one, two or three textured
// ribbons through them ("Trail Mesh" meshes, one per ribbon), tinted by
// their "SelectedColor" through the trail material.
//
// Life: constructed (no meshes) -> Start (meshes made, the texture asked
// for) -> the texture's location arrives (HandleMessage) -> points taken
// while `enabled` -> Hide or Stop; a stopped trail may start again.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

class KyAVObject;
class KyMaterial;
class KyMesh;
class KyTexture;
namespace tov {
class AssetLocatorResponse;
}

class TQTrailEffect : public tov::IBase {
    TOV_DECLARE_CLASS(TQTrailEffect, 0x0701102A)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The maximum point count of every trail: 100 until a single-ribbon
    // trail is made, 15 from then on for the rest of the run. A trail's
    // meshes are sized by the value when they are made.
    static constexpr uint32_t kInitialMaxPoints = 100;
    static constexpr uint32_t kLoweredMaxPoints = 15;
    // Points closer to the head than this (squared) are not taken.
    static constexpr float kMinimumStepSquared = 0.0001f;
    // No point is taken while the half width is below this.
    static constexpr float kMinimumWidth = 0.1f;
    static constexpr uint32_t kSlotCount = 6;
    static constexpr const char* kMeshName = "Trail Mesh";

    // 1, 2 or 3 ribbons; any other count draws as one ribbon without the
    // length limit.
    explicit TQTrailEffect(int32_t ribbonCount);
    ~TQTrailEffect() override;
    TQTrailEffect(const TQTrailEffect&) = delete;
    TQTrailEffect& operator=(const TQTrailEffect&) = delete;

    // Asks the asset locator for the texture (the answer comes through
    // HandleMessage), makes the meshes, keeps width and duration. A width
    // or duration that is not a finite number counts as 0 (no points).
    void Start(const tov::utf8string& textureName, float width, float duration);
    // The locator's answer on the trail's own category: its first path
    // becomes the texture of every ribbon. Other categories are ignored.
    void HandleMessage(tov::AssetLocatorResponse* message, const tov::Category& category);
    // Takes the point and rebuilds the ribbons; a non-finite position or
    // time step is refused.
    void AddPoint(const KyPoint3& position, float timeStep);
    // AddPoint with the target's world translation plus the offset; nothing
    // without a target.
    void UpdateFromTarget(float timeStep);
    void SetFollowTarget(KyAVObject* node, const KyPoint3& offset);
    // Into the "SelectedColor" of every ribbon mesh.
    void SetSelectedColor(const KyColorA& color);
    // Takes no more points and culls the ribbons.
    void Hide();
    // Removes the meshes, forgets the texture, starts the points over.
    void Stop();

    static uint32_t GetMaxPointCount();

    // ---- What the owner sets directly (before or after Start).
    float maxLength;        // longest single-ribbon trail; longer ones lose their oldest points
    int32_t blendMode = 1;  // 0 none, 1 alpha (source alpha, inverse), 2 additive (one, one); at Start
    bool depthTest = true;  // depth writes are always off; at Start
    KyPoint3 up{0.0f, 0.0f, 1.0f};   // across direction of one and two ribbons, kept orthogonal
    KyPoint3 up2{0.0f, 0.0f, 1.0f};  // kept for the owner
    bool enabled = false;   // points are taken only while set

    // ---- What the trail shows.
    int32_t GetRibbonCount() const { return m_ribbonCount; }
    uint32_t GetPointCount() const { return m_pointCount; }
    float GetLength() const { return m_length; }
    float GetElapsed() const { return m_elapsed; }
    const KyPoint3& GetHead() const { return m_head; }
    const tov::utf8string& GetTextureName() const { return m_textureName; }
    KyTexture* GetTexture() const;
    const tov::Category& GetResponseCategory() const { return m_responseCategory; }
    // The mesh of a slot (0 for one ribbon, 1-2 for two, 3-5 for three), or null.
    KyMesh* GetMesh(uint32_t slot) const;
    // The pair count the meshes of this trail were made for.
    uint32_t GetMeshPointCount() const { return m_meshPoints; }

private:
    // One point of the trail with the offsets of its vertex pair per ribbon.
    struct Pair {
        KyPoint3 centre;
        std::array<KyPoint3, 6> offsets{};  // two per ribbon, in ribbon order
    };

    uint32_t FirstSlot() const;
    uint32_t SlotCount() const;
    void MakeMesh(uint32_t slot);
    void ReleaseMeshes();
    Pair MakePair(const KyPoint3& centre) const;
    void DropOldestPair();
    void Rebuild(bool shift);
    void WriteMesh(uint32_t ribbon, KyMesh& mesh) const;

    float m_width = 0.0f;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
    float m_length = 0.0f;
    struct Slot {
        KyPointer<KyMesh> mesh;
        uint32_t sceneHandle = 0;
    };
    std::array<Slot, kSlotCount> m_meshes;
    KyPoint3 m_previous;
    KyPoint3 m_head;
    uint32_t m_pointCount = 0;
    KyPointer<KyTexture> m_texture;
    tov::utf8string m_textureName;
    tov::Category m_responseCategory = tov::InvalidCategory;
    bool m_subscribed = false;
    KyPointer<KyMaterial> m_material;
    int32_t m_ribbonCount;
    KyPoint3 m_side{1.0f, 0.0f, 0.0f};
    KyPoint3 m_direction{0.0f, 1.0f, 0.0f};
    KyPointer<KyAVObject> m_followTarget;
    KyPoint3 m_followOffset;
    uint32_t m_meshPoints = 0;
    std::vector<Pair> m_pairs;  // the points in use, oldest first
};

using TQTrailEffectPtr = tov::SmartPointer<TQTrailEffect>;
