// Colliders: a rectangle or a sphere on a scene object off which particles
// bounce in the colliders step; a hit can also ask for the particle's
// death or for spawning from it. As with forces, each pass an active
// collider prepares its block in the system's simulation space (Update)
// and the step copies it into the kernel's buffer. Each class keeps its own
// type (a stored value that differs is ignored). Updating thread only.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"

class KyAVObject;
class KyPSParticleSystem;
class KyPSSpawner;

namespace KyPSColliderType {
constexpr int32_t kPlanar = 0;
constexpr int32_t kSpherical = 1;
constexpr uint32_t kCount = 2;
// "COLLIDER_PLANAR", "COLLIDER_SPHERICAL"; null for any other value.
const char* GetName(int32_t type);
}  // namespace KyPSColliderType

struct KyPSColliderData {
    float bounce = 1.0f;
    uint16_t spawnerID = 0xFFF;
    bool spawnOnCollide = false;
    bool dieOnCollide = false;
};
struct KyPSSphericalData {
    KyPSColliderData collider;
    float radius = 1.0f;
    KyPoint3 center;
    float scaledRadiusSquared = 1.0f;
    float scaledRadius = 1.0f;
};
struct KyPSPlanarData {
    KyPSColliderData collider;
    float width = 1.0f;
    float height = 1.0f;
    KyPoint3 xAxis{1.0f, 0.0f, 0.0f};
    KyPoint3 yAxis{0.0f, 1.0f, 0.0f};
    KyPoint3 position;
    KyMatrix3 rotation = KyTransform::Identity();
    KyPlane plane;
    KyPoint3 simulationXAxis{1.0f, 0.0f, 0.0f};
    KyPoint3 simulationYAxis{0.0f, 1.0f, 0.0f};
    float halfWidthSquared = 0.0f;
    float halfHeightSquared = 0.0f;
};
static_assert(sizeof(KyPSColliderData) == 8 && sizeof(KyPSSphericalData) == 32 &&
              sizeof(KyPSPlanarData) == 136);

class KyPSCollider : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KyPSCollider() override = default;

    virtual uint32_t GetDataSize() const = 0;
    virtual const void* GetData() const = 0;
    // Enters the spawner in the system's spawner table for this pass; the
    // subclasses then refresh their geometry when a transform moved.
    // Always true.
    virtual bool Update(KyPSParticleSystem* system, float time);

    int32_t GetType() const { return m_iType; }
    bool GetActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    KyPSSpawner* GetSpawner() const { return m_pkSpawner; }
    void SetSpawner(KyPSSpawner* spawner) { m_pkSpawner = spawner; }
    KyAVObject* GetColliderObject() const { return m_pkObject; }
    void SetColliderObject(KyAVObject* object) { m_pkObject = object; }
    float GetBounce() const { return m_pkData->bounce; }
    void SetBounce(float bounce) { m_pkData->bounce = bounce; }
    bool GetSpawnOnCollide() const { return m_pkData->spawnOnCollide; }
    void SetSpawnOnCollide(bool spawn) { m_pkData->spawnOnCollide = spawn; }
    bool GetDieOnCollide() const { return m_pkData->dieOnCollide; }
    void SetDieOnCollide(bool die) { m_pkData->dieOnCollide = die; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    // The block is the subclass's member, made after this base: the
    // subclass's constructor sets the collider data (SetCollider).
    KyPSCollider(int32_t type, KyPSColliderData* data, KyPSSpawner* spawner, KyAVObject* object)
        : m_pkData(data), m_pkSpawner(spawner), m_iType(type), m_pkObject(object) {}
    void SetCollider(float bounce, bool spawnOnCollide, bool dieOnCollide);
    void CopyMembers(KyPSCollider* clone, KyCloneContext& context);
    // True when the object's or the system's world transform differs from
    // the cached copies; they are then cached.
    bool Moved(const KyPSParticleSystem* system);

private:
    KyPSColliderData* m_pkData;
    KyPSSpawner* m_pkSpawner = nullptr;  // not owned
    int32_t m_iType;
    bool m_bActive = true;
    KyAVObject* m_pkObject = nullptr;  // not owned
    KyTransform m_kObjectWorld{KyTransform::Identity(), {-FLT_MAX, -FLT_MAX, -FLT_MAX}, -FLT_MAX};
    KyTransform m_kSystemWorld{KyTransform::Identity(), {-FLT_MAX, -FLT_MAX, -FLT_MAX}, -FLT_MAX};
};

class KyPSSphericalCollider : public KyPSCollider {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSphericalCollider)
public:
    KyPSSphericalCollider();
    KyPSSphericalCollider(float bounce, bool spawnOnCollide, bool dieOnCollide,
                          KyPSSpawner* spawner, KyAVObject* object, float radius);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    bool Update(KyPSParticleSystem* system, float time) override;
    float GetRadius() const { return m_kData.radius; }
    // A negative radius is ignored.
    void SetRadius(float radius);
    const KyPSSphericalData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSSphericalData m_kData;
};

class KyPSPlanarCollider : public KyPSCollider {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSPlanarCollider)
public:
    KyPSPlanarCollider();
    KyPSPlanarCollider(float bounce, bool spawnOnCollide, bool dieOnCollide, KyPSSpawner* spawner,
                       KyAVObject* object, float width, float height, const KyPoint3& xAxis,
                       const KyPoint3& yAxis);
    uint32_t GetDataSize() const override { return sizeof(m_kData); }
    const void* GetData() const override { return &m_kData; }
    // Computes at the first update, and after a transform moved.
    bool Update(KyPSParticleSystem* system, float time) override;
    float GetWidth() const { return m_kData.width; }
    void SetWidth(float width) { m_kData.width = width; }
    float GetHeight() const { return m_kData.height; }
    void SetHeight(float height) { m_kData.height = height; }
    const KyPoint3& GetXAxis() const { return m_kData.xAxis; }
    void SetXAxis(const KyPoint3& axis) { m_kData.xAxis = axis; }
    const KyPoint3& GetYAxis() const { return m_kData.yAxis; }
    void SetYAxis(const KyPoint3& axis) { m_kData.yAxis = axis; }
    const KyPSPlanarData& GetBlock() const { return m_kData; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSPlanarData m_kData;
};
