// Effects (bank items of type 19) and environments (type 18): an effect
// plug-in's parameter object, its media references and the RTPC curves that
// drive its parameters; environments add six speaker volumes and a bypass.
// `CAuEnvironmentsMgr` holds the obstruction and occlusion curves of banks
// and answers volume and bypass queries by environment id.
//
// Thread safety: read on the bank thread under the engine's global lock;
// changed on the audio thread under the same lock. References change under
// the effect table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SpatialTypes.h"

namespace AU {
class IAuPluginParam;
}

constexpr uint32_t AU_NO_PLUGIN = 0xFFFFFFFF;

// A plug-in parameter driven by a game parameter through a curve.
struct AuFxRTPCCurve {
    AuUniqueID rtpcId;
    uint32_t paramId;
    uint32_t curveId;
    uint32_t scaling;      // AuCurveScaling
    AuCurvePoint* points;  // default pool, owned
    uint32_t count;
};

// Media the effect reads (impulse responses and the like).
struct AuFxMediaRef {
    uint8_t index;
    AuUniqueID mediaId;
};

// The instances of effects that play: the lower engine's effect stages hold
// them, each with a parameter object of its own.
class IAuFxInstances {
public:
    // `object` is the instance's game object, null for none.
    using Visit = void (*)(AU::IAuPluginParam& params, AuGameObjectID gameObject, void* data);
    // Calls `visit` once per live instance of the effect.
    virtual void ForEachInstance(AuUniqueID fxId, Visit visit, void* data) = 0;
    // The environment's instances follow its bypass.
    virtual void SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) = 0;

protected:
    ~IAuFxInstances() = default;
};

// Installed by the lower engine as it starts; null leaves the effects alone
// with their own parameter objects.
void AuSetFxInstances(IAuFxInstances* instances);

class CAuFxBase : public CAuIndexedObject {
public:
    explicit CAuFxBase(AuUniqueID id) : CAuIndexedObject(id, AuIdxEffect) {}
    ~CAuFxBase() override;

    // The whole item body. AU_BankReadShort for a body that ends early; the
    // parameter object's own failure when it refuses its block. An unknown
    // plug-in loads without parameters.
    AURESULT ReadEffect(const uint8_t* body, uint32_t size);
    // An effect the engine makes itself: the plug-in's parameter object with
    // its default values (none when the plug-in has no parameter factory).
    // AU_Fail for a plug-in that is not registered.
    AURESULT InitPlugin(uint32_t pluginKey);
    // Hands a value to the parameter object and to every live instance.
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t size);
    // Replaces the curve of the same parameter and curve id, else adds one;
    // with `notify` every live instance subscribes to it with the
    // game-parameter manager.
    AURESULT AddRTPC(uint32_t paramId, AuUniqueID rtpcId, uint32_t curveId, uint32_t scaling,
                     const AuCurvePoint* points, uint32_t count, bool notify = false);
    void RemoveRTPC(uint32_t paramId, uint32_t curveId, bool notify = false);
    // A new instance's parameter object subscribes to every curve.
    void SubscribeRTPCs(AU::IAuPluginParam& instance, AuGameObjectID gameObject) const;
    // `other` takes copies of this effect's curves (its own go first) and
    // media references; with `notify` its live instances follow.
    AURESULT CloneInto(CAuFxBase& other, bool notify = false) const;

    // A run-time copy under `id` (its top bit set), in the effect table with
    // one reference: the plug-in, a clone of the parameter object, the
    // curves and media. Null when there is no parameter object to clone or a
    // copy cannot be made.
    CAuFxBase* CreateClone(AuUniqueID id) const;

    uint32_t PluginKey() const { return m_pluginKey; }
    AU::IAuPluginParam* Params() const { return m_params; }
    const AuArray<AuFxRTPCCurve>& Curves() const { return m_curves; }
    const AuArray<AuFxMediaRef>& Media() const { return m_media; }
    virtual bool IsEnvironment() const { return false; }

private:
    void FreeCurves();

    uint32_t m_pluginKey = AU_NO_PLUGIN;
    AU::IAuPluginParam* m_params = nullptr;
    AuArray<AuFxRTPCCurve> m_curves;
    AuArray<AuFxMediaRef> m_media;
};

class CAuEnvironment : public CAuFxBase {
public:
    explicit CAuEnvironment(AuUniqueID id) : CAuFxBase(id) {}
    bool IsEnvironment() const override { return true; }

    AuSpeakerVolumes volumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    bool bypass = false;
};

class CAuEnvironmentsMgr {
public:
    enum Kind : uint32_t { Obstruction = 0, Occlusion = 1 };
    enum Curve : uint32_t { Volume = 0, LowPass = 1 };

    static CAuEnvironmentsMgr& Get();
    // Installs the readers of effect and environment items and of the
    // obstruction curves; at engine start.
    static void InstallBankReaders();
    // The audio thread's handlers of environment volumes (command 20),
    // environment bypass (21) and effect parameters (42); at engine start.
    static void RegisterCommandHandlers();

    // AU_Fail when the environment is not loaded.
    AURESULT SetEnvironmentVolumes(AuUniqueID environmentId, const AuSpeakerVolumes& volumes);
    // All zero when the environment is not loaded.
    AuSpeakerVolumes GetEnvironmentVolumes(AuUniqueID environmentId);
    AURESULT SetBypass(AuUniqueID environmentId, bool bypass);
    // True while the global bypass is set and for an environment not loaded.
    bool IsBypassed(AuUniqueID environmentId);
    void SetGlobalBypass(bool bypass) { m_globalBypass = bypass; }

    // Copies the points: AU_InvalidParameter for none, AU_InsufficientMemory
    // when they cannot be kept.
    AURESULT SetCurve(Kind kind, Curve curve, const AuCurvePoint* points, uint32_t count,
                      uint32_t scaling, bool enabled);
    // 0 for a disabled curve; x in percent.
    float EvaluateCurve(Kind kind, Curve curve, float x) const;
    // The ENVS reader's receiver: a curve without points is disabled.
    static void SetCurveFromBank(uint32_t which, bool enabled, uint32_t scaling,
                                 const AuCurvePoint* points, uint32_t count);
    // Frees the curves; at engine shutdown.
    void Term();

private:
    struct CurveSlot {
        AuCurve curve;
        bool enabled = false;
    };
    CurveSlot m_curves[4];
    bool m_globalBypass = false;
};
