// The show lights' bench world: 128 full lights in 8 groups of 16 and one
// "verse" section set of 8 sequences, each driving one group with four
// behaviours (colour, fading, rotation, animation), over a song double that
// stays in one verse section. Frame() is the system's frame step; Floor()
// makes the behaviour calls the sequences make (every light of the group,
// each behaviour not yet done for the pass), through one argument stream
// written again for every call instead of a new stream a call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/presentation/showlights/ShowLightBehaviors.h"
#include "game/presentation/showlights/ShowLightModels.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "game/presentation/showlights/ShowLightsSystem.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace bench {

// Build registers the services, loads the model texts, spawns the entities and runs two updates to
// get the show going; Frame and Floor use what it leaves behind without checking, so they may run
// only after Build returned true. The two sides are tied by position: sequence s drives the lights
// of "group" + s, and its behaviours sit at behaviorIds[s * 4] onwards. Both pass the same time
// step to the same entities. The destructor also copes with a Build that stopped halfway.
class ShowLightsWorld {
public:
    // Also the number of sequences, since Build makes one for each group.
    static constexpr int kGroups = 8;
    static constexpr int kLightsPerGroup = 16;
    static constexpr float kFrame = 1.0f / 60.0f;

    // The song double gives the same answer at any time: marker 0, section 0, named "verse". That
    // name has to match the category Build writes into the section set, and because it never
    // changes the show stays in one section however long the loop runs.
    class Game : public ITQShowLightsGame {
    public:
        float GetBeatPeriod() const override { return 0.5f; }
        int32_t GetCurrentMarkerIndex() const override { return 0; }
        bool FindPhraseIterationAt(int32_t, int32_t& section) const override {
            section = 0;
            return true;
        }
        tov::utf8string GetSectionName(int32_t) const override { return "verse"; }
    };
    // Stands in for the session. The entity manager is a borrowed pointer, null until Build fills
    // it in, and the world's own smart pointer keeps the manager alive.
    class Session : public ITQShowLightsSession {
    public:
        bool IsPaused() const override { return false; }
        tun::EntityManager* GetEntityManager() const override { return entities; }
        // Gives the two names Build uses different ids: "sway" gets 1, and "spin", like any other
        // name, gets 2.
        uint32_t GetAnimationSequenceID(tun::EntityID, const tov::utf8string& name) const override {
            return name == "sway" ? 1u : 2u;
        }
        tun::EntityManager* entities = nullptr;
    };

    // False when a model or entity could not be made.
    bool Build(ITQShowLightsPresenter* presenter) {
        // The four services are made and registered before RunUntilAllInitialized, so that they
        // are among those it brings up. The built-in show light models are registered before it
        // too.
        services = new Quiet();
        messages = new tov::MessageService();
        entities = new tun::EntityManager();
        scheduler = new tun::Scheduler();
        models = new tun::FlatModelManager();
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        if (!TQRegisterShowLightModels(*models)) return false;
        services->RunUntilAllInitialized();
        // Set before the system is handed the session, so that it cannot get a null entity manager
        // from it.
        session.entities = entities;
        system = TQShowLightsSystem::GetInstance();
        // From here on the destructor has a system to clear. An earlier return leaves the pointer
        // null, which the destructor checks for.
        if (system == nullptr) return false;
        system->SetSession(&session);
        system->SetPresenter(presenter);
        system->SetCurrentGame(&game);
        // The bench models must be in the manager before the first Spawn, which makes entities by
        // model name.
        if (!LoadModels()) return false;
        // Spawns 8 x 16 = 128 lights, "group0" on the first 16 and "group7" on the last.
        for (int g = 0; g < kGroups; ++g) {
            const tov::utf8string group(("group" + std::to_string(g)).c_str());
            for (int l = 0; l < kLightsPerGroup; ++l) {
                tun::EntityPtr light = Spawn("BenchLight");
                if (light == nullptr) return false;
                // The value goes in as an untyped address, so the data type given beside it has to
                // match the variable: a utf8string with StringType here, a float with Float32Type
                // and an EntityID with EntityRefType further down.
                light->SetPropertyValue(kTQLightGroupProperty, &group, tun::StringType::kDataType);
            }
        }
        std::vector<tun::EntityPtr> sequences;
        for (int g = 0; g < kGroups; ++g) {
            tun::EntityPtr sequence = Spawn("BenchSequence");
            if (sequence == nullptr) return false;
            const tov::utf8string group(("group" + std::to_string(g)).c_str());
            // One entry, so the sequence drives a single group: sequence 3 gets "group3".
            sequence->SetPropertyValueByKey(TQSLSequence::kLightGroups, "0", &group, tun::StringType::kDataType);
            // This order fixes each behaviour's index b, which Floor uses to pick the id, to read
            // the completions and as an argument of the call.
            const char* kinds[4] = {"BenchColor", "BenchFade", "BenchSwing", "BenchAnimation"};
            for (int b = 0; b < 4; ++b) {
                tun::EntityPtr behavior = Spawn(kinds[b]);
                if (behavior == nullptr) return false;
                // Only the animation behaviour needs values set by key; its model text declares
                // the property without any. The keys are the names the session double turns into
                // ids.
                if (b == 3) {
                    const float sway = 2.0f, spin = 0.5f;
                    behavior->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "sway", &sway,
                                                    tun::Float32Type::kDataType);
                    behavior->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "spin", &spin,
                                                    tun::Float32Type::kDataType);
                }
                const tun::EntityID id = behavior->GetID();
                behaviorIds.push_back(id);
                // One letter per behaviour, 'a' for b = 0 up to 'd' for b = 3, so that key order
                // is the same as the order in behaviorIds.
                const std::string key(1, static_cast<char>('a' + b));
                sequence->SetPropertyValueByKey(TQSLSequence::kBehaviors, tov::utf8string(key.c_str()), &id,
                                                tun::EntityRefType::kDataType);
            }
            // Called once the light group and all four behaviour ids are in place, as these are
            // the references the sequence holds.
            sequence->CallImmediateBehavior(TQSLSequence::kResolveReferences, sequence->GetModel()->GetID(), nullptr,
                                            0, 0);
            sequences.push_back(sequence);
        }
        tun::EntityPtr set = Spawn("BenchSet");
        if (set == nullptr) return false;
        const tov::utf8string name("BenchVerse"), category("verse");
        set->SetPropertyValue(TQSLSectionSet::kName, &name, tun::StringType::kDataType);
        set->SetPropertyValue(TQSLSectionSet::kCategory, &category, tun::StringType::kDataType);
        // Keys run from "0" to "7", single digits, so their text order is also their number order.
        // With more than ten sequences "10" would sort before "2" as text.
        for (size_t i = 0; i < sequences.size(); ++i) {
            const tun::EntityID id = sequences[i]->GetID();
            set->SetPropertyValueByKey(TQSLSectionSet::kSequences, tov::utf8string(std::to_string(i).c_str()), &id,
                                       tun::EntityRefType::kDataType);
            sequenceIds.push_back(id);
            tov::SmartPointer<tun::IBuiltinModel> found = sequences[i]->FindBuiltinModel(TQSLSequence::kClassID);
            // Keeps a raw pointer after the smart pointer it came from goes out of scope. It
            // relies on the sequence's entity, which stays in kept, and is not to be used once
            // kept is cleared.
            parts.push_back(tov::QueryInterfaceAs<TQSLSequence>(found.Get()));
            if (parts.back() == nullptr) return false;
        }
        set->CallImmediateBehavior(TQSLSectionSet::kResolveReferences, set->GetModel()->GetID(), nullptr, 0, 0);
        // The system starts only now, when the lights, sequences and set all exist and their
        // references are resolved.
        system->Init();
        system->StartShow();
        // The first frame finds the section, the second starts the set.
        system->Update(kFrame);
        system->Update(kFrame);
        // Confirms that the system took up every light, 128 in all; with fewer, both timings would
        // cover less work than the bench claims.
        return system->GetLightCount() == kGroups * kLightsPerGroup;
    }

    // The order matters. The system lets go of the show first, then the entities leave their
    // manager while it still exists, then the system instance goes, and the services stop last.
    // The session and game doubles are members, so they outlive this body and are still there
    // while the system is torn down. After a failed Build, kept holds just what was spawned until
    // then; without any Build, services is null.
    ~ShowLightsWorld() {
        if (system != nullptr) {
            system->Clear();
            system->SetPresenter(nullptr);
        }
        for (const tun::EntityPtr& entity : kept) entities->RemoveEntity(entity.Get());
        kept.clear();
        TQShowLightsSystem::DestroyInstance();
        if (services) services->ShutdownAndWait();
    }

    // Steps by a fixed 1/60 s whatever the real time taken, so a slow machine does not change the
    // work of a frame.
    void Frame() { system->Update(kFrame); }

    // The behaviour calls of one frame through one reused stream.
    void Floor() {
        // s is both the sequence's index and its group's number. With nothing done yet the loops
        // make 8 x 4 x 16 = 512 calls.
        for (size_t s = 0; s < sequenceIds.size(); ++s) {
            const std::vector<uint32_t>& completions = parts[s]->GetCompletions();
            for (uint32_t b = 0; b < 4; ++b) {
                // A behaviour done for this pass is not stepped, as the sequence does.
                if (b < completions.size() && completions[b] == TQSLSequence::kDone) continue;
                // Four ids a sequence: for s = 2 and b = 3 the index is 11, the animation
                // behaviour of the third sequence.
                const tun::EntityID id = behaviorIds[s * 4 + b];
                tun::Entity* behavior = system->LookupEntity(id);
                if (behavior == nullptr) continue;
                // Both start at 0, so if the lookup leaves them alone the loop below is empty. The
                // range is half open: end is one past the group's last light.
                uint32_t first = 0, end = 0;
                system->GetLightGroup(tov::utf8string(("group" + std::to_string(s)).c_str()), first, end);
                for (uint32_t l = first; l < end; ++l) {
                    // The first Reset rewinds the stream for writing, the second for the callee's
                    // reading. The arguments carry no names, so their order and widths are the
                    // contract with the update behaviour: time step, light index, behaviour index,
                    // sequence id.
                    stream->Reset();
                    stream->WriteFloat32(kFrame);
                    stream->WriteUInt32(l);
                    stream->WriteUInt32(b);
                    stream->WriteUInt64(sequenceIds[s]);
                    stream->Reset();
                    behavior->CallImmediateBehavior(ITQSLBehavior::kUpdate, behavior->GetModel()->GetID(),
                                                    stream.Get(), 0, 0);
                }
            }
        }
    }

    TQShowLightsSystem* system = nullptr;
    // Every entity Spawn added: 128 lights, 8 sequences, 32 behaviours and the set, 169 in a full
    // world. It is declared before the managers and so would be destroyed after them, which is why
    // the destructor empties it by hand.
    std::vector<tun::EntityPtr> kept;

private:
    // With an empty sleep, a service manager loop that would pause through SystemSleep carries on
    // at once, so setup and shutdown don't wait on it.
    class Quiet : public tov::ServiceManager {
    protected:
        void SystemSleep(uint32_t) override {}
    };

    // Ids go into the model text as decimal: 0x5B00 becomes "23296".
    static std::string Number(uint32_t id) { return std::to_string(id); }
    // A property the model declares itself, with a starting value. Name and value are pasted in
    // without escaping, so they must not contain quotes or markup characters.
    static std::string Own(uint32_t id, const char* name, const char* type, const char* value) {
        return "<property id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"" + type + "\"><set value=\"" +
               value + "\"/><trait value=\"Mutable\"/></property>";
    }
    // Like Own, but the source attribute ties the property to the builtin component of that name.
    static std::string Of(const char* source, uint32_t id, const char* name, const char* type, const char* value) {
        return "<property id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"" + type + "\" source=\"" + source +
               "\"><set value=\"" + value + "\"/><trait value=\"Mutable\"/></property>";
    }
    // For the associative properties: no starting value, since Build adds the entries one key at a
    // time.
    static std::string Keyed(const char* source, uint32_t id, const char* name, const char* type) {
        return "<property id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"" + type + "\" source=\"" + source +
               "\"><trait value=\"Mutable\"/></property>";
    }
    // The flag tells a builtin component from a model that is itself loaded from text, as
    // TQShowLight is.
    static std::string Mixin(const char* name, uint32_t id, bool builtin) {
        return "<mixin id=\"" + Number(id) + "\" name=\"" + name + "\"" + (builtin ? " type=\"BuiltinModel\"" : "") +
               "/>";
    }
    // Marked Immediate, to go with the CallImmediateBehavior calls that Build and Floor make on
    // these ids.
    static std::string Builtin(const char* source, const char* name, uint32_t id) {
        return "<behavior id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"Builtin\" source=\"" + source +
               "\"><trait value=\"Immediate\"/></behavior>";
    }
    // The three entry points that all four behaviour models share; the Update one is what Floor
    // calls.
    static std::string Updates(const char* source) {
        return Builtin(source, "ResolveReferences", ITQSLBehavior::kResolveReferences) +
               Builtin(source, "Update", ITQSLBehavior::kUpdate) +
               Builtin(source, "ResetBehavior", ITQSLBehavior::kResetBehavior);
    }
    static std::string Model(const char* name, uint32_t id, const std::string& body) {
        return "<model id=\"" + Number(id) + "\" name=\"" + name + "\">" + body + "</model>";
    }

    bool LoadModels() {
        const char* c = "TQSLBehaviorColor";
        const char* f = "TQSLBehaviorFading";
        const char* r = "TQSLBehaviorRotation";
        const char* n = "TQSLBehaviorAnimation";
        const char* q = "TQSLSequence";
        const char* s = "TQSLSectionSet";
        // The order counts: TQShowLight comes before BenchLight, which mixes it in. Several
        // starting values are placeholders that Build replaces, such as the empty light group and
        // the "invalid" category. The sequences loop, so the show does not run out of work during
        // a long timing.
        const std::string texts[] = {
            Model("TQShowLight", 0x5B00, ""),
            Model("BenchLight", kTQFullShowLightModel,
                  Mixin("TQShowLight", 0x5B00, false) + Own(kTQLightGroupProperty, "LightGroup", "String", "") +
                      Own(kTQLightColorProperty, "Color", "Color", "0 0 0") +
                      Own(kTQLightIntensityProperty, "Intensity", "Float32", "0") +
                      Own(kTQLightDirectionProperty, "Direction", "Point3", "0 0 0") +
                      Own(kTQLightBaseColorProperty, "BaseColor", "Color", "1 1 1") +
                      Own(kTQLightBaseIntensityProperty, "BaseIntensity", "Float32", "1") +
                      Own(kTQLightAnimationSequenceProperty, "AnimationSequenceID", "UInt32", "4294967294")),
            Model("BenchColor", 0x5B10,
                  Mixin(c, TQSLBehaviorColor::kModelID, true) +
                      Of(c, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                      Of(c, TQSLBehaviorColor::kColorA, "ColorA", "Color", "1 0 0") +
                      Of(c, TQSLBehaviorColor::kColorB, "ColorB", "Color", "0 0 1") +
                      Of(c, TQSLBehaviorColor::kHoldRate, "ColorHoldRate", "Float32", "1") +
                      Of(c, TQSLBehaviorColor::kFadeRate, "FadeRate", "Float32", "0.5") + Updates(c)),
            Model("BenchFade", 0x5B11,
                  Mixin(f, TQSLBehaviorFading::kModelID, true) +
                      Of(f, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                      Of(f, TQSLBehaviorFading::kFadeUpRate, "FadeUpRate", "Float32", "0.5") +
                      Of(f, TQSLBehaviorFading::kFadeDownRate, "FadeDownRate", "Float32", "0.5") +
                      Of(f, TQSLBehaviorFading::kHoldRate, "FadeHoldRate", "Float32", "1") +
                      Of(f, TQSLBehaviorFading::kIntensityRange, "IntensityRange", "Point2", "0.3 1") + Updates(f)),
            Model("BenchSwing", 0x5B12,
                  Mixin(r, TQSLBehaviorRotation::kModelID, true) +
                      Of(r, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                      Of(r, TQSLBehaviorRotation::kAxis, "Axis", "String", "Z") +
                      Of(r, TQSLBehaviorRotation::kNegativeLimit, "NegativeLimit", "UInt32", "20") +
                      Of(r, TQSLBehaviorRotation::kPositiveLimit, "PositiveLimit", "UInt32", "20") +
                      Of(r, TQSLBehaviorRotation::kSwingRate, "SwingRate", "Float32", "0.5") +
                      Of(r, TQSLBehaviorRotation::kHoldRate, "SwingHoldRate", "Float32", "1") + Updates(r)),
            Model("BenchAnimation", 0x5B13,
                  Mixin(n, TQSLBehaviorAnimation::kModelID, true) +
                      Of(n, ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                      Keyed(n, TQSLBehaviorAnimation::kAnimationSequences, "AnimationSequences", "AssocFloat32") +
                      Updates(n)),
            Model("BenchSequence", 0x5B20,
                  Mixin(q, TQSLSequence::kModelID, true) + Of(q, TQSLSequence::kName, "Name", "String", "") +
                      Keyed(q, TQSLSequence::kLightGroups, "LightGroups", "AssocString") +
                      Keyed(q, TQSLSequence::kBehaviors, "Behaviors", "AssocEntityRef") +
                      Of(q, TQSLSequence::kLoop, "Loop", "Boolean", "true") +
                      Builtin(q, "ResolveReferences", TQSLSequence::kResolveReferences) +
                      Builtin(q, "BehaviorDone", TQSLSequence::kBehaviorDone)),
            Model("BenchSet", 0x5B21,
                  Mixin(s, TQSLSectionSet::kModelID, true) + Of(s, TQSLSectionSet::kName, "Name", "String", "") +
                      Keyed(s, TQSLSectionSet::kSequences, "Sequences", "AssocEntityRef") +
                      Of(s, TQSLSectionSet::kCategory, "Category", "String", "invalid") +
                      Builtin(s, "ResolveReferences", TQSLSectionSet::kResolveReferences)),
        };
        // Stops at the first text that does not parse or is not accepted. Models added before it
        // stay in the manager, but Build fails and the world is not used.
        for (const std::string& text : texts) {
            tun::FlatModelReader reader(models);
            tun::FlatModelPtr model = reader.LoadText(text.c_str(), "bench");
            if (model == nullptr || !models->AddModel(model)) return false;
        }
        return true;
    }
    // Makes an entity from a loaded model and adds it to the manager. It is recorded in kept only
    // after both steps succeed, so the destructor removes nothing that was never added. Callers
    // must check for null.
    tun::EntityPtr Spawn(const char* name) {
        tun::EntityPtr entity = models->FactoryEntity(name, 0, true);
        if (entity == nullptr || !entities->AddEntity(entity, nullptr)) return nullptr;
        kept.push_back(entity);
        return entity;
    }

    tov::SmartPointer<Quiet> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    // Made once with the world, so Floor's calls create no stream of their own. A call writes 4 +
    // 4 + 4 + 8 = 20 bytes, far below the 1024 given here.
    tov::SmartPointer<tov::DataStream> stream{new tov::DataStream(1024)};
    // The system is given the addresses of this and of game, so the world must stay where it is in
    // memory after Build.
    Session session;
    Game game;
    // Runs parallel to parts: the same index gives a sequence's id here and its component there.
    std::vector<tun::EntityID> sequenceIds;
    std::vector<TQSLSequence*> parts;
    std::vector<tun::EntityID> behaviorIds;  // four a sequence, in its key order
};

}  // namespace bench
