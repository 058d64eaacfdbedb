// The show lights' test world: the game world of the play tests with the
// show-light models registered, full and plain light models, a song game
// double whose current marker and sections the tests set, and helpers that
// build lights, behaviours, sequences and section sets as entities.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/play/tests/GameWorld.h"
#include "game/presentation/showlights/ShowLightBehaviors.h"
#include "game/presentation/showlights/ShowLightModels.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "game/presentation/showlights/ShowLightsSystem.h"
#include "runtime/tiv/scenegraph/AttachKyfProperties.h"
#include "runtime/tun/CoreRuntime/AttachKyfData.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace showlighttest {

// Runs show-light tests against a real entity world. String helpers assemble the XML of flat
// models, the fixture adds those models to the world, and tests spawn entities from them and read
// or write properties by id. The game, session and presenter doubles are plain members of the
// fixture whose addresses go to the system singleton, so a test steers the system by changing
// their public fields. Setup order matters: built-in models are registered before the world
// starts, and the flat models that mix them in come last. Teardown lets go of the entities first,
// then the world, then the singleton.
inline std::string Id(uint32_t id) {
    return std::to_string(id);
}

inline std::string Own(uint32_t id, const char* name, const char* type, const char* value) {
    return gameworld::Property(id, name, type, value);
}

// Builds a property backed by a built-in model: `source` has to be the name that the Mixin of the
// same model text carries. All arguments are pasted in without escaping, so a quote or an
// ampersand in a value would break the XML.
inline std::string Of(const char* source, uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + Id(id) + "\" name=\"" + name + "\" type=\"" + type + "\" source=\"" + source +
           "\"><set value=\"" + value + "\"/><trait value=\"Mutable\"/></property>";
}

// An associative property gets no set element and so has no default entry; tests add entries by
// key through Key, Ref or Attach.
inline std::string OfAssoc(const char* source, uint32_t id, const char* name, const char* type) {
    return "<property id=\"" + Id(id) + "\" name=\"" + name + "\" type=\"" + type + "\" source=\"" + source +
           "\"><trait value=\"Mutable\"/></property>";
}

// Like OfAssoc but without a source, for associative properties that belong to the flat model
// itself, such as the attachments of FullLight.
inline std::string OwnAssoc(uint32_t id, const char* name, const char* type) {
    return "<property id=\"" + Id(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><trait value=\"Mutable\"/></property>";
}

// The type attribute is written just for built-in components. The light models pass false for
// TQShowLight, which is mixed in as an ordinary model.
inline std::string Mixin(const char* name, uint32_t id, bool builtin) {
    return "<mixin id=\"" + Id(id) + "\" name=\"" + name + "\"" + (builtin ? " type=\"BuiltinModel\"" : "") + "/>";
}

// The Immediate trait goes with how tests run these behaviours: Resolve uses CallImmediateBehavior
// and expects the work done on return.
inline std::string Builtin(const char* source, const char* name, uint32_t id) {
    return "<behavior id=\"" + Id(id) + "\" name=\"" + name + "\" type=\"Builtin\" source=\"" + source +
           "\"><trait value=\"Immediate\"/></behavior>";
}

// The song game: markers map to sections by index; names per section.
class Game : public ITQShowLightsGame {
public:
    float GetBeatPeriod() const override { return beatPeriod; }
    int32_t GetCurrentMarkerIndex() const override { return marker; }
    bool FindPhraseIterationAt(int32_t index, int32_t& section) const override {
        // An index out of range leaves `section` as the caller had it. With markerSections {0,
        // -1}, index 2 returns false and writes nothing, while index 1 returns false after writing
        // -1.
        if (index < 0 || index >= static_cast<int32_t>(markerSections.size())) return false;
        section = markerSections[static_cast<size_t>(index)];
        // A negative entry stands for a marker without a section, so a test can cover that case
        // without shortening the list.
        return section >= 0;
    }
    tov::utf8string GetSectionName(int32_t section) const override {
        // Precondition: `section` is a valid index into `sections`, such as one that
        // FindPhraseIterationAt has just accepted. Tests that fill markerSections by hand keep its
        // values below sections.size().
        return tov::utf8string(sections[static_cast<size_t>(section)].c_str());
    }
    // One marker per section, in order.
    void Sections(std::vector<std::string> names) {
        // Replaces the earlier song as a whole. Sections({"intro", "verse"}) gives markerSections
        // {0, 1} and marker 0; an empty list gives no markers and marker -1.
        sections = std::move(names);
        markerSections.clear();
        for (size_t i = 0; i < sections.size(); ++i) markerSections.push_back(static_cast<int32_t>(i));
        marker = sections.empty() ? -1 : 0;
    }
    float beatPeriod = 1.0f;
    int32_t marker = -1;
    // The position is the marker index and the value the section index, so several markers may
    // share one section.
    std::vector<int32_t> markerSections;
    std::vector<std::string> sections;
};

class Session : public ITQShowLightsSession {
public:
    bool IsPaused() const override { return paused; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    // "idle" is 7 and "spin" 9 on every actor.
    uint32_t GetAnimationSequenceID(tun::EntityID, const tov::utf8string& name) const override {
        // The entity id is ignored. Any other name gives kTQNoAnimationSequence, which is how a
        // test asks for a sequence that the actor lacks.
        return name == "idle" ? 7u : name == "spin" ? 9u : kTQNoAnimationSequence;
    }
    bool paused = false;
    // Borrowed from the world; the fixture fills it in before the system gets the session.
    tun::EntityManager* entities = nullptr;
};

class Presenter : public ITQShowLightsPresenter {
public:
    // Keeps the calls in order and repeats included, so a test can tell a light added twice from
    // one added once.
    void AddLight(tun::EntityID light, uint32_t record) override { added.emplace_back(light, record); }
    // Empties the lights but leaves `updates` alone, so that counter covers the whole test.
    void Clear() override { added.clear(); }
    void Update() override { ++updates; }
    std::vector<std::pair<tun::EntityID, uint32_t>> added;
    int updates = 0;
};

class World : public testing::Test {
public:
    World() : world(std::make_unique<gameworld::World>()) {
        // EXPECT and not ASSERT: the fatal form contains a return statement that a constructor
        // does not accept. A failed registration is therefore recorded and setup goes on.
        EXPECT_TRUE(TQRegisterShowLightModels(*world->models));
        EXPECT_TRUE(RegisterAttachKyfPropertyTypes(*world->models));
        world->Start();
        // Set before SetSession below, so the system does not meet a session whose entity manager
        // is still null.
        session.entities = world->entities;
        // The destructor destroys the instance, so each test starts with a new one and no state
        // passes from test to test.
        system = TQShowLightsSystem::GetInstance();
        system->SetSession(&session);
        system->SetPresenter(&presenter);
        system->SetCurrentGame(&game);
        // Comes last because these models name the built-in components registered above as their
        // mixins.
        AddModels();
    }
    ~World() override {
        // The entity pointers are released while the world that made the entities still exists.
        kept.clear();
        // The world goes before the singleton, so anything that its teardown still asks of the
        // system finds the instance there.
        world.reset();
        // The doubles are members and outlive this body, so the pointers handed to the system stay
        // valid until it is gone.
        TQShowLightsSystem::DestroyInstance();
    }

    void AddModels() {
        // The four properties that both light models share. PlainLight has nothing more, which
        // gives tests a light without base values, animation, attachments or fixed rotations.
        const std::string light = Own(kTQLightGroupProperty, "LightGroup", "String", "") +
                                  Own(kTQLightColorProperty, "Color", "Color", "0 0 0") +
                                  Own(kTQLightIntensityProperty, "Intensity", "Float32", "0") +
                                  Own(kTQLightDirectionProperty, "Direction", "Point3", "0 0 0");
        world->AddModel(gameworld::Model(
            "FullLight", kTQFullShowLightModel,
            Mixin("TQShowLight", 0x5A11, false) + light +
                Own(kTQLightBaseColorProperty, "BaseColor", "Color", "0 0 0") +
                Own(kTQLightBaseIntensityProperty, "BaseIntensity", "Float32", "0") +
                Own(kTQLightAnimationSequenceProperty, "AnimationSequenceID", "UInt32", "4294967294") +
                OwnAssoc(kTQLightAttachmentsProperty, "Attachments", "AssocAttachedKyfAsset") +
                OwnAssoc(kTQLightFixedRotationXProperty, "FixedRotationX", "AssocBoolean") +
                OwnAssoc(kTQLightFixedRotationYProperty, "FixedRotationY", "AssocBoolean") +
                OwnAssoc(kTQLightFixedRotationZProperty, "FixedRotationZ", "AssocBoolean")));
        world->AddModel(gameworld::Model("PlainLight", kTQPlainShowLightModel, Mixin("TQShowLight", 0x5A11, false) + light));
        // One string serves as the mixin name and as the source of the properties and behaviours
        // below, so the two cannot drift apart. The other built-in models follow the same pattern.
        const char* c = "TQSLBehaviorColor";
        // The defaults of the two colours differ, so a behaviour spawned without further settings
        // already has a change of colour to show.
        world->AddModel(gameworld::Model(
            "ColorShow", 0x5A20,
            Mixin(c, TQSLBehaviorColor::kModelID, true) + Of(c, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                Of(c, TQSLBehaviorColor::kColorA, "ColorA", "Color", "0 0 0") +
                Of(c, TQSLBehaviorColor::kColorB, "ColorB", "Color", "1 0 0") +
                Of(c, TQSLBehaviorColor::kHoldRate, "ColorHoldRate", "Float32", "0") +
                Of(c, TQSLBehaviorColor::kFadeRate, "FadeRate", "Float32", "1") + Updates(c)));
        const char* f = "TQSLBehaviorFading";
        // Of the two done flags the one for the top starts true. A test that wants the bottom
        // alone has to set both.
        world->AddModel(gameworld::Model(
            "FadeShow", 0x5A21,
            Mixin(f, TQSLBehaviorFading::kModelID, true) + Of(f, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                Of(f, TQSLBehaviorFading::kFadeUpRate, "FadeUpRate", "Float32", "1") +
                Of(f, TQSLBehaviorFading::kFadeDownRate, "FadeDownRate", "Float32", "1") +
                Of(f, TQSLBehaviorFading::kHoldRate, "FadeHoldRate", "Float32", "0") +
                Of(f, TQSLBehaviorFading::kIntensityRange, "IntensityRange", "Point2", "0 1") +
                Of(f, TQSLBehaviorFading::kDoneAtTop, "DoneAtTop", "Boolean", "true") +
                Of(f, TQSLBehaviorFading::kDoneAtBottom, "DoneAtBottom", "Boolean", "false") + Updates(f)));
        const char* r = "TQSLBehaviorRotation";
        // Both limits are UInt32, so the negative one is given as a magnitude: 30, not -30. Both
        // start at 0, and a test that needs a range sets them itself.
        world->AddModel(gameworld::Model(
            "SwingShow", 0x5A22,
            Mixin(r, TQSLBehaviorRotation::kModelID, true) + Of(r, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                Of(r, TQSLBehaviorRotation::kAxis, "Axis", "String", "Z") +
                Of(r, TQSLBehaviorRotation::kNegativeLimit, "NegativeLimit", "UInt32", "0") +
                Of(r, TQSLBehaviorRotation::kPositiveLimit, "PositiveLimit", "UInt32", "0") +
                Of(r, TQSLBehaviorRotation::kSwingRate, "SwingRate", "Float32", "1") +
                Of(r, TQSLBehaviorRotation::kHoldRate, "SwingHoldRate", "Float32", "2") + Updates(r)));
        const char* n = "TQSLBehaviorAnimation";
        world->AddModel(gameworld::Model(
            "AnimationShow", 0x5A23,
            Mixin(n, TQSLBehaviorAnimation::kModelID, true) + Of(n, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                OfAssoc(n, TQSLBehaviorAnimation::kAnimationSequences, "AnimationSequences", "AssocFloat32") +
                Updates(n)));
        const char* q = "TQSLSequence";
        // The value types here decide which helper fits: light groups hold strings and are filled
        // with Key, behaviours hold entity references and are filled with Ref. A sequence takes
        // BehaviorDone where the behaviour models take Update and ResetBehavior.
        world->AddModel(gameworld::Model(
            "Sequence", 0x5A30,
            Mixin(q, TQSLSequence::kModelID, true) + Of(q, TQSLSequence::kName, "Name", "String", "") +
                OfAssoc(q, TQSLSequence::kLightGroups, "LightGroups", "AssocString") +
                OfAssoc(q, TQSLSequence::kBehaviors, "Behaviors", "AssocEntityRef") +
                Of(q, TQSLSequence::kLoop, "Loop", "Boolean", "false") +
                Of(q, TQSLSequence::kShuffle, "Shuffle", "Boolean", "false") +
                Of(q, TQSLSequence::kPlayBehaviorsInOrder, "PlayBehaviorsInOrder", "Boolean", "false") +
                Of(q, TQSLSequence::kGroupByGroup, "GroupByGroup", "Boolean", "false") +
                Builtin(q, "ResolveReferences", TQSLSequence::kResolveReferences) +
                Builtin(q, "BehaviorDone", TQSLSequence::kBehaviorDone)));
        const char* s = "TQSLSectionSet";
        // The category starts as "invalid", so a set spawned directly, without the SectionSet
        // helper, has no usable category until the test writes one.
        world->AddModel(gameworld::Model(
            "SectionSet", 0x5A31,
            Mixin(s, TQSLSectionSet::kModelID, true) + Of(s, TQSLSectionSet::kName, "Name", "String", "") +
                OfAssoc(s, TQSLSectionSet::kSequences, "Sequences", "AssocEntityRef") +
                Of(s, TQSLSectionSet::kCategory, "Category", "String", "invalid") +
                Of(s, TQSLSectionSet::kPlaySequencesInOrder, "PlaySequencesInOrder", "Boolean", "false") +
                Builtin(s, "ResolveReferences", TQSLSectionSet::kResolveReferences)));
    }
    // The three behaviours that the colour, fading, rotation and animation models have in common,
    // appended after their properties.
    static std::string Updates(const char* source) {
        return Builtin(source, "ResolveReferences", ITQSLBehavior::kResolveReferences) +
               Builtin(source, "Update", ITQSLBehavior::kUpdate) +
               Builtin(source, "ResetBehavior", ITQSLBehavior::kResetBehavior);
    }

    tun::EntityPtr Spawn(const char* model) {
        tun::EntityPtr entity = world->Spawn(model);
        // The extra reference keeps the entity alive until the end of the test, even when the test
        // drops its own pointer. Properties that refer to entities by id rely on this.
        if (entity != nullptr) kept.push_back(entity);
        return entity;
    }
    tun::EntityPtr Light(const char* group, const char* model = "FullLight") {
        tun::EntityPtr light = Spawn(model);
        // A named local, because the property call takes the address of the value. The group
        // property exists on both light models, so "PlainLight" works here too.
        const tov::utf8string name(group);
        light->SetPropertyValue(kTQLightGroupProperty, &name, tun::StringType::kDataType);
        return light;
    }
    template <typename T>
    static void Set(const tun::EntityPtr& entity, tun::PropertyID id, const T& value, tov::ClassID type) {
        // The value travels as an address plus a type id, so `type` has to be the data type that
        // matches T. ASSERT leaves this helper alone: after a failure the calling test goes on,
        // and the printed id tells which property it was.
        ASSERT_EQ(entity->SetPropertyValue(id, &value, type), tun::PropertyResult_Ok) << id;
    }
    static void Key(const tun::EntityPtr& entity, tun::PropertyID id, const char* key, const char* value) {
        const tov::utf8string text(value);
        ASSERT_EQ(entity->SetPropertyValueByKey(id, tov::utf8string(key), &text, tun::StringType::kDataType),
                  tun::PropertyResult_Ok);
    }
    static void Ref(const tun::EntityPtr& entity, tun::PropertyID id, const char* key, tun::EntityID value) {
        // Stores the id and not a pointer, so the reference itself does not keep the target alive;
        // `kept` does that for spawned entities.
        ASSERT_EQ(entity->SetPropertyValueByKey(id, tov::utf8string(key), &value, tun::EntityRefType::kDataType),
                  tun::PropertyResult_Ok);
    }
    static void Resolve(const tun::EntityPtr& entity, tun::BehaviorID id = TQSLSequence::kResolveReferences) {
        // The default id is the one of a sequence. For a section set or a behaviour pass the id of
        // its own ResolveReferences, as SectionSet does below.
        entity->CallImmediateBehavior(id, entity->GetModel()->GetID(), nullptr, 0, 0);
    }
    template <typename Component>
    static Component* Part(const tun::EntityPtr& entity) {
        // `found` drops its reference on return and the result is a bare pointer, valid as long as
        // the entity keeps the component. Hold the entity while using it.
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Component::kClassID);
        return tov::QueryInterfaceAs<Component>(found.Get());
    }
    // A sequence over the groups (key "0", "1" ...) with the behaviours
    // (keys "a", "b" ...), resolved.
    tun::EntityPtr Sequence(const std::vector<const char*>& groups, const std::vector<tun::EntityID>& behaviors) {
        tun::EntityPtr sequence = Spawn("Sequence");
        for (size_t i = 0; i < groups.size(); ++i) Key(sequence, TQSLSequence::kLightGroups, std::to_string(i).c_str(), groups[i]);
        for (size_t i = 0; i < behaviors.size(); ++i) {
            // A key of one character counted up from 'a': index 0 gives "a", index 2 gives "c".
            // Lists of up to 26 behaviours stay within the letters.
            const std::string key(1, static_cast<char>('a' + i));
            Ref(sequence, TQSLSequence::kBehaviors, key.c_str(), behaviors[i]);
        }
        return sequence;
    }
    tun::EntityPtr SectionSet(const char* name, const char* category, const std::vector<tun::EntityID>& sequences) {
        tun::EntityPtr set = Spawn("SectionSet");
        Set(set, TQSLSectionSet::kName, tov::utf8string(name), tun::StringType::kDataType);
        Set(set, TQSLSectionSet::kCategory, tov::utf8string(category), tun::StringType::kDataType);
        for (size_t i = 0; i < sequences.size(); ++i) {
            // Sequences get their position as key, so {first, second} is stored under "0" and "1".
            Ref(set, TQSLSectionSet::kSequences, std::to_string(i).c_str(), sequences[i]);
        }
        // Has to follow the writes above, since resolving works on the references stored by then.
        // A test that changes them later resolves again.
        Resolve(set, TQSLSectionSet::kResolveReferences);
        return set;
    }
    // An attachment of the light under `key`, turned by `rotation` degrees.
    static void Attach(const tun::EntityPtr& light, const char* key, const tov::Point3& rotation) {
        // The attach point is the same for every attachment made here, so tests tell them apart by
        // key. The light must be a FullLight, as PlainLight declares no attachments.
        tun::AttachKyfData attachment;
        attachment.attachPoint = "Lamp";
        attachment.rotation = rotation;
        ASSERT_EQ(light->SetPropertyValueByKey(kTQLightAttachmentsProperty, tov::utf8string(key), &attachment,
                                               tun::AttachKyfData::kClassID),
                  tun::PropertyResult_Ok);
    }
    static tov::Point3 AttachmentRotation(const tun::EntityPtr& light, const char* key) {
        tun::AttachKyfData attachment;
        // The result of the read is dropped, so the start value does the checking: -1 on each axis
        // shows that nothing was read, where 0 would look like a real rotation.
        attachment.rotation = tov::Point3{-1.0f, -1.0f, -1.0f};
        light->GetPropertyValueByKey(kTQLightAttachmentsProperty, tov::utf8string(key), &attachment,
                                     tun::AttachKyfData::kClassID);
        return attachment.rotation;
    }
    static tov::Color ColorOf(const tun::EntityPtr& light, tun::PropertyID id = kTQLightColorProperty) {
        // Components of -1 mark a colour that was not read, as opposed to black. Pass
        // kTQLightBaseColorProperty to look at the base colour instead.
        tov::Color color{-1.0f, -1.0f, -1.0f};
        light->GetPropertyValue(id, &color, tun::ColorType::kDataType);
        return color;
    }
    static float FloatOf(const tun::EntityPtr& entity, tun::PropertyID id) {
        // Again -1 and not 0, since 0 is the default intensity and would hide a failed read.
        float value = -1.0f;
        entity->GetPropertyValue(id, &value, tun::Float32Type::kDataType);
        return value;
    }

    std::unique_ptr<gameworld::World> world;
    Session session;
    Presenter presenter;
    Game game;
    // Borrowed from the singleton; not valid once DestroyInstance has run.
    TQShowLightsSystem* system = nullptr;
    std::vector<tun::EntityPtr> kept;
};

}  // namespace showlighttest
