// The entity loader service on a running world with the asset loader thread:
// loads, reloads and unloads of generated blocks, and the codes reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "LoadingWorld.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

using namespace tun;
using loadtest::LoadingWorld;

// The ten value properties take the IDs 700 to 709, so 710 is the first one free for the link.
// More values in LoaderCrate would run into it.
constexpr PropertyID kLoaderLinkID = 710;
constexpr PropertyID kLoaderFirstValueID = 700;

// The value properties are named by their offset from the first ID, so "P3" in a block is 703
// here. All default to 0, which lets a loaded value be told from an untouched one.
std::string LoaderCrate() {
    worldgen::FlatModelText model{"Crate", 71, {}, {}, {}};
    for (uint32_t i = 0; i < 10; ++i) {
        model.properties.push_back(
            {"P" + std::to_string(i), kLoaderFirstValueID + i, "SInt32", "0", ""});
    }
    model.properties.push_back({"Link", kLoaderLinkID, "EntityRef", "", ""});
    return worldgen::WriteFlatModel(model);
}

// Parses the same text the block writer puts into the file, so a lookup by number finds the entity
// generated with that number.
tov::ID128 LoaderDataId(uint32_t n) {
    tov::ID128 id;
    id.FromGUIDString(worldgen::DataIdText(n).c_str());
    return id;
}

// The typed zero makes the sum run in size_t; a plain 0 would make std::accumulate add up in int.
size_t Total(const std::vector<size_t>& counts) {
    return std::accumulate(counts.begin(), counts.end(), size_t{0});
}

// The empty case is answered first because max_element would return the end iterator, which must
// not be dereferenced.
size_t Busiest(const std::vector<size_t>& counts) {
    return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

// Idle frames are left out, so the count shows over how many frames work was really spread. For 0,
// 40, 40, 0, 20 it gives 3.
size_t BusyFrames(const std::vector<size_t>& counts) {
    return static_cast<size_t>(
        std::count_if(counts.begin(), counts.end(), [](size_t n) { return n != 0; }));
}

class EntityLoading : public testing::Test {
protected:
    void SetUp() override {
        world.AddModel("Crate", LoaderCrate());
        // The row holds 100 crates, each generated with values, and the last argument names the
        // property that links a crate to another one: crate 2 points to crate 1.
        world.AddBlock("Test",
                       worldgen::WriteBlock(worldgen::MakeEntityRow("Crate", 100, 10, "Link")));
    }
    std::vector<int32_t>& Codes() { return world.listener->codes; }
    // Codes and contexts are parallel lists, entry i of one belonging to entry i of the other, so
    // they have to be cleared together. The tests pair them up by index.
    void Forget() {
        world.listener->codes.clear();
        world.listener->contexts.clear();
    }

    LoadingWorld world;
    const EntitySetKey key{"Test", 0};
};

TEST_F(EntityLoading, ABlockLoadsFortyPerFrameAndUnloadsTenPerFrame) {
    ASSERT_EQ(world.loader->LoadBlock(key, world.Reporting(7)), 1);
    ASSERT_TRUE(world.RunUntilReported(kBlockAllAdded));
    EXPECT_EQ(Codes(),
              (std::vector<int32_t>{kBlockCreationStarted, kBlockCreated, kBlockAllAdded}));
    EXPECT_EQ(world.listener->contexts, (std::vector<uint32_t>{7, 7, 7}));
    EXPECT_EQ(Total(world.AddedPerFrame()), 100u);
    // At most 40 a frame means that 100 entities need at least three busy frames, for example 40,
    // 40 and 20. The two checks together show that the limit holds and that the load is spread
    // out.
    EXPECT_LE(Busiest(world.AddedPerFrame()), 40u);
    EXPECT_GE(BusyFrames(world.AddedPerFrame()), 3u);
    ASSERT_NE(world.loader->GetLoadedEntities(key), nullptr);
    EXPECT_EQ(world.loader->GetLoadedEntities(key)->size(), 100u);

    // Values and references arrived.
    Entity* second = world.entities->FindEntityByDataID(LoaderDataId(2));
    Entity* first = world.entities->FindEntityByDataID(LoaderDataId(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    EntityID link = 0;
    EXPECT_EQ(second->GetPropertyValue(kLoaderLinkID, &link, kEntityRefDataType), 0);
    EXPECT_EQ(link, first->GetID());
    int32_t value = 0;
    EXPECT_EQ(second->GetPropertyValue(kLoaderFirstValueID + 3, &value, SInt32Type::kDataType), 0);
    EXPECT_EQ(value, 5);

    // A second plain load reports that it is loaded already.
    world.loader->LoadBlock(key, world.Reporting(8));
    ASSERT_TRUE(world.RunUntilReported(kBlockAlreadyLoaded));
    EXPECT_EQ(world.entities->GetEntityCount(), 100u);

    Forget();
    // The per-frame lists keep growing while the world runs, so the unload is measured against the
    // total and the length taken before it.
    const size_t removedBefore = Total(world.RemovedPerFrame());
    const size_t framesBefore = world.RemovedPerFrame().size();
    world.loader->UnloadBlock(key, LoadingWorld::kReports, 9, 0);
    // The first report of kBlockUnloaded is not enough to stop at, because both the load's
    // registration and the unload's are to hear it.
    ASSERT_TRUE(world.RunUntil(
        [&] { return std::count(Codes().begin(), Codes().end(), kBlockUnloaded) == 2; }));
    EXPECT_EQ(Total(world.RemovedPerFrame()) - removedBefore, 100u);
    const std::vector<size_t> unloadFrames(world.RemovedPerFrame().begin() + framesBefore,
                                           world.RemovedPerFrame().end());
    EXPECT_LE(Busiest(unloadFrames), 10u);
    // With at most 10 removals a frame, 100 entities take ten busy frames or more.
    EXPECT_GE(BusyFrames(unloadFrames), 10u);
    // 6 to the load's registration and to the unload's, then 7 to both.
    std::vector<std::pair<int32_t, uint32_t>> heard;
    for (size_t i = 0; i < Codes().size(); ++i)
        heard.emplace_back(Codes()[i], world.listener->contexts[i]);
    // Sorting by code and then context leaves open which registration hears a code first. Context
    // 8 does not turn up: the second load used the same reporting category as the first, so it
    // added no registration.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, uint32_t>>{{6, 7}, {6, 9}, {7, 7}, {7, 9}}));
    EXPECT_FALSE(world.loader->IsLoaded(key));
    EXPECT_EQ(world.entities->GetEntityCount(), 0u);
}

TEST_F(EntityLoading, AReloadRebuildsOnlyWhatChanged) {
    std::vector<worldgen::BlockEntity> row = worldgen::MakeEntityRow("Crate", 4, 1, "");
    world.AddBlock("Small", worldgen::WriteBlock(row));
    const EntitySetKey small{"Small", 0};
    world.loader->LoadBlock(small, world.Reporting());
    ASSERT_TRUE(world.RunUntilReported(kBlockAllAdded));
    // Entity IDs are noted before the reload, since a data ID alone could not tell an entity that
    // was kept from one made again under the same data ID.
    const EntityID kept = world.entities->FindEntityByDataID(LoaderDataId(1))->GetID();
    const EntityID changed = world.entities->FindEntityByDataID(LoaderDataId(2))->GetID();
    const EntityID dropped = world.entities->FindEntityByDataID(LoaderDataId(4))->GetID();
    int32_t touched = 99;
    world.entities->LookupEntity(kept)->SetPropertyValue(kLoaderFirstValueID, &touched,
                                                         SInt32Type::kDataType);

    // Index 1 is the crate with data ID 2. Raising its iterations is what makes the loader take
    // the new value; crate 1 keeps its iterations and with them the 99 set by hand.
    row[1].iterations = "2";
    row[1].values = {{"P0", "42", ""}};
    row.pop_back();                                                    // data id 4 is gone
    // A row of five is generated just to take its last crate, the one with data ID 5.
    row.push_back(worldgen::MakeEntityRow("Crate", 5, 0, "").back());  // data id 5 is new
    world.AddBlock("Small", worldgen::WriteBlock(row));
    Forget();
    {
        const BlockLoadParameters reporting = world.Reporting();
        world.loader->HandleRequest(EntityLoadRequest(small, &reporting, true));
    }
    ASSERT_TRUE(world.RunUntilReported(kBlockAllAdded));
    // Removal of the dropped entity may come later than the report that all was added, so the
    // world runs on until it is gone. The result is ignored here because the lookup is checked
    // again further down.
    world.RunUntil([&] { return world.entities->LookupEntity(dropped) == nullptr; }, 200);

    // Started and finished within one frame: only 2, then 4 for the new one.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{kBlockCreated, kBlockAllAdded}));
    EXPECT_EQ(world.entities->FindEntityByDataID(LoaderDataId(1))->GetID(), kept);
    int32_t value = 0;
    world.entities->LookupEntity(kept)->GetPropertyValue(kLoaderFirstValueID, &value,
                                                         SInt32Type::kDataType);
    EXPECT_EQ(value, 99);  // unchanged iterations: left as it was
    Entity* rebuilt = world.entities->FindEntityByDataID(LoaderDataId(2));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetID(), changed);
    rebuilt->GetPropertyValue(kLoaderFirstValueID, &value, SInt32Type::kDataType);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(world.entities->LookupEntity(dropped), nullptr);
    EXPECT_NE(world.entities->FindEntityByDataID(LoaderDataId(5)), nullptr);
    // Crates 1, 2, 3 and 5 remain: one was dropped and one added.
    EXPECT_EQ(world.entities->GetEntityCount(), 4u);
    EXPECT_EQ(world.loader->GetLoadedEntities(small)->size(), 4u);

    // A reload that makes nothing new never reports 4.
    Forget();
    {
        const BlockLoadParameters reporting = world.Reporting();
        world.loader->HandleRequest(EntityLoadRequest(small, &reporting, true));
    }
    ASSERT_TRUE(world.RunUntilReported(kBlockCreated));
    // The condition never holds, so the world runs to the given bound. That leaves time for a late
    // report, which the exact comparison below would catch.
    world.RunUntil([] { return false; }, 30);
    EXPECT_EQ(Codes(), std::vector<int32_t>{kBlockCreated});
}

TEST_F(EntityLoading, BadBlocksAreRefusedAndLoseNothingElse) {
    // A good block is loaded first so that the final checks can show that the refused ones cost it
    // neither its entities nor its loaded state.
    world.loader->LoadBlock(key, world.Reporting());
    ASSERT_TRUE(world.RunUntilReported(kBlockAllAdded));
    const std::string good = worldgen::WriteBlock(worldgen::MakeEntityRow("Crate", 3, 1, ""));
    struct Row {
        const char* name;
        std::string text;  // empty: the block is not located at all
        int32_t code;
    };
    worldgen::BlockEntity ghost{"Ghost", worldgen::DataIdText(1), "1", {}};
    worldgen::BlockOptions tools;
    tools.toolSettings = true;
    // The "Empty" row holds a space because an empty text stands for a block that is never added.
    // Whether a text is missing, broken or names an unknown model, the requester hears the same
    // single code.
    const Row rows[] = {
        {"Missing", "", kBlockFileNotLoaded},
        {"Truncated", good.substr(0, good.size() - 30), kBlockFileNotLoaded},
        {"NotXml", "just words", kBlockFileNotLoaded},
        {"Empty", " ", kBlockFileNotLoaded},
        {"UnknownModel", worldgen::WriteBlock({ghost}), kBlockFileNotLoaded},
        {"ToolSettings", worldgen::WriteBlock(worldgen::MakeEntityRow("Crate", 2, 0, ""), tools),
         kBlockFileNotLoaded},
    };
    uint32_t context = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.text.empty()) world.AddBlock(row.name, row.text);
        Forget();
        world.loader->LoadBlock(EntitySetKey(row.name, 0), world.Reporting(++context));
        ASSERT_TRUE(world.RunUntil([&] { return !Codes().empty(); }));
        // The world runs on after the first code so that a second report for the same refused
        // block would show.
        world.RunUntil([] { return false; }, 10);
        EXPECT_EQ(Codes(), std::vector<int32_t>{row.code});
        EXPECT_FALSE(world.loader->IsLoaded(EntitySetKey(row.name, 0)));
    }
    EXPECT_EQ(world.entities->GetEntityCount(), 100u);
    EXPECT_TRUE(world.loader->IsLoaded(key));
}

TEST_F(EntityLoading, UnloadsOfWhatIsNotLoadedAndMasksShapeTheReports) {
    // Nothing to unload.
    world.loader->UnloadBlock(EntitySetKey("Nothing", 0), LoadingWorld::kReports, 1, 0);
    ASSERT_TRUE(world.RunUntilReported(kBlockFileNotLoaded));

    // An unload of a pending load cancels it: 5 to both requesters.
    Forget();
    // No frame runs between the load and the unload, so the load is still pending. The list below
    // therefore holds no creation code, only the two cancellations.
    world.loader->LoadBlock(key, world.Reporting(2));
    world.loader->UnloadBlock(key, LoadingWorld::kReports, 3, 0);
    world.RunUntil([] { return false; }, 20);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{kBlockLoadCancelled, kBlockLoadCancelled}));
    EXPECT_EQ(world.entities->GetEntityCount(), 0u);

    // Loads of one key share the load; a mask of 0x6 hears 2 and 3 only.
    Forget();
    // Code n answers to bit n - 1, so 0x6, bits 1 and 2, lets through codes 2 and 3. The start of
    // the creation (1) and the end of the adding (4) stay unheard in context 4.
    BlockLoadParameters quiet = world.Reporting(4);
    quiet.mask = 0x6;
    world.loader->LoadBlock(key, quiet);
    BlockLoadParameters loud = world.Reporting(5);
    // Another category is needed for a registration of its own; on the first category this load
    // would be ignored like the one in context 6.
    loud.category = LoadingWorld::kOtherReports;
    world.loader->LoadBlock(key, loud);
    // A second registration on the same category and behaviour is ignored.
    world.loader->LoadBlock(key, world.Reporting(6));
    // Only the registration in context 5 can end this wait, because the quiet one masks out code
    // 4.
    ASSERT_TRUE(world.RunUntilReported(kBlockAllAdded));
    world.loader->LoadBlock(key, quiet);
    ASSERT_TRUE(world.RunUntilReported(kBlockAlreadyLoaded));
    std::vector<std::pair<int32_t, uint32_t>> heard;
    for (size_t i = 0; i < Codes().size(); ++i)
        heard.emplace_back(Codes()[i], world.listener->contexts[i]);
    std::sort(heard.begin(), heard.end());
    // Code 3 appears for context 4 alone: being loaded already is reported to the one who asked,
    // not to the other registration. Context 6 is absent altogether.
    EXPECT_EQ(heard,
              (std::vector<std::pair<int32_t, uint32_t>>{{1, 5}, {2, 4}, {2, 5}, {3, 4}, {4, 5}}));

    // Unloading by the URN the locator gave the block's name.
    const tov::utf8string urn = world.loader->GetLocatedURN("Test");
    ASSERT_EQ(urn.substr(0, 9), "urn:uuid:");
    Forget();
    // The key carries the URN where the block was loaded by name. The loader has to take both as
    // the same block, which is why the check uses the original key.
    world.loader->UnloadBlock(EntitySetKey(urn, 0), LoadingWorld::kReports, 6, 0);
    ASSERT_TRUE(world.RunUntil([&] { return !world.loader->IsLoaded(key); }));
}

}  // namespace
