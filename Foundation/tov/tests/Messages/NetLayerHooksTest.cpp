// What the message service hands an attached net layer. Nothing in the
// program attaches one; the hooks must still pass on what they promise.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "tov/Messages/INetLayer.h"

namespace {

using messagetest::Listener;
using messagetest::NoteMessage;
using tov::Category;
using tov::SmartPointer;

// Attaches a net layer that writes down the calls it receives, and compares those lines with what
// the message service should pass on. Hex turns a category's packed value into text, so expected
// lines are built from the same Category objects that the calls use. The single test walks through
// the service's life in a fixed order: no layer, a layer without a net id, subscriptions, sends
// with the net enabled, shutdown. Take empties the record at each check, so a comparison covers
// only the calls since the previous one.
std::string Hex(const Category& category) {
    // A 64-bit value prints as at most 16 hex digits, so 24 bytes hold it and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(category.GetValue()));
    return text;
}

class RecordingNetLayer : public tov::INetLayer {
public:
    void IncRefCount() override { ++refCount; }
    void DecRefCount() override {
        // The count starts at 0 and the object deletes itself when it returns there, so it must be
        // created with new and held by a counted pointer.
        if (--refCount == 0) delete this;
    }
    void Subscribe(const Category& category, tov::MessageService*) override {
        calls.push_back("subscribe " + Hex(category));
    }
    void DropCallback(tov::MessageService*) override { calls.push_back("drop"); }
    void Unsubscribe(const Category& category, tov::MessageService*) override {
        calls.push_back("unsubscribe " + Hex(category));
    }
    void ForwardRemote(tov::IMessage*, const Category& category, int32_t qos) override {
        calls.push_back("remote " + Hex(category) + " " + std::to_string(qos));
    }
    void ForwardStandard(tov::IMessage*, const Category& category, int32_t qos) override {
        calls.push_back("standard " + Hex(category) + " " + std::to_string(qos));
    }
    void ForwardAlternate(tov::IMessage*, const Category& category, int32_t qos) override {
        calls.push_back("alternate " + Hex(category) + " " + std::to_string(qos));
    }
    uint32_t GetNetID() const override { return netId; }
    void SubscribeAlternate(const Category& category, int32_t qos, tov::MessageService*) override {
        calls.push_back("subscribe-alternate " + Hex(category) + " " + std::to_string(qos));
    }
    void UnsubscribeAlternate(const Category& category, tov::MessageService*) override {
        calls.push_back("unsubscribe-alternate " + Hex(category));
    }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    int refCount = 0;
    uint32_t netId = 0;
    std::vector<std::string> calls;
};

TEST(NetLayerHooks, SubscriptionsSendsAndShutdownReachTheLayer) {
    using Calls = std::vector<std::string>;
    messagetest::Log log;
    SmartPointer<tov::MessageService> service(new tov::MessageService());
    SmartPointer<Listener> listener(new Listener("l", &log));
    const Category stage(0, 0xFFE, 0x07011004);
    const Category side(0, 0xFFE, 0x07011005);

    // Without a layer nothing is forwarded and the net id is 0.
    EXPECT_EQ(service->GetNetID(), 0u);
    service->SetNetEnabled(true);
    // Enabling has no effect while no layer is attached.
    EXPECT_FALSE(service->IsNetEnabled());
    EXPECT_EQ(service->OnInit(), tov::kStepComplete);

    auto* layer = new RecordingNetLayer();
    // This reference keeps the layer alive after the service lets go of it, so that its record and
    // count can still be read at the end.
    SmartPointer<RecordingNetLayer> keep(layer);
    service->AttachNetLayer(layer);
    // Attaching is enough to make the service subscribe its own category at the layer.
    EXPECT_EQ(layer->Take(), Calls{"subscribe " + Hex(tov::NetMessageServiceCategory)});
    // A layer without a net id yet: initialisation ticks and keeps waiting.
    EXPECT_EQ(service->OnInit(), tov::kStepPending);

    service->Subscribe(listener, &stage, 3, false);
    service->SubscribeAlternate(&side, 4, listener);
    service->Subscribe(listener, &tov::InvalidCategory, 0, false);
    service->SetSuppressNetSubscriptions(true);
    service->Subscribe(listener, &side, 0, false);
    service->Unsubscribe(listener, &side, false);  // told whatever the suppression
    service->UnsubscribeAlternate(&side, listener);
    service->Unsubscribe(listener, &tov::InvalidCategory, false);
    // Four lines for eight calls. The two with InvalidCategory are never passed on, the
    // suppression switch is not a layer call, and the subscription to side is held back by it. The
    // quality 3 given for stage does not reach the layer, whereas the alternate subscription
    // carries its 4.
    EXPECT_EQ(layer->Take(),
              (Calls{"subscribe " + Hex(stage), "subscribe-alternate " + Hex(side) + " 4",
                     "unsubscribe " + Hex(side), "unsubscribe-alternate " + Hex(side)}));
    EXPECT_EQ(service->GetSubscriptionCount(listener, stage, false), 1);

    // Sends are forwarded only when enabled; a remote-only quality skips the
    // local post.
    service->Send(new NoteMessage(1), &stage, 0);
    EXPECT_EQ(layer->Take(), Calls{});
    // From here the layer reports 7, and the manager, the service and the categories built below
    // must show the same number.
    layer->netId = 7;
    tov::ServiceManager manager;
    manager.RegisterSystemServiceDefault(tov::MessageService::kClassID, service);
    service->SetNetEnabled(true);
    EXPECT_EQ(manager.GetNetID(), 7u);
    EXPECT_EQ(service->GetServiceManagerNetID(), 7u);
    EXPECT_EQ(service->GetServicePrivateCategory(0x07000004), Category(2, 7, 0x07000004));
    EXPECT_EQ(service->GetGloballyUniqueCategory(), Category(3, 7, 1));
    // The quality reaches the layer unchanged, here as 16384, and so does the -5 in the next send.
    service->Send(new NoteMessage(2), &stage, tov::MessageService::kQosRemoteOnly);
    service->Send(new NoteMessage(3), &stage, -5);  // virtual: the default quality
    service->SendAlternate(new NoteMessage(4), &side, 2);
    // A null message is passed straight through to the layer, and nothing is posted locally for
    // it.
    service->ForwardRemote(nullptr, &stage, 1);
    EXPECT_EQ(layer->Take(),
              (Calls{"standard " + Hex(stage) + " 16384", "standard " + Hex(stage) + " -5",
                     "alternate " + Hex(side) + " 2", "remote " + Hex(stage) + " 1"}));
    EXPECT_EQ(service->GetPostedCount(), 3u);  // 1, 3 and 4; not 2

    EXPECT_EQ(service->OnShutdown(), tov::kStepComplete);
    // The listener's subscription to stage was never taken back, yet the layer hears a single drop
    // and no unsubscribe for it.
    EXPECT_EQ(layer->Take(), Calls{"drop"});
    EXPECT_FALSE(service->IsNetEnabled());
    EXPECT_EQ(service->GetNetID(), 0u);
    // Only keep is left, so the service has released its reference.
    EXPECT_EQ(layer->refCount, 1);
}

}  // namespace
