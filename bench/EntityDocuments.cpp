// links: datamodules tun data
// A profile's entity tree as a document: TQWriteEntityJSON of a profile with
// 500 song saves of 50 phrases each (25,502 entities) into a JSON tree, the
// tree freed in the loop, and TQReadEntityJSON of that tree into fresh
// entities. Rates are in entities a second; the goal of each is at most
// twice its floor's time (0.5x).
//
// The floors: each does the least its side must do, with no entity read
// (the write) or no document read (the read), so that our side's time over
// it is the walk itself.
// - BM_JSONBuildTree, the write's: the same tree built through the same
//   JSON calls the write makes (a new object, room for its members, each
//   member set as its value is made: a text interned, a number made, the
//   shared booleans) from a plain list of the document's values made
//   outside the loop, in member order, and freed in the loop as the write's
//   is. Checked once to make the write's very document. No write of this
//   document can do less: it must make, fill and free the same values
//   through these calls, and the floor adds each member at the end of its
//   object (the list is in member order), the cheapest order there is.
// - BM_MakeEntities, the read's: the same 25,502 entities made from their
//   models and added, in the read's order, and the same values and set
//   entries written through the entity's typed writes from variables of
//   their types, from a plain list made outside the loop (models found,
//   ids, types and keys looked up, values converted); checked once by
//   writing what it made, which is the document. The removal of the made
//   tree is outside the timing, as the read's is.
// The text writer (BM_JSONWriteText) and the parser (BM_JSONParseText) were
// the floors before, and their ratios are printed without a goal: neither
// does the work its side must do. The text writer writes text from a tree
// it already has, where the write builds the tree's 200,000 and more values
// and frees them (that alone is the build floor, 1.5 to 2 times the text
// writer's time in the runs below); the parser reads text into a tree,
// where the read has the tree and makes and adds 25,502 entities and
// writes their 100,000 and more values (that alone is the entity floor,
// 1.4 to 1.5 times the parse).
//
// Where it stands (Release; cores 3 and 4 alternately of a shared 15-core
// machine at loads of 8.5 to 9.2; ten runs each of this build and of the
// one before this pass, alternated in the same minutes, one run a side):
// - the write 23.9 to 26.1 ms against the build floor's 14.7 to 18.9 ms,
//   0.59x to 0.73x (the text writer 7.8 to 10.7 ms, 0.32x to 0.42x). The
//   build before: 27.2 to 33.8 ms (31 to 32 in most runs), 0.46x to 0.54x
//   against the build floor of the same minutes, 0.26x to 0.41x against
//   the text writer. What went: a set of references finds the entities its
//   keys name first, then asks for the next three entities' lines while it
//   writes one (the entity, its override table, its overrides, one level
//   nearer each entry), which the walk had waited on: the first reads of
//   an entity and of its overrides were some 12 % of the write in the
//   profile (a third of the walk's own time), each entity on lines the
//   caches had lost. (The prefetch is inlined by force: GCC dropped the
//   calls of a function whose only effect is a prefetch.) An entity's
//   overrides are matched to its model's properties in one merge by id
//   (a hash probe each before), and a model's plan and name are found
//   again only when the model changes. Together some 20 % of the write.
//   What is left over the floor (perf): the set maps' walks and the
//   entity table's probes (some 5 %), the set keys' look-ups by text
//   (3 %), the values read and the defaults compared (5 %), the first
//   reads of entities the prefetch does not cover; the rest is the floor's
//   own work (member inserts, the frees, interning).
//   Measured and not kept: members moved as their bytes when one is
//   inserted in the middle (the write inserts most of a set's members in
//   the middle; no change), the set keys found by their place in the last
//   set of the same property (no change the alternated runs could show),
//   the prefetch asking 4, 6 or 8 entities ahead (no change).
// - the read 19.3 to 22.3 ms against the entity floor's 14.9 to 16.5 ms,
//   0.73x to 0.84x (one run 1.07x, its floor 22.2 ms); against the parser
//   (10.5 to 11.1 ms) 0.49x to 0.55x. The build before: 19.0 to 21.6 ms,
//   0.51x to 0.57x against the parser (0.39x and 0.97x in the two runs
//   where the read took 29.8 ms or the parse 20.5). The read is not
//   changed in this pass: the model of a model name and the member order
//   of a model found again only when they change (the write's way) made no
//   change in four alternated runs (20.3 to 21.1 ms against 20.9 to 21.0)
//   and were taken back. Its earlier passes: the walk asks nothing per
//   property by name (each model's properties, names and set kinds looked
//   up once a walk, members found by their key's identity and their place
//   in the model's last document); the nodes of the next entries of a set
//   are asked for ahead; an entity's own-category subscription lives in
//   pages of sixteen categories; a pool's refill asks for every line of
//   the blocks it takes; the manager checks its own entities through their
//   table entry; what most entities never use lives behind one pointer
//   made on first use. What is left
//   over the floor is the document's walk and the conversion of its values
//   (cold nodes: the tree is larger than the caches, and each entity made
//   between two of its nodes pushes them out).
//
// main() fixes the heap's mapping and trim thresholds (see there): the
// parse's time depended on whether anything before it in the process had
// freed a large mapped block.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "data/modules/EntityDocuments.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr int kSongs = 500;
constexpr int kPhrases = 50;
constexpr int64_t kEntities = 1 + 1 + kSongs * (1 + kPhrases);

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

const char* const kModels[] = {
    R"(<model id="0x7E730001" name="Profile">
         <property id="0x7E731001" name="SongsPlayed" type="SInt32"><set value="0"/></property>
         <property id="0x7E731002" name="SongSaves" type="EntityRef"><set value=""/></property>
       </model>)",
    R"(<model id="0x7E730002" name="SongSaves">
         <property id="0x7E731003" name="Songs" type="AssocEntityRef"/>
       </model>)",
    R"(<model id="0x7E730003" name="SongSave">
         <property id="0x7E731004" name="SongId" type="String"><set value=""/></property>
         <property id="0x7E731005" name="HighScore" type="Float64"><set value="0"/></property>
         <property id="0x7E731006" name="Scores" type="AssocFloat64"/>
         <property id="0x7E731007" name="Phrases" type="AssocEntityRef"/>
       </model>)",
    R"(<model id="0x7E730004" name="PhraseSave">
         <property id="0x7E731008" name="ProfileName" type="String"><set value=""/></property>
         <property id="0x7E731009" name="CurrentLevel" type="UInt32"><set value="0"/></property>
         <property id="0x7E73100A" name="HighestLevel" type="UInt32"><set value="0"/></property>
         <property id="0x7E73100B" name="Counter" type="SInt32"><set value="0"/></property>
       </model>)",
};

struct Fixture {
    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::FlatModelManager> models;
    TQEntityDocumentWorld world;
    tun::EntityPtr profile;
    JSONObjectPtr document;
    tov::utf8string text;
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

tun::EntityPtr Spawn(Fixture& f, const char* model) {
    tun::EntityPtr entity = f.models->FactoryEntity(tov::utf8string(model), 0, true);
    if (entity != nullptr) f.entities->AddEntity(entity, nullptr);
    return entity;
}

std::string Key(int i) {
    return std::to_string(i);
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    f.services = new QuietManager();
    f.entities = new tun::EntityManager();
    f.models = new tun::FlatModelManager();
    f.services->RegisterSystemServiceDefault(tov::MessageService::kClassID, new tov::MessageService());
    f.services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, f.entities);
    f.services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
    f.services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, f.models);
    f.services->RunUntilAllInitialized();
    for (const char* text : kModels) {
        tun::FlatModelReader reader(f.models);
        tun::FlatModelPtr model = reader.LoadText(text, "bench");
        if (model == nullptr || !f.models->AddModel(model)) return false;
    }
    f.world.entities = f.entities;
    f.world.models = f.models;
    f.profile = Spawn(f, "Profile");
    tun::EntityPtr saves = Spawn(f, "SongSaves");
    if (f.profile == nullptr || saves == nullptr) return false;
    const int32_t played = 1234;
    f.profile->SetPropertyValue(0x7E731001, &played, tun::SInt32Type::kDataType);
    const tun::EntityID savesId = saves->GetID();
    f.profile->SetPropertyValue(0x7E731002, &savesId, tun::kEntityRefDataType);
    for (int s = 0; s < kSongs; ++s) {
        tun::EntityPtr save = Spawn(f, "SongSave");
        char id[40];
        std::snprintf(id, sizeof(id), "%08X%08X%08X%08X", s * 2654435761u, s, ~s, s * 40503u);
        const tov::utf8string songId(id);
        save->SetPropertyValue(0x7E731004, &songId, tun::StringType::kDataType);
        const double high = 100000.0 - s;
        save->SetPropertyValue(0x7E731005, &high, tun::Float64Type::kDataType);
        for (int k = 0; k < 10; ++k) {
            const double score = 90000.0 + k * 7 + s;
            save->SetPropertyValueByKey(0x7E731006, tov::utf8string(Key(k).c_str()), &score,
                                        tun::Float64Type::kDataType);
        }
        for (int p = 0; p < kPhrases; ++p) {
            tun::EntityPtr phrase = Spawn(f, "PhraseSave");
            const tov::utf8string name(("phrase" + Key(p)).c_str());
            const uint32_t current = uint32_t(p % 7 + 1), highest = uint32_t(p % 9 + 1);
            const int32_t counter = p % 3;
            phrase->SetPropertyValue(0x7E731008, &name, tun::StringType::kDataType);
            phrase->SetPropertyValue(0x7E731009, &current, tun::UInt32Type::kDataType);
            phrase->SetPropertyValue(0x7E73100A, &highest, tun::UInt32Type::kDataType);
            phrase->SetPropertyValue(0x7E73100B, &counter, tun::SInt32Type::kDataType);
            const tun::EntityID phraseId = phrase->GetID();
            save->SetPropertyValueByKey(0x7E731007, tov::utf8string(Key(p).c_str()), &phraseId,
                                        tun::kEntityRefDataType);
        }
        const tun::EntityID saveId = save->GetID();
        saves->SetPropertyValueByKey(0x7E731003, tov::utf8string(Key(s).c_str()), &saveId,
                                     tun::kEntityRefDataType);
    }
    f.document = new JSONObject();
    if (!TQWriteEntityJSON(f.world, f.profile.Get(), f.document.Get())) return false;
    JSONWriteToString(f.document.Get(), f.text);
    f.ready = true;
    return true;
}

// Removes a read tree's song saves and phrases (and the saves container),
// leaving the profile entity made for the read.
void RemoveReadTree(Fixture& f, tun::Entity* profile) {
    tun::EntityID savesId = 0;
    profile->GetPropertyValue(0x7E731002, &savesId, tun::kEntityRefDataType);
    tun::EntityPtr saves(f.entities->LookupEntity(savesId));
    if (saves == nullptr) return;
    for (int s = 0; s < kSongs; ++s) {
        tun::EntityID saveId = 0;
        if (saves->GetPropertyValueByKey(0x7E731003, tov::utf8string(Key(s).c_str()), &saveId,
                                         tun::kEntityRefDataType) != 0)
            continue;
        tun::EntityPtr save(f.entities->LookupEntity(saveId));
        if (save == nullptr) continue;
        for (int p = 0; p < kPhrases; ++p) {
            tun::EntityID phraseId = 0;
            if (save->GetPropertyValueByKey(0x7E731007, tov::utf8string(Key(p).c_str()), &phraseId,
                                            tun::kEntityRefDataType) == 0) {
                if (tun::Entity* phrase = f.entities->LookupEntity(phraseId)) f.entities->RemoveEntity(phrase);
            }
        }
        f.entities->RemoveEntity(save);
    }
    f.entities->RemoveEntity(saves);
}

void BM_WriteEntityJSON(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        JSONObjectPtr document = new JSONObject();
        benchmark::DoNotOptimize(TQWriteEntityJSON(f.world, f.profile.Get(), document.Get()));
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_JSONWriteText(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        tov::utf8string text;
        JSONWriteToString(f.document.Get(), text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

// The finished document as a plain list of its values in document order
// (each object followed by its members), the member names interned and the
// texts kept as bytes: what the write's tree is made of, with no entity.
struct PlainValue {
    int32_t type = kJSONTypeNull;
    JSONKeyPtr key;        // the member name in its object (null at the top)
    uint32_t members = 0;  // an object's own members, which follow it
    bool flag = false;
    double number = 0.0;
    std::string text;
};

void Describe(const JSONValue& value, JSONKeyPtr key, std::vector<PlainValue>& out) {
    PlainValue plain;
    plain.type = value.GetType();
    plain.key = std::move(key);
    if (const JSONObject* object = value.AsObject()) {
        plain.members = object->GetMemberCount();
        out.push_back(std::move(plain));
        for (const JSONObject::Member& member : object->GetMembers())
            Describe(*member.value, member.key, out);
        return;
    }
    if (const JSONBoolean* boolean = value.AsBoolean()) plain.flag = boolean->GetValue();
    if (const JSONNumber* number = value.AsNumber()) plain.number = number->GetValue();
    if (const JSONString* string = value.AsString()) plain.text = string->GetText();
    out.push_back(std::move(plain));
}

// Fills `object` with the members that follow plain[at] (an object); returns
// the index past them. Through the calls the write makes: a new object,
// room for its members, each member set as its value is made (a text
// interned, a number made, the shared booleans).
size_t Build(const std::vector<PlainValue>& plain, size_t at, JSONObject* object) {
    object->ReserveMembers(plain[at].members);
    size_t next = at + 1;
    for (uint32_t m = 0; m < plain[at].members; ++m) {
        const PlainValue& member = plain[next];
        switch (member.type) {
            case kJSONTypeObject: {
                JSONObjectPtr nested = new JSONObject();
                const size_t after = Build(plain, next, nested.Get());
                object->SetMember(member.key, JSONValuePtr(nested.Get()));
                next = after;
                continue;
            }
            case kJSONTypeBoolean:
                object->SetBoolMember(member.key, member.flag);
                break;
            case kJSONTypeNumber:
                object->SetMember(member.key,
                                  JSONValuePtr(JSONNumber::Create(member.number).Get()));
                break;
            case kJSONTypeString:
                object->SetMember(member.key, JSONValuePtr(new JSONString(JSONKey::Intern(
                                                  member.text.data(), member.text.size()))));
                break;
            default:
                break;
        }
        ++next;
    }
    return next;
}

void BM_JSONBuildTree(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    std::vector<PlainValue> plain;
    Describe(*f.document, nullptr, plain);
    {
        JSONObjectPtr built = new JSONObject();
        Build(plain, 0, built.Get());
        tov::utf8string text;
        JSONWriteToString(built.Get(), text);
        if (text != f.text)
            return state.SkipWithError("the tree built is not the write's document");
    }
    for (auto _ : state) {
        JSONObjectPtr document = new JSONObject();
        benchmark::DoNotOptimize(Build(plain, 0, document.Get()));
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_ReadEntityJSON(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        state.PauseTiming();
        tun::EntityPtr profile = Spawn(f, "Profile");
        state.ResumeTiming();
        benchmark::DoNotOptimize(TQReadEntityJSON(f.world, f.document.Get(), profile.Get()));
        state.PauseTiming();
        RemoveReadTree(f, profile.Get());
        f.entities->RemoveEntity(profile);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

// The read's entities as a plain list in the order the read makes them
// (each entity after its parent's values met before it, its own values,
// then its place in its parent): models found, property ids, types and
// keys looked up, every value converted to its property's type.
struct PlainStore {
    tun::PropertyID id = 0;
    tov::ClassID type = 0;
    bool keyed = false;
    tov::utf8string key;
    int32_t child = -1;  // a reference to this entity of the list
    int64_t whole = 0;
    double number = 0.0;
    tov::utf8string text;
};
struct PlainEntity {
    tun::FlatModel* model = nullptr;
    std::vector<PlainStore> stores;
};

bool DescribeEntity(Fixture& f, const JSONObject& properties, tun::FlatModel& model, int32_t self,
                    std::vector<PlainEntity>& out);

// The entity of a nested document object, described after the ones before
// it; its index, or -1.
int32_t DescribeNested(Fixture& f, const JSONObject& nested, std::vector<PlainEntity>& out) {
    tov::utf8string modelName;
    JSONObjectPtr properties;
    if (!nested.GetStringMember(JSONKey::Intern("model"), modelName) ||
        !nested.GetObjectMember(JSONKey::Intern("Properties"), properties))
        return -1;
    tun::FlatModel* model = f.models->FindOrLoadModel(modelName);
    if (model == nullptr) return -1;
    const int32_t self = int32_t(out.size());
    out.emplace_back();
    out[size_t(self)].model = model;
    return DescribeEntity(f, *properties, *model, self, out) ? self : -1;
}

bool DescribeValue(const JSONValue& value, PlainStore& store) {
    switch (store.type) {
        case tun::SInt32Type::kDataType:
        case tun::UInt32Type::kDataType:
            if (value.AsNumber() == nullptr) return false;
            store.whole = int64_t(value.AsNumber()->GetValue());
            return true;
        case tun::Float64Type::kDataType:
            if (value.AsString() == nullptr) return false;
            store.number = std::strtod(value.AsString()->GetText(), nullptr);
            return true;
        case tun::StringType::kDataType:
            if (value.AsString() == nullptr) return false;
            store.text = value.AsString()->GetText();
            return true;
        default:
            return false;
    }
}

bool DescribeEntity(Fixture& f, const JSONObject& properties, tun::FlatModel& model, int32_t self,
                    std::vector<PlainEntity>& out) {
    for (const JSONObject::Member& member : properties.GetMembers()) {
        tun::PropertyDescriptor* descriptor =
            model.FindPropertyByName(tov::utf8string(member.key->GetText()));
        if (descriptor == nullptr) return false;
        PlainStore store;
        store.id = descriptor->GetID();
        store.type = descriptor->GetDataType();
        const JSONObject* object = member.value->AsObject();
        JSONObjectPtr set;
        if (object == nullptr) {
            if (!DescribeValue(*member.value, store)) return false;
            out[size_t(self)].stores.push_back(std::move(store));
        } else if (object->GetObjectMember(JSONKey::Intern("Set"), set)) {
            for (const JSONObject::Member& entry : set->GetMembers()) {
                PlainStore keyed = store;
                keyed.keyed = true;
                keyed.key = tov::utf8string(entry.key->GetText());
                if (store.type == tun::kEntityRefDataType) {
                    keyed.child = DescribeNested(f, *entry.value->AsObject(), out);
                    if (keyed.child < 0) return false;
                } else if (!DescribeValue(*entry.value, keyed)) {
                    return false;
                }
                out[size_t(self)].stores.push_back(std::move(keyed));
            }
        } else {
            store.child = DescribeNested(f, *object, out);
            if (store.child < 0) return false;
            out[size_t(self)].stores.push_back(std::move(store));
        }
    }
    return true;
}

// Makes the listed entities into `profile` (the list's first) as the read
// does: each nested one made and added, its values written, then its
// reference written into its parent; every value through the entity's
// typed writes, from variables of the property's type.
void MakeEntities(Fixture& f, const std::vector<PlainEntity>& plain, size_t at,
                  tun::Entity* entity) {
    for (const PlainStore& store : plain[at].stores) {
        int32_t signedWhole = 0;
        uint32_t unsignedWhole = 0;
        tun::EntityID ref = tun::kInvalidEntityID;
        const void* data = nullptr;
        switch (store.type) {
            case tun::SInt32Type::kDataType:
                signedWhole = int32_t(store.whole);
                data = &signedWhole;
                break;
            case tun::UInt32Type::kDataType:
                unsignedWhole = uint32_t(store.whole);
                data = &unsignedWhole;
                break;
            case tun::Float64Type::kDataType:
                data = &store.number;
                break;
            case tun::StringType::kDataType:
                data = &store.text;
                break;
            case tun::kEntityRefDataType: {
                tun::EntityPtr child = f.models->FactoryEntityFromModel(
                    plain[size_t(store.child)].model, tun::kInvalidEntityID, true);
                if (child == nullptr || !f.entities->AddEntity(child, nullptr)) continue;
                MakeEntities(f, plain, size_t(store.child), child.Get());
                ref = child->GetID();
                data = &ref;
                break;
            }
            default:
                continue;
        }
        if (store.keyed)
            entity->SetPropertyValueByKey(store.id, store.key, data, store.type);
        else
            entity->SetPropertyValue(store.id, data, store.type);
    }
}

void BM_MakeEntities(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    std::vector<PlainEntity> plain(1);
    plain[0].model = f.profile->GetModel();
    JSONObjectPtr properties;
    if (!f.document->GetObjectMember(JSONKey::Intern("Properties"), properties) ||
        !DescribeEntity(f, *properties, *plain[0].model, 0, plain) ||
        int64_t(plain.size()) != kEntities)
        return state.SkipWithError("the document could not be described");
    {
        tun::EntityPtr profile = Spawn(f, "Profile");
        MakeEntities(f, plain, 0, profile.Get());
        JSONObjectPtr written = new JSONObject();
        tov::utf8string text;
        const bool same = TQWriteEntityJSON(f.world, profile.Get(), written.Get()) &&
                          (JSONWriteToString(written.Get(), text), text == f.text);
        RemoveReadTree(f, profile.Get());
        f.entities->RemoveEntity(profile);
        if (!same) return state.SkipWithError("the entities made are not the read's");
    }
    for (auto _ : state) {
        state.PauseTiming();
        tun::EntityPtr profile = Spawn(f, "Profile");
        state.ResumeTiming();
        MakeEntities(f, plain, 0, profile.Get());
        state.PauseTiming();
        RemoveReadTree(f, profile.Get());
        f.entities->RemoveEntity(profile);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_JSONParseText(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the profile could not be made");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        const char* cursor = f.text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

}  // namespace

BENCHMARK(BM_WriteEntityJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONBuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEntityJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONParseText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The C library maps blocks of 128 KiB and more of their own and gives
    // the heap's top back at 128 KiB free, until a freed mapped block raises
    // both limits to its size: whether the parse's large blocks are mapped
    // and faulted in again every round (13.3 ms a parse) or kept (11.2 ms)
    // depended on whether anything before it in the process had freed such a
    // block. Fixed here, above every block of the loop, so that both sides
    // run on the same heap whatever ran before them.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    JSONLibraryStartup();
    tov::MemoryManager::PerThreadInit();
    int result = bench::RunWithRatios(argc, argv,
                                      {{"BM_WriteEntityJSON", "BM_JSONBuildTree", 0.5},
                                       {"BM_WriteEntityJSON", "BM_JSONWriteText", 0.0},
                                       {"BM_ReadEntityJSON", "BM_MakeEntities", 0.5},
                                       {"BM_ReadEntityJSON", "BM_JSONParseText", 0.0}});
    {
        Fixture& f = GetFixture();
        f.document = nullptr;
        f.profile = nullptr;
        if (f.services != nullptr) f.services->ShutdownAndWait();
        f.entities = nullptr;
        f.models = nullptr;
        f.services = nullptr;
    }
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return result;
}
