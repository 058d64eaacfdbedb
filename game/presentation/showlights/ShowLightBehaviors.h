// The show-light behaviours: each changes one aspect of the lights a
// sequence hands it, once per light per frame (behaviour Update), and
// answers the sequence with BehaviorDone each time a light completes a
// cycle. Per-light state lives in the light's TQShowLightRecord; the
// record's claimed flag of the aspect keeps two behaviours of one kind from
// driving the same light at once. Timed phases count in beats: a rate r
// lasts P / r seconds for the beat period P; with P not above 0 nothing
// changes.
//
// Main thread only.
#pragma once

#include <vector>

#include "game/presentation/showlights/ShowLightProperties.h"
#include "game/presentation/showlights/ShowLightsSystem.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Object/IBase.h"

class ITQSLBehavior : public tun::IBuiltinModelImpl {
public:
    TOV_DECLARE_INTERFACE(ITQSLBehavior, 0x07011017, tun::IBuiltinModelImpl)

    static constexpr tun::PropertyID kName = 0x03BD1C9B;
    static constexpr tun::PropertyID kRepeats = 0x4AA3305A;
    static constexpr tun::BehaviorID kResolveReferences = 0x2866EB79;
    static constexpr tun::BehaviorID kResolveReferencesAlso = 0xBAD74A34;
    static constexpr tun::BehaviorID kUpdate = 0x45A3D847;
    static constexpr tun::BehaviorID kNothing = 0x45C6CB49;
    static constexpr tun::BehaviorID kResetBehavior = 0x61854DA3;
    static constexpr tun::BehaviorID kBehaviorDone = 0xB3960FA3;

    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;

    // dt, light index, behaviour index, sequence entity id.
    void Update(tov::DataStream* arguments);
    void Update(float dt, uint32_t light, uint32_t behavior, tun::EntityID sequence);
    void ResetBehavior();

    bool IsRunning() const { return m_running; }
    bool Claims(uint32_t light) const { return light < m_claims.size() && m_claims[light]; }

    tun::TypedProperty<tun::StringType> m_name;
    tun::TypedProperty<tun::SInt32Type> m_repeats{1};

protected:
    // The record's claimed flag of the class's aspect.
    virtual bool& ClaimedFlag(TQShowLightRecord& record) const = 0;
    // One step on the light; true when it completed a cycle.
    virtual bool Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) = 0;

    template <typename Component>
    static void AddCommon(tun::PropertyAccessorMap& table) {
        TQSLAddField(table, kName, &Component::m_name);
        TQSLAddField(table, kRepeats, &Component::m_repeats);
    }

private:
    void ClaimLight(uint32_t light, TQShowLightRecord& record);
    void ReleaseLight(uint32_t light, TQShowLightRecord& record);

    std::vector<bool> m_claims;  // bit l: this behaviour drives light l
    bool m_running = false;
};

class TQSLBehaviorColor : public ITQSLBehavior {
    TOV_DECLARE_CLASS(TQSLBehaviorColor, 0x0701101B)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x9D1FA265;
    static constexpr tun::PropertyID kColorA = 0xA7D6D872;
    static constexpr tun::PropertyID kColorB = 0x45A0E0D7;
    static constexpr tun::PropertyID kHoldRate = 0xD2246FF2;
    static constexpr tun::PropertyID kFadeRate = 0x6598C511;

    static tun::IBuiltinModel* Create() { return new TQSLBehaviorColor(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    tun::TypedProperty<tun::ColorType> m_colorA;
    tun::TypedProperty<tun::ColorType> m_colorB;
    tun::TypedProperty<tun::Float32Type> m_holdRate;
    tun::TypedProperty<tun::Float32Type> m_fadeRate;

protected:
    bool& ClaimedFlag(TQShowLightRecord& record) const override { return record.colorClaimed; }
    bool Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) override;
};

class TQSLBehaviorFading : public ITQSLBehavior {
    TOV_DECLARE_CLASS(TQSLBehaviorFading, 0x0701101A)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x6FB6FCD6;
    static constexpr tun::PropertyID kFadeUpRate = 0x6D96ADCD;
    static constexpr tun::PropertyID kFadeDownRate = 0x45987BD0;
    static constexpr tun::PropertyID kHoldRate = 0x2CCE0849;
    static constexpr tun::PropertyID kIntensityRange = 0xC04ED82A;
    static constexpr tun::PropertyID kDoneAtTop = 0xBB777173;
    static constexpr tun::PropertyID kDoneAtBottom = 0x3A8DEC1B;

    static tun::IBuiltinModel* Create() { return new TQSLBehaviorFading(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    tun::TypedProperty<tun::Float32Type> m_fadeUpRate;
    tun::TypedProperty<tun::Float32Type> m_fadeDownRate;
    tun::TypedProperty<tun::Float32Type> m_holdRate;
    tun::TypedProperty<tun::Point2Type> m_intensityRange;
    tun::TypedProperty<tun::BooleanType> m_doneAtTop{true};
    tun::TypedProperty<tun::BooleanType> m_doneAtBottom{false};

protected:
    bool& ClaimedFlag(TQShowLightRecord& record) const override { return record.fadingClaimed; }
    bool Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) override;
};

class TQSLBehaviorRotation : public ITQSLBehavior {
    TOV_DECLARE_CLASS(TQSLBehaviorRotation, 0x07011019)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x382F7617;
    static constexpr tun::PropertyID kAxis = 0xCA2C3FCF;
    static constexpr tun::PropertyID kNegativeLimit = 0x8FCD6031;
    static constexpr tun::PropertyID kPositiveLimit = 0x9B85552E;
    static constexpr tun::PropertyID kSwingRate = 0x73DEAA51;
    static constexpr tun::PropertyID kHoldRate = 0x853DB31D;

    static tun::IBuiltinModel* Create() { return new TQSLBehaviorRotation(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    tun::TypedProperty<tun::StringType> m_axis{tov::utf8string("X")};
    tun::TypedProperty<tun::UInt32Type> m_negativeLimit;
    tun::TypedProperty<tun::UInt32Type> m_positiveLimit;
    tun::TypedProperty<tun::Float32Type> m_swingRate;
    tun::TypedProperty<tun::Float32Type> m_holdRate;

protected:
    bool& ClaimedFlag(TQShowLightRecord& record) const override { return record.rotationClaimed; }
    bool Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) override;

private:
    // Moves the swing angle one step; true when the swing has arrived.
    bool Advance(TQShowLightRecord& record, float period, float dt, tov::Point3& direction) const;
    float Speed(float angle, float period) const;
};

// An associative Float32 that also keeps its keys in the order they were
// first added (removing a key leaves its place in the order).
class TQSLBehaviorAnimation : public ITQSLBehavior {
    TOV_DECLARE_CLASS(TQSLBehaviorAnimation, 0x07011018)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xE93202A2;
    static constexpr tun::PropertyID kAnimationSequences = 0x92FE332E;

    static tun::IBuiltinModel* Create() { return new TQSLBehaviorAnimation(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    tun::AssocProperty<tun::Float32Type> m_sequences;
    std::vector<tov::utf8string> m_sequenceOrder;

protected:
    bool& ClaimedFlag(TQShowLightRecord& record) const override { return record.animationClaimed; }
    bool Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) override;
};
