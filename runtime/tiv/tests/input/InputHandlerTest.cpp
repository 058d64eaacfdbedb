// The InputHandler component: bindings from the flat model registered when
// the entity's set is finished, rebinding, removal, the enabled switch and
// the entity's end.
#include <gtest/gtest.h>

#include "runtime/tiv/tests/input/InputWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using inputworld::Calls;
using inputworld::InputWorld;

// Builds entities from flat models in an InputWorld and checks that a handler's bindings and the
// input service's listener count stay in step. Changes go in through the entity's properties or
// the handler itself, events through SendActionEvent, and the behaviour calls that result are read
// from the shared Calls() list. A queued behaviour shows up there after the next frame, an
// immediate one as soon as the event is sent. The last test takes the bindings through a stream by
// way of the handler's property facade.
TEST(InputHandler, BindingsRegisterWhenTheEntitySetIsFinishedAndFollowRebinding) {
    InputWorld world;
    world.AddModel(inputworld::HandlerModel("Hero", 5000, "Jump=OnInput Duck=OnOther", true));
    tun::EntityPtr hero = world.Make("Hero");
    auto* handler = static_cast<InputHandler*>(hero->GetBuiltinModel(InputService::kInputHandlerModelID));
    ASSERT_NE(handler, nullptr);
    // The model's defaults are in, but no listener before the set is finished.
    EXPECT_EQ(handler->GetBindings(0).size(), 2u);
    EXPECT_EQ(world.Input().GetListenerCount(), 0u);
    world.Add(hero);
    EXPECT_EQ(world.Input().GetListenerCount(), 2u);

    const tov::utf8string other("OnOther");
    EXPECT_EQ(hero->SetPropertyValueByKey(InputHandler::kNormalBindings, "Jump", &other,
                                          tun::StringType::kDataType),
              tun::PropertyResult_Ok);
    // Setting a key that is already bound replaces its listener: Jump goes from OnInput to OnOther
    // and the count stays at 2 instead of growing to 3.
    EXPECT_EQ(world.Input().GetListenerCount(), 2u);
    tov::utf8string read;
    EXPECT_EQ(hero->GetPropertyValueByKey(InputHandler::kNormalBindings, "Jump", &read,
                                          tun::StringType::kDataType),
              tun::PropertyResult_Ok);
    EXPECT_EQ(read, "OnOther");
    world.Input().SendActionEvent("Jump", 3, 1.0f, tov::Category());
    // OnOther is a queued behaviour, so Calls() has nothing to show until this frame has run.
    world.Frame();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].behavior, "OnOther");
    EXPECT_EQ(Calls()[0].entity, hero->GetID());

    // An unbound key gets its own result and leaves the listeners alone: the count of 1 below
    // comes from removing Duck only.
    EXPECT_EQ(handler->RemoveBinding(0, "Fly"), tun::PropertyResult_KeyNotFound);
    EXPECT_EQ(handler->RemoveBinding(0, "Duck"), tun::PropertyResult_Ok);
    EXPECT_EQ(world.Input().GetListenerCount(), 1u);
    // The immediate map calls at once.
    const tov::utf8string now("OnInputNow");
    hero->SetPropertyValueByKey(InputHandler::kImmediateBindings, "Fire", &now, tun::StringType::kDataType);
    Calls().clear();
    world.Input().SendActionEvent("Fire", 0, 1.0f, tov::Category());
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].behavior, "OnInputNow");

    hero->Destroy();
    world.Frames(2);
    EXPECT_EQ(world.Input().GetListenerCount(), 0u);
    EXPECT_EQ(handler->GetService(), nullptr);
}

TEST(InputHandler, TheEnabledSwitchRegistersAndRemovesEveryBinding) {
    InputWorld world;
    world.AddModel(inputworld::HandlerModel("Idle", 5100, "Jump=OnInput", false));
    tun::EntityPtr idle = world.Spawn("Idle");
    world.Frames(3);
    EXPECT_EQ(world.Input().GetListenerCount(), 0u);
    // A word that is no boolean is refused and the old value stays, while "TRUE" in capitals is
    // accepted further down.
    EXPECT_EQ(idle->SetPropertyValueFromString(InputHandler::kEnabled, "sometimes"),
              tun::PropertyResult_TypeMismatch);
    auto* handler = static_cast<InputHandler*>(idle->GetBuiltinModel(InputService::kInputHandlerModelID));
    EXPECT_FALSE(handler->IsEnabled());
    EXPECT_EQ(idle->SetPropertyValueFromString(InputHandler::kEnabled, "TRUE"), tun::PropertyResult_Ok);
    EXPECT_EQ(world.Input().GetListenerCount(), 1u);
    // Listeners the scripts made for the entity go too.
    world.Input().AddListener("Other", idle->GetID(), "OnOther", 0);
    bool off = false;
    idle->SetPropertyValue(InputHandler::kEnabled, &off, tun::BooleanType::kDataType);
    // Two listeners were registered here, the handler's Jump and the added Other; a count of 1
    // would mean that only the handler's own had gone.
    EXPECT_EQ(world.Input().GetListenerCount(), 0u);
    idle->Destroy();
    world.Frames(2);
    EXPECT_EQ(world.Input().GetListenerCount(), 0u);
}

TEST(InputHandler, TheBindingsTravelThroughAStreamAndATruncatedOneFails) {
    InputWorld world;
    world.AddModel(inputworld::HandlerModel("Hero", 5000, "Jump=OnInput Duck=OnOther", true));
    tun::EntityPtr hero = world.Spawn("Hero");
    auto* handler = static_cast<InputHandler*>(hero->GetBuiltinModel(InputService::kInputHandlerModelID));
    tun::IProperty* facade = handler->GetPropertyFacade();
    tov::DataStream stream;
    facade->Write(InputHandler::kNormalBindings, stream);
    // The bindings are emptied first, so the two found after the read can only have come from the
    // stream.
    handler->ClearBindings(0);
    stream.Reset();
    ASSERT_TRUE(facade->Read(InputHandler::kNormalBindings, stream));
    EXPECT_EQ(handler->GetBindings(0).size(), 2u);
    tov::DataStream truncated;
    // The count word promises 1,000,000 entries but one string follows, so the read has to run out
    // and return false.
    truncated.WriteUInt32(1000000);
    truncated.WriteString("Jump");
    truncated.Reset();
    EXPECT_FALSE(facade->Read(InputHandler::kNormalBindings, truncated));
    // The failed read has moved the position; SkipValue must meet the same false count from the
    // start.
    truncated.Reset();
    EXPECT_FALSE(facade->SkipValue(InputHandler::kNormalBindings, truncated));
}

}  // namespace
