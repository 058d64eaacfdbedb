// The flat-model manager: publishing and its records, paths, the entity
// factory's priority and asynchronous requests.
#include <gtest/gtest.h>

#include "WorldHarness.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/GameClock.h"

namespace {

using namespace tun;
using worldtest::Property;
using worldtest::World;

// Reading does not publish: the caller must pass the result to AddModel or put it in an answer.
// The reader is a temporary, gone once the model is returned.
FlatModelPtr Read(World& world, const std::string& xml) {
    return FlatModelReader(&world.Models()).LoadText(xml.c_str(), "test");
}

// Adding a model is all or nothing. A contradiction in one property must undo or hold back the
// records of the others, or later models would be checked against names from a model that does not
// exist.
TEST(FlatModelManager, ARefusedModelLeavesTheRecordsAsTheyWere) {
    World world;
    FlatModelManager& models = world.Models();
    ASSERT_TRUE(models.AddModel(
        Read(world, worldtest::ModelXml("A", 1, Property("Speed", 10, "SInt32", "1")))));
    EXPECT_EQ(models.GetPropertyIDForName("Speed"), 10u);
    // Speed under another id: refused, and its new name Other is not recorded.
    FlatModelPtr contradicting = Read(
        world,
        worldtest::ModelXml(
            "B", 2, Property("Speed", 11, "SInt32", "1") + Property("Other", 12, "SInt32", "1")));
    EXPECT_FALSE(models.AddModel(contradicting));
    EXPECT_EQ(models.FindModel("B"), nullptr);
    // 0 and the empty string mean that the manager knows no such name or id. Speed still stands
    // for 10, so 11 has no name.
    EXPECT_EQ(models.GetPropertyIDForName("Other"), 0u);
    EXPECT_EQ(models.GetPropertyNameForID(11), "");
    // Same name or same id as a published model.
    EXPECT_FALSE(models.AddModel(Read(world, worldtest::ModelXml("A", 3, ""))));
    // The call above clashes by name with a new id, this one by id with a new name. Either is
    // enough for a refusal, and the model published first stays under id 1.
    EXPECT_FALSE(models.AddModel(Read(world, worldtest::ModelXml("C", 1, ""))));
    EXPECT_EQ(models.FindModelByID(1)->GetName(), "A");
    EXPECT_TRUE(models.RemoveModel(models.FindModel("A")));
    EXPECT_EQ(models.FindModel("A"), nullptr);
}

// The model M is read and dropped at once, without being added, yet the name and id of its mixin
// stay with the manager as declared ones.
TEST(FlatModelManager, DeclaredNamesAndIdsComeFromMixins) {
    World world;
    FlatModelManager& models = world.Models();
    ASSERT_NE(Read(world, "<model id=\"1\" name=\"M\"><mixin id=\"77\" name=\"Seen\"/></model>"),
              nullptr);
    EXPECT_EQ(models.GetModelIDForName("Seen", true), 77u);
    // Passing false leaves declared names out, so the same question gets 0 here and 77 above.
    EXPECT_EQ(models.GetModelIDForName("Seen", false), 0u);
    EXPECT_EQ(models.GetModelNameForID(77, true), "Seen");
    EXPECT_EQ(models.GetModelNameForID(77, false), "");
    EXPECT_TRUE(models.RegisterModelNameAndID("Seen", 77));
    // A name and an id are bound to each other both ways. Repeating the pair Seen and 77 is
    // accepted, but neither Seen with 78 nor Other with 77 is. Behaviour names below follow the
    // same rule.
    EXPECT_FALSE(models.RegisterModelNameAndID("Seen", 78));
    EXPECT_FALSE(models.RegisterModelNameAndID("Other", 77));
    EXPECT_TRUE(models.RegisterBehaviorName("Jump", 5));
    EXPECT_TRUE(models.RegisterBehaviorName("Jump", 5));
    EXPECT_FALSE(models.RegisterBehaviorName("Leap", 5));
    EXPECT_EQ(models.GetPropertyClassIDForName("AssocColorA"), 0xF0000121u);
    // 0 marks a type with no registered class. This is the case in which the file reader drops a
    // property, or keeps it as text in a tool.
    EXPECT_EQ(models.GetPropertyClassIDForName("Quaternion"), 0u);
    EXPECT_EQ(models.CreatePropertyValue(0x12345678), nullptr);
}

TEST(FlatModelManager, PathsComeFromTheLocatedFilesOrTheModelDirectory) {
    World world;
    FlatModelManager& models = world.Models();
    // With no located file, the path is built from the model directory, the name as given and the
    // .flat ending.
    EXPECT_EQ(models.ResolveModelPath("Lamp"), ".\\Lamp.flat");
    models.SetLocatedModelFile("lamp", "\\data\\lamp.flat");
    models.SetLocatedModelFile("LAMP", "\\data\\LAMP.flat");
    // Neither key matches Lamp exactly. Capitals sort before small letters, so LAMP comes first
    // and lamp last, whichever was set first.
    EXPECT_EQ(models.ResolveModelPath("Lamp"), "\\data\\lamp.flat")
        << "the last match in name order";
    models.SetLocatedModelFile("Lamp", "\\data\\Lamp.flat");
    // An exact match beats the order rule: Lamp sorts between LAMP and lamp, so by order alone the
    // answer would still be the path of lamp.
    EXPECT_EQ(models.ResolveModelPath("Lamp"), "\\data\\Lamp.flat");
    tov::SmartPointer<FlatModel> none;
    EXPECT_EQ(models.LoadModelFile("\\nowhere\\x.flat", none), ModelLoad_Unreadable);
}

tov::SmartPointer<Entity> FirstFactory(FlatModel* model, EntityID id, bool owned) {
    return tov::SmartPointer<Entity>(new Entity(model, id, owned));
}

// Differs from FirstFactory only in the iteration it sets. The test reads 0 or 2 back from the
// entity to learn which factory made it.
tov::SmartPointer<Entity> SecondFactory(FlatModel* model, EntityID id, bool owned) {
    tov::SmartPointer<Entity> entity(new Entity(model, id, owned));
    entity->SetIteration(2);
    return entity;
}

TEST(FlatModelManager, AnEntityFactoryIsReplacedOnlyByAGreaterPriority) {
    FlatModelManager models;
    // A null model gives a null entity, here even before a factory has been set.
    EXPECT_EQ(models.FactoryEntityFromModel(nullptr, 0, true), nullptr);
    EXPECT_TRUE(models.SetEntityFactory(&FirstFactory, 0));
    // Equal priority does not replace: 0 against 0 is refused and the first factory stays, as the
    // iteration of 0 below confirms. Priority 1 then takes over.
    EXPECT_FALSE(models.SetEntityFactory(&SecondFactory, 0));
    FlatModelPtr model(new FlatModel(&models));
    EXPECT_EQ(models.FactoryEntityFromModel(model, 0, true)->GetIteration(), 0u);
    EXPECT_TRUE(models.SetEntityFactory(&SecondFactory, 1));
    EXPECT_EQ(models.FactoryEntityFromModel(model, 0, true)->GetIteration(), 2u);
}

// Hears the requests for the asset factory manager and forwarded answers.
class RequestListener : public tov::IBase {
    TOV_DECLARE_CLASS(RequestListener, 0xE0F31040)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Copies the URN into a string of its own, so the list stays readable after the message is
    // gone. The response category is overwritten by each request, leaving that of the latest.
    void OnRequest(FlatModelFactoryRequest* request, const tov::Category&) {
        requests.push_back(request->GetURN().c_str());
        responseCategory = request->GetResponseCategory();
    }
    void OnAnswer(FlatModelFactoryResponse* response, const tov::Category&) {
        answers.push_back(response->GetURN().c_str());
    }
    std::vector<std::string> requests;
    std::vector<std::string> answers;
    tov::Category responseCategory;
};

}  // namespace

TOV_IMPLEMENT_CLASS(RequestListener, tov::IBase)

namespace {

// These two objects tie a message class to a listener method. They are built during static
// initialisation, so the ties exist before a test subscribes a listener.
const tov::MessageHandler<FlatModelFactoryRequest, RequestListener> s_listenRequests(
    FlatModelFactoryRequest::kClassID, &RequestListener::OnRequest);
const tov::MessageHandler<FlatModelFactoryResponse, RequestListener> s_listenAnswers(
    FlatModelFactoryResponse::kClassID, &RequestListener::OnAnswer);

TEST(FlatModelManager, RequestedModelsArePublishedAndForwardedToRequesters) {
    World world;
    tov::SmartPointer<RequestListener> listener(new RequestListener());
    // One listener plays two parts: under this category it hears what the manager asks for, and
    // under the private one below it hears what a requester would be told.
    world.Messages().Subscribe(listener, &tov::AssetFactoryManagerCategory, 0, false);
    const tov::Category requester(tov::Category::kUsagePrivate, 0, 0x07013001);
    world.Messages().Subscribe(listener, &requester, 0, false);
    // Lamp is asked for with no one to inform, Vase on behalf of the requester. Both are requested
    // and published alike, and the difference shows only in the forwarded answers.
    world.Models().RequestModel("Lamp", tov::InvalidCategory);
    world.Models().RequestModel("Vase", requester);
    world.Frame();
    EXPECT_EQ(listener->requests, (std::vector<std::string>{"urn:corvanta-flat-model:Lamp",
                                                            "urn:corvanta-flat-model:Vase"}));
    EXPECT_EQ(listener->responseCategory, world.Models().GetLoadCategory());

    for (const char* name : {"Lamp", "Vase"}) {
        tov::SmartPointer<FlatModelFactoryResponse> answer(
            new FlatModelFactoryResponse(MakeFlatModelURN(name), world.Models().GetLoadCategory(),
                                         tov::kAssetLoadLoaded, "", false));
        answer->SetModelName(name);
        // The first letter serves as the model id, 76 for Lamp and 86 for Vase, so the two models
        // do not collide. Names used here must begin with different letters.
        answer->GetModels().emplace(name, Read(world, worldtest::ModelXml(name, name[0], "")));
        world.Messages().PostNextTick(answer, world.Models().GetLoadCategory(), false);
    }
    // Two frames leave time for the posted answers to reach the manager and for the forwarded one
    // to reach the listener.
    world.Frames(2);
    EXPECT_NE(world.Models().FindModel("Lamp"), nullptr);
    EXPECT_NE(world.Models().FindModel("Vase"), nullptr);
    EXPECT_EQ(listener->answers, (std::vector<std::string>{"urn:corvanta-flat-model:Vase"}));
}

// A load answered without its model marks the name unavailable, so a caller
// waiting for it can stop; a later answer that brings it clears the mark.
TEST(FlatModelManager, AModelWhoseLoadFoundNothingIsUnavailableUntilALoadBringsIt) {
    World world;
    // Posts an answer to the manager's load category and runs two frames, so its effect can be
    // checked as soon as the lambda returns. The result code and the presence of the model are set
    // separately.
    const auto answer = [&](const char* name, uint32_t result, bool withModel) {
        tov::SmartPointer<FlatModelFactoryResponse> response(new FlatModelFactoryResponse(
            MakeFlatModelURN(name), world.Models().GetLoadCategory(), result, "", false));
        response->SetModelName(name);
        if (withModel)
            response->GetModels().emplace(name, Read(world, worldtest::ModelXml(name, name[0], "")));
        world.Messages().PostNextTick(response, world.Models().GetLoadCategory(), false);
        world.Frames(2);
    };
    world.Models().RequestModel("Lamp", tov::InvalidCategory);
    world.Frame();
    EXPECT_FALSE(world.Models().IsModelUnavailable("Lamp")) << "asked, not yet answered";
    answer("Lamp", tov::kAssetLoadNotFound, false);
    EXPECT_TRUE(world.Models().IsModelUnavailable("Lamp"));
    EXPECT_FALSE(world.Models().IsModelUnavailable("Vase"));
    // Vase was not requested, but an answer without a model marks it too. Parse failure and not
    // found have the same effect.
    answer("Vase", tov::kAssetLoadParseFailed, false);
    EXPECT_TRUE(world.Models().IsModelUnavailable("Vase"));
    answer("Lamp", tov::kAssetLoadLoaded, true);
    EXPECT_FALSE(world.Models().IsModelUnavailable("Lamp"));
    EXPECT_NE(world.Models().FindModel("Lamp"), nullptr);
}

TEST(FlatModelManager, AReloadUpdatesTheModelItsEntitiesShare) {
    World world;
    // The three properties cover what a reload can meet: Keep stays as it is, Change gets another
    // type, Drop disappears. The fresh model also brings a new one, Add.
    FlatModel* old = world.AddModel(worldtest::ModelXml("Lamp", 5,
                                                        Property("Keep", 1, "SInt32", "1") +
                                                            Property("Change", 2, "SInt32", "1") +
                                                            Property("Drop", 3, "SInt32", "1")));
    EntityPtr lamp = world.Spawn("Lamp");
    // Both overrides are set before the reload so that there is something to drop: one loses its
    // property, the other its type.
    lamp->SetPropertyValueFromString(2, "40");
    lamp->SetPropertyValueFromString(3, "50");
    FlatModelPtr fresh = Read(world, worldtest::ModelXml("Lamp", 5,
                                                         Property("Keep", 1, "SInt32", "1") +
                                                             Property("Change", 2, "Float32", "2") +
                                                             Property("Add", 4, "SInt32", "9")));
    // Carries the content of the fresh model into the old object instead of swapping the two, so
    // pointers held by entities and by the manager stay good.
    world.Models().ReloadModel(old, fresh);
    EXPECT_EQ(lamp->GetModel(), old) << "entities keep their model object";
    EXPECT_EQ(world.Models().FindModel("Lamp").Get(), old);
    EXPECT_EQ(lamp->GetLocalOverride(3), nullptr);
    EXPECT_EQ(lamp->GetLocalOverride(2), nullptr) << "a changed type drops the override";
    float change = 0.0f;
    EXPECT_EQ(lamp->GetPropertyValue(2, &change, Float32Type::kDataType), PropertyResult_Ok);
    // 2 is the new default; the old override of 40 is gone and was not converted to the new type.
    EXPECT_EQ(change, 2.0f);
    int32_t added = 0;
    EXPECT_EQ(lamp->GetPropertyValue(4, &added, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(added, 9);
    EXPECT_EQ(lamp->GetPropertyValue(3, &added, SInt32Type::kDataType),
              PropertyResult_PropertyNotFound);
    // The game clock must be running again once the reload has returned.
    EXPECT_FALSE(world.Scheduler().GetClock()->IsPaused());
}

}  // namespace
