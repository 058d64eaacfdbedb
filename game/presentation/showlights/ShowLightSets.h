// The show's authored structure, as builtin-model components on their own
// entities. A section set (TQSLSectionSet) says what plays during one light
// category: it lists sequences. A sequence (TQSLSequence) lists behaviours
// and the light groups they act on and decides whether they run side by
// side or one after another, whether it repeats and in which order; its
// behaviours answer BehaviorDone each time they complete a cycle on a light.
//
// Main thread only.
#pragma once

#include <map>
#include <vector>

#include "game/presentation/showlights/ShowLightProperties.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Streams/DataStream.h"

class TQSLSequence : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQSLSequence, 0x0701101C)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x82E77FA8;
    static constexpr tun::PropertyID kName = 0x03BD1C9B;
    static constexpr tun::PropertyID kLightGroups = 0x5BADFB33;
    static constexpr tun::PropertyID kBehaviors = 0xBFF0353A;
    static constexpr tun::PropertyID kLoop = 0x2A601ED0;
    static constexpr tun::PropertyID kShuffle = 0xA6791D0B;
    static constexpr tun::PropertyID kPlayBehaviorsInOrder = 0x5A0D052B;
    static constexpr tun::PropertyID kGroupByGroup = 0x995F0CF4;
    static constexpr tun::PropertyID kSequenceRate = 0xC7C78272;
    static constexpr tun::BehaviorID kResolveReferences = 0x2866EB79;
    static constexpr tun::BehaviorID kBehaviorDone = 0xB3960FA3;
    // What a behaviour entity answers once a frame for one light.
    static constexpr tun::BehaviorID kUpdate = 0x45A3D847;
    // Read on the behaviour entities.
    static constexpr tun::PropertyID kRepeats = 0x4AA3305A;
    static constexpr uint32_t kDone = 0xFFFFFFFF;

    static tun::IBuiltinModel* Create() { return new TQSLSequence(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;

    void ResolveBehaviors();
    void Update(float dt);
    void StepBehavior(uint32_t behavior, float dt);
    // Repeats then behaviour index, in the stream's byte order.
    void OnBehaviorDone(tov::DataStream* arguments);
    void OnBehaviorDone(int32_t repeats, uint32_t behavior);
    void Reset();

    bool IsFinished() const { return m_finished; }
    void ClearFinished() { m_finished = false; }
    bool IsActive() const { return m_active; }
    bool IsStarted() const { return m_started; }
    uint32_t GetCurrentBehavior() const { return m_currentBehavior; }
    uint32_t GetCurrentGroup() const { return m_currentGroup; }
    const std::vector<uint32_t>& GetCompletions() const { return m_completions; }
    const std::vector<uint32_t>& GetOrder() const { return m_order; }

    // Bound to the properties.
    tun::TypedProperty<tun::StringType> m_name;
    tun::AssocProperty<tun::StringType> m_lightGroups;
    tun::AssocProperty<tun::EntityRefType> m_behaviors;
    tun::TypedProperty<tun::BooleanType> m_loop;
    tun::TypedProperty<tun::BooleanType> m_shuffle;
    tun::TypedProperty<tun::BooleanType> m_playBehaviorsInOrder;
    tun::TypedProperty<tun::BooleanType> m_groupByGroup;
    tun::TypedProperty<tun::Float32Type> m_sequenceRate;

private:
    // The b-th entry of Behaviors in key order; 0 when there is none.
    tun::EntityID BehaviorAt(uint32_t behavior) const;
    uint32_t DrivenLightCount() const;
    void ShuffleOrder();
    // The stream of one Update's arguments, rewound: the last one when the
    // callee let it go untouched, else a new one.
    tov::SmartPointer<tov::DataStream> TakeArguments();

    bool m_active = false;
    uint32_t m_currentBehavior = 0;
    uint32_t m_currentGroup = 0;
    bool m_finished = false;
    bool m_started = false;
    std::vector<uint32_t> m_order;        // behaviour indices in play order
    std::vector<uint32_t> m_completions;  // per behaviour; kDone = done this pass
    tov::SmartPointer<tov::DataStream> m_arguments;
};

class TQSLSectionSet : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQSLSectionSet, 0x0701101D)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xA03C0D1B;
    static constexpr tun::PropertyID kName = 0x03BD1C9B;
    static constexpr tun::PropertyID kSequences = 0x64A9B006;
    static constexpr tun::PropertyID kCategory = 0x60B7D572;
    static constexpr tun::PropertyID kPlaySequencesInOrder = 0x0AB05CEC;
    static constexpr tun::BehaviorID kResolveReferences = 0x2866EB79;

    // A behaviour's handler, run with the set and the call's argument.
    using Handler = void (TQSLSectionSet::*)(tov::DataStream* arguments);
    using HandlerMap = std::map<tun::BehaviorID, Handler>;

    static tun::IBuiltinModel* Create() { return new TQSLSectionSet(); }
    // Registers with the show-lights system; the destructor unregisters.
    TQSLSectionSet();
    ~TQSLSectionSet() override;
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    // The framework's dispatch: the descriptor's id through InvokeBehavior.
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    // Runs the handler of the behaviour; false when the set has none.
    bool InvokeBehavior(tun::BehaviorID behavior, tov::DataStream* arguments);
    // The handlers by behaviour, shared by every set.
    static const HandlerMap& GetHandlers();

    // The set's ResolveReferences: the sequence components of the
    // referenced entities, in key order; null references are dropped.
    void ResolveSequences();
    void Update(float dt);
    void Reset();
    // The show-lights system's sort of its sets by their section (the
    // category): "intro", "solo", "chorus", "verse", "ambient", then every
    // other name.
    static bool Before(const TQSLSectionSet& a, const TQSLSectionSet& b);

    const tov::utf8string& GetName() const { return m_name.Get(); }
    const tov::utf8string& GetCategory() const { return m_category.Get(); }
    void SetForced(bool forced) { m_forced = forced; }
    bool IsForced() const { return m_forced; }
    uint32_t GetCurrentSequence() const { return m_currentSequence; }
    const std::vector<TQSLSequence*>& GetSequences() const { return m_resolved; }

    tun::TypedProperty<tun::StringType> m_name;
    tun::AssocProperty<tun::EntityRefType> m_sequences;
    tun::TypedProperty<tun::StringType> m_category;
    tun::TypedProperty<tun::BooleanType> m_playSequencesInOrder;

private:
    void OnResolveReferences(tov::DataStream* arguments);

    bool m_forced = false;
    uint32_t m_currentSequence = 0;
    // Components of the referenced entities, held so a removed entity does
    // not leave a dangling pointer.
    std::vector<TQSLSequence*> m_resolved;
    std::vector<tov::SmartPointer<tun::IBuiltinModel>> m_held;
};
