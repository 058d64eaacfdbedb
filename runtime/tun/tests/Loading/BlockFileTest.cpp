// Block files: the model reference scan and the entity-set builder.
#include <gtest/gtest.h>

#include <string>

#include "../World/WorldHarness.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/World/EntitySetBuilder.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

using namespace tun;
using worldgen::BlockEntity;
using worldgen::DataIdText;

// The test blocks set values by property name and the tests read them back by ID, so each constant
// must stay paired with its row in CrateModel. A value written under "Count" is read back under
// 501.
constexpr PropertyID kCountID = 501;
constexpr PropertyID kNameID = 502;
constexpr PropertyID kLinkID = 503;
constexpr PropertyID kTagsID = 504;
constexpr PropertyID kLinksID = 505;

// A crate that can be placed, counts, links to another crate and has tags.
std::string CrateModel() {
    worldgen::FlatModelText model{"Crate", 41, {{"Placed", kPlacedModelID}}, {}, {}};
    // Some defaults here are expected results elsewhere. A rebuilt crate falls back to the Name
    // "plain", and the Position 1, 0, 0 lies off the Z axis so that a turn about Z moves it.
    // Changing either breaks the reload or the placement test.
    model.properties = {
        {"Count", kCountID, "SInt32", "7", ""},
        {"Name", kNameID, "String", "plain", ""},
        {"Link", kLinkID, "EntityRef", "", ""},
        {"Tags", kTagsID, "AssocSInt32", "", ""},
        {"Links", kLinksID, "AssocEntityRef", "", "Mutable"},
        {"Position", kPositionPropertyID, "Point3", "1, 0, 0", ""},
        {"Rotation", kRotationPropertyID, "Point3", "0, 0, 0", ""},
    };
    return worldgen::WriteFlatModel(model);
}

// The number becomes the data ID, so calling this twice with the same n gives two entities of one
// data ID, which the reference test uses. The iterations are passed as text so that a test can
// also hand over something unreadable such as "1x" or "two".
BlockEntity Crate(uint32_t n, std::vector<worldgen::BlockValue> values = {},
                  const char* iterations = "1") {
    BlockEntity entity{"Crate", DataIdText(n), iterations, std::move(values)};
    return entity;
}

// Takes any model name, the empty one included, and sets no values. That is enough for the scan,
// which is checked on model names only.
BlockEntity Of(const char* model, uint32_t n) {
    return BlockEntity{model, DataIdText(n), "1", {}};
}

// T and type must name the same kind of value, since nothing here ties them together. A failed
// read is logged with the property ID but does not stop the test; the caller then gets a
// value-initialised T, so a comparison that follows may fail as well.
template <typename T>
T Read(Entity& entity, PropertyID id, tov::ClassID type) {
    T value{};
    EXPECT_EQ(entity.GetPropertyValue(id, &value, type), 0) << id;
    return value;
}

// GoogleTest constructs the fixture anew for each test, so each one starts with its own World
// holding just the crate model. Tests of this fixture can therefore reuse the data IDs 1, 2 and 3.
class BlockFiles : public testing::Test {
protected:
    void SetUp() override { world.AddModel(CrateModel()); }

    // Runs a builder to the end, recording how many entities each step made.
    std::vector<uint32_t> Build(EntitySetBuilder& builder, uint32_t limit = 10) {
        std::vector<uint32_t> steps;
        // Begin has to come before the first Step, and a usable document answers kBuildMore.
        // Placement must be set on the builder before Build is called, because this line already
        // starts the work.
        EXPECT_EQ(builder.Begin(), kBuildMore);
        // The bound keeps a builder that goes on answering kBuildMore from hanging the test run.
        for (int guard = 0; guard < 1000; ++guard) {
            builder.SetStepLimit(limit);
            const int32_t result = builder.Step();
            // Read straight after the step it belongs to, and before the result is looked at, so
            // that the finishing step is recorded too. The returned list can thus be longer than
            // the steps that made entities.
            steps.push_back(builder.CreatedThisStep());
            if (result != kBuildMore) {
                EXPECT_EQ(result, kBuildComplete);
                break;
            }
        }
        return steps;
    }

    worldtest::World world;
};

// Each row is scanned on its own into an empty name set. A text is acceptable exactly when the
// scan returns zero errors; the number of errors in a refused text is printed on failure but not
// fixed by the test.
TEST(ModelReferenceScan, AcceptsOnlyEntitySetsWithModels) {
    struct Row {
        const char* name;
        std::string text;
        bool acceptable;
        std::set<std::string> models;
    };
    worldgen::BlockOptions references;
    references.modelReferences = true;
    references.entitySets = 2;
    worldgen::BlockOptions tools;
    tools.toolSettings = true;
    // Crate occurs twice on purpose: three entities must give two names. With two entity sets
    // asked for in the options, the scan also has to look beyond a single set.
    const std::vector<BlockEntity> two = {Of("Crate", 1), Of("Lamp", 2), Of("Crate", 3)};
    const std::string good = worldgen::WriteBlock(two, references);
    // The tool settings row shows that a refused text can still yield its model names. The last
    // row shows the other side: a game element with nothing in it is accepted and gives an empty
    // set.
    const Row rows[] = {
        {"references and two sets", good, true, {"Crate", "Lamp"}},
        {"tool settings", worldgen::WriteBlock(two, tools), false, {"Crate", "Lamp"}},
        {"entity without model", worldgen::WriteBlock({Of("", 1)}), false, {}},
        {"stray top-level element", "<game><camera/><entitySet/></game>", false, {}},
        {"truncated", good.substr(0, good.size() / 2), false, {}},
        {"not XML", "model=Crate", false, {}},
        {"empty", "", false, {}},
        {"only a game", "<game/>", true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelNameSet models;
        const uint32_t errors = ScanModelReferences("scan", row.text.c_str(), models);
        EXPECT_EQ(errors == 0, row.acceptable) << errors;
        // A refused row without listed names is not compared, so whatever a truncated text left in
        // the set before the error stays open. The copy into a std::set makes the comparison
        // independent of the order in which ModelNameSet iterates.
        if (row.acceptable || !row.models.empty()) {
            EXPECT_EQ(std::set<std::string>(models.begin(), models.end()), row.models);
        }
    }
}

TEST_F(BlockFiles, EntitiesAreFinishedInStepsOfTheLimitAndCarryTheirValues) {
    std::vector<BlockEntity> row;
    for (uint32_t n = 1; n <= 25; ++n) {
        // The third field is the key: Tags gets 3 under "red", while Count has an empty key
        // because it is a scalar. Count equals the data ID number, so the last entity can be
        // recognised by the value 25.
        row.push_back(Crate(n, {{"Count", std::to_string(n), ""}, {"Tags", "3", "red"}}));
    }
    worldgen::BlockOptions options;
    options.modelReferences = true;
    // The mark puts extra bytes before the first element. The error count of zero below shows that
    // the builder accepts them.
    options.byteOrderMark = true;
    const std::string text = worldgen::WriteBlock(row, options);
    // The 4 is the block instance that every made entity is expected to carry. The null last
    // argument means there is no earlier set to reuse; the reload test passes one there.
    EntitySetBuilder builder(text.c_str(), "Row", 4, &world.Models(), &world.Entities(), nullptr);
    const std::vector<uint32_t> steps = Build(builder);
    // With 25 entities and a limit of 10 the steps make 10, 10 and 5. Only these three are
    // compared, since further steps that make nothing may follow before the build completes.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(steps.begin(), steps.begin() + 3),
              (std::vector<uint32_t>{10, 10, 5}));
    EXPECT_EQ(builder.GetErrorCount(), 0u);
    ASSERT_EQ(builder.CreatedEntities().size(), 25u);
    Entity& last = *builder.CreatedEntities().back();
    EXPECT_EQ(Read<int32_t>(last, kCountID, SInt32Type::kDataType), 25);
    int32_t tag = 0;
    EXPECT_EQ(last.GetPropertyValueByKey(kTagsID, "red", &tag, SInt32Type::kDataType), 0);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(last.GetBlockInstance(), 4u);
    EXPECT_EQ(last.GetIteration(), 1u);
    // DataIdText writes the number as decimal digits, so entity 25 ends in 25 and not in 19, its
    // hexadecimal form.
    EXPECT_EQ(last.GetDataID().ToString(), "00000000000000000000000000000025");
    // Made, not added: the loader hands them to the entity manager.
    EXPECT_EQ(world.Entities().LookupEntity(last.GetID()), nullptr);
}

TEST_F(BlockFiles, ReferencesResolveAfterTheWholeDocument) {
    tov::ID128 zero;
    // The four links cover four outcomes. A data ID used twice resolves to its later entity, the
    // zero GUID becomes the invalid entity ID, an ID nobody has is dropped without an error, and
    // text that is no GUID is the single counted error.
    const std::string text = worldgen::WriteBlock({
        Crate(1, {{"Link", DataIdText(3), ""}}),  // defined later
        Crate(2, {{"Link", "{00000000-0000-0000-0000-000000000000}", ""}}),
        Crate(3, {{"Link", DataIdText(9), ""}}),  // nobody
        Crate(3, {{"Link", "not a guid", ""}}),   // the later namesake
    });
    EntitySetBuilder builder(text.c_str(), "Links", 0, &world.Models(), &world.Entities(), nullptr);
    Build(builder);
    const EntityList& made = builder.CreatedEntities();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(Read<EntityID>(*made[0], kLinkID, kEntityRefDataType), made[3]->GetID());
    EXPECT_EQ(Read<EntityID>(*made[1], kLinkID, kEntityRefDataType), kInvalidEntityID);
    EntityID untouched = 1;
    EXPECT_EQ(made[2]->GetDefaultPropertyValue(kLinkID, &untouched, kEntityRefDataType), 0);
    // Without a local override the property still stands at its model default. This separates an
    // unresolved link, which is not written, from the zero GUID of the second crate, which is an
    // accepted value.
    EXPECT_EQ(made[2]->GetLocalOverride(kLinkID), nullptr);
    EXPECT_EQ(builder.GetErrorCount(), 1u);  // the text that is no GUID
}

TEST_F(BlockFiles, KeyedReferencesResolveToTheBlocksEntities) {
    const std::string text = worldgen::WriteBlock({
        Crate(1, {{"Links", DataIdText(3), "0"},  // defined later
                  {"Links", DataIdText(2), "1"},
                  {"Links", DataIdText(9), "2"}}),  // nobody
        Crate(2),
        Crate(3),
    });
    EntitySetBuilder builder(text.c_str(), "Keyed", 0, &world.Models(), &world.Entities(), nullptr);
    Build(builder, 1);  // one entity a step: the targets come steps later
    const EntityList& made = builder.CreatedEntities();
    ASSERT_EQ(made.size(), 3u);
    PropertyKeyList keys;
    ASSERT_EQ(made[0]->GetPropertyKeys(kLinksID, keys), 0);
    EXPECT_EQ(keys.size(), 2u);  // the key of nobody is never written
    EntityID first = kInvalidEntityID;
    EntityID second = kInvalidEntityID;
    EXPECT_EQ(made[0]->GetPropertyValueByKey(kLinksID, "0", &first, kEntityRefDataType), 0);
    EXPECT_EQ(made[0]->GetPropertyValueByKey(kLinksID, "1", &second, kEntityRefDataType), 0);
    // The targets are crossed, key "0" to the third entity and key "1" to the second, so links
    // resolved in the order of the entities instead of by data ID would fail here.
    EXPECT_EQ(first, made[2]->GetID());
    EXPECT_EQ(second, made[1]->GetID());
    EXPECT_EQ(builder.GetErrorCount(), 0u);
}

TEST_F(BlockFiles, FaultyEntitiesAreCountedAndSkipped) {
    struct Row {
        const char* name;
        BlockEntity entity;
        bool created;
        uint32_t errors;
    };
    // An entity that is not created costs one error however many values it carries: the row
    // without a model name has two values and still counts 1. Faults in the ID, the iterations or
    // a value leave the entity in place. An unknown property counts twice.
    const Row rows[] = {
        {"no model name",
         {"", DataIdText(1), "1", {{"Count", "2", ""}, {"Name", "x", ""}}},
         false,
         1},
        {"unknown model", {"Ghost", DataIdText(1), "1", {{"Count", "2", ""}}}, false, 1},
        {"bad id", {"Crate", "{12}", "1", {}}, true, 1},
        {"bad iterations", {"Crate", DataIdText(1), "1x", {}}, true, 1},
        {"unknown property", {"Crate", DataIdText(1), "1", {{"Weight", "2", ""}}}, true, 2},
        {"value that does not parse",
         {"Crate", DataIdText(1), "1", {{"Count", "many", ""}}},
         true,
         1},
        {"key on a scalar", {"Crate", DataIdText(1), "1", {{"Count", "2", "k"}}}, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sound second crate shows that a fault does not end the build. It accounts for the
        // one entity that remains when the faulty one is skipped, and Build still expects
        // kBuildComplete.
        const std::string text = worldgen::WriteBlock({row.entity, Crate(2)});
        EntitySetBuilder builder(text.c_str(), row.name, 0, &world.Models(), &world.Entities(),
                                 nullptr);
        Build(builder);
        EXPECT_EQ(builder.CreatedEntities().size(), row.created ? 2u : 1u);
        EXPECT_EQ(builder.GetErrorCount(), row.errors);
        if (row.created) {
            const Entity& first = *builder.CreatedEntities().front();
            // An ID that does not parse leaves the data ID zero, while the other created rows keep
            // theirs.
            EXPECT_EQ(first.GetDataID().IsZero(), std::string(row.name) == "bad id");
        }
    }
}

TEST_F(BlockFiles, PlacementRotatesAndMovesPlacedEntities) {
    // The crate sets no position of its own, so the test also shows that placement applies to a
    // position that comes from the model default.
    const std::string text = worldgen::WriteBlock({Crate(1)});
    EntitySetBuilder builder(text.c_str(), "Placed", 0, &world.Models(), &world.Entities(),
                             nullptr);
    builder.SetRotation({0.0f, 0.0f, 90.0f});
    builder.SetTranslation({0.0f, 0.0f, 5.0f});
    Build(builder);
    ASSERT_EQ(builder.CreatedEntities().size(), 1u);
    Entity& crate = *builder.CreatedEntities().front();
    const auto position = Read<tov::Point3>(crate, kPositionPropertyID, Point3Type::kDataType);
    const auto rotation = Read<tov::Point3>(crate, kRotationPropertyID, Point3Type::kDataType);
    // (1, 0, 0) turned a quarter about Z lands on the Y axis, then moves up 5.
    EXPECT_NEAR(position.x, 0.0f, 1e-5f);
    // Only the distance from the origin is fixed, so a turn in either direction passes. The small
    // tolerance absorbs the rounding of a quarter turn in floats.
    EXPECT_NEAR(std::abs(position.y), 1.0f, 1e-5f);
    EXPECT_NEAR(position.z, 5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(rotation.z, 90.0f);
}

TEST_F(BlockFiles, AReloadKeepsUnchangedEntitiesAndResetsChangedOnes) {
    const std::string first =
        worldgen::WriteBlock({Crate(1, {{"Count", "1", ""}}), Crate(2, {{"Count", "2", ""}})});
    EntitySetBuilder initial(first.c_str(), "Set", 0, &world.Models(), &world.Entities(), nullptr);
    Build(initial);
    EntityIDSet previous;
    for (const EntityPtr& entity : initial.CreatedEntities()) {
        // The builder does not add what it makes. The reload gets only entity IDs and the entity
        // manager, so the entities have to be in the manager for those IDs to lead to them.
        ASSERT_TRUE(world.Entities().AddEntity(entity, nullptr));
        previous.insert(entity->GetID());
    }
    EntityPtr kept = initial.CreatedEntities()[0];
    EntityPtr changed = initial.CreatedEntities()[1];
    // Setting Name by hand marks both entities. The mark survives where the entity is left alone
    // and gives way to "plain" where it is reset.
    const tov::utf8string touched = "touched";
    kept->SetPropertyValue(kNameID, &touched, StringType::kDataType);
    changed->SetPropertyValue(kNameID, &touched, StringType::kDataType);

    // Crate 1 has a new Count but the same iterations, crate 2 has both changed, and crate 3 is
    // new. The iterations alone decide, so the 10 for crate 1 must not arrive.
    const std::string second =
        worldgen::WriteBlock({Crate(1, {{"Count", "10", ""}}), Crate(2, {{"Count", "20", ""}}, "2"),
                              Crate(3, {{"Count", "30", ""}})});
    EntitySetBuilder reload(second.c_str(), "Set", 0, &world.Models(), &world.Entities(),
                            &previous);
    Build(reload);
    const EntityList& made = reload.CreatedEntities();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], kept);
    EXPECT_EQ(Read<int32_t>(*kept, kCountID, SInt32Type::kDataType), 1);
    EXPECT_EQ(Read<tov::utf8string>(*kept, kNameID, StringType::kDataType), "touched");
    // The reset happens in place: the pointer is the same, so holders of the entity or its ID stay
    // valid while its values are replaced.
    EXPECT_EQ(made[1], changed);
    EXPECT_EQ(changed->GetIteration(), 2u);
    EXPECT_EQ(Read<int32_t>(*changed, kCountID, SInt32Type::kDataType), 20);
    EXPECT_EQ(Read<tov::utf8string>(*changed, kNameID, StringType::kDataType), "plain");
    EXPECT_EQ(previous.count(made[2]->GetID()), 0u);
    EXPECT_EQ(Read<int32_t>(*made[2], kCountID, SInt32Type::kDataType), 30);

    // An iteration that does not read keeps the entity as it was, in the set,
    // and makes no second one.
    previous.insert(made[2]->GetID());
    // Crate 2 offers Count 99 under the iterations "two". The entity must keep iteration 2 and
    // Count 20, and the unreadable text is the one error counted.
    const std::string third = worldgen::WriteBlock(
        {Crate(1, {}), Crate(2, {{"Count", "99", ""}}, "two"), Crate(3, {})});
    EntitySetBuilder unreadable(third.c_str(), "Set", 0, &world.Models(), &world.Entities(),
                                &previous);
    Build(unreadable);
    ASSERT_EQ(unreadable.CreatedEntities().size(), 3u);
    EXPECT_EQ(unreadable.CreatedEntities()[1], changed);
    EXPECT_EQ(changed->GetIteration(), 2u);
    EXPECT_EQ(Read<int32_t>(*changed, kCountID, SInt32Type::kDataType), 20);
    EXPECT_EQ(unreadable.GetErrorCount(), 1u);
}

// Text that is no XML, that ends inside a UTF-8 sequence (read within its
// end, past which bytes would finish the document) or that nests past the
// bound (refused before TinyXML's recursive parse could take it off the
// stack) fails the build.
TEST_F(BlockFiles, TextThatIsNoXmlFailsTheBuild) {
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<game>";
    // The explicit length of 5 keeps the null byte and the four characters after it in the string;
    // without it the literal would end at once. The builder receives c_str(), so its text stops
    // right after 0xE2, the lead byte of a three-byte sequence, while the bytes that would close
    // the element lie behind the null.
    for (const std::string& text : {std::string(""),
                                    std::string("<game><entitySet><entity modelName=\"Crate\""),
                                    std::string("plain"),
                                    "<game a='\xE2" + std::string("\0x'/>", 5), deep}) {
        // The nested text is 240000 characters long, so only its start goes into the trace.
        SCOPED_TRACE(text.substr(0, 40));
        EntitySetBuilder builder(text.c_str(), "Broken", 0, &world.Models(), &world.Entities(),
                                 nullptr);
        EXPECT_EQ(builder.Begin(), kBuildFailed);
        // A failed Begin is final: a later Step reports the failure again and makes no entities.
        EXPECT_EQ(builder.Step(), kBuildFailed);
        EXPECT_TRUE(builder.CreatedEntities().empty());
    }
}

}  // namespace
