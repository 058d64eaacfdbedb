// The machine's capture devices in the instrument slots: which are cables,
// and what a rescan does as devices come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/input/CaptureDevices.h"
#include "audio/input/SoundInputMgr.h"

namespace {

// Checks how capture devices are judged to be instrument cables, and how SoundInputMgr fills and
// empties its slots as devices come and go. The table tests pass made-up device infos straight to
// the classifying functions. The Rescan tests plug FakeDevices into the manager, change its list
// or its `present` flag between calls to Rescan and Update, then read back the slots, the
// `s_changes` log and the names opened. A device can vanish in two ways: from the list, which
// Rescan notices, or through the flag, which IsInputPresent and Update notice. The manager is
// shared by all these tests, so the fixture empties it after each one.
CaptureDeviceInfo Device(const char* name, int32_t channels, int32_t index = 0) {
    CaptureDeviceInfo device;
    device.index = index;
    std::snprintf(device.name, sizeof device.name, "%s", name);
    device.channels = channels;
    return device;
}

TEST(CaptureDevices, TellsAnInstrumentCableByItsNameItsChannelsOrThePlayersChoice) {
    // The rows pin down an order of precedence. A name chosen by hand decides first, even for
    // "pulse" and even against a device with a guitar marker; then a sound server's name rules a
    // device out, whatever its channels or tail; only then do name markers and a single channel
    // count. A null and an empty choice both mean that none was made.
    const struct {
        const char* name;
        int32_t channels;
        const char* namedByHand;
        bool cable;
    } rows[] = {
        {"USB Guitar Adapter: Audio (hw:2,0)", 2, "", true},
        {"Tonecord Bass Cable", 2, nullptr, true},
        {"Hi-Z Input", 2, "", true},
        {"USB Audio CODEC (hw:3,0)", 1, "", true},  // a mono input
        {"HDA Onboard PCH: Analog (hw:0,0)", 2, "", false},
        {"default", 32, "", false},
        {"pulse", 32, "", false},
        // A sound server's device carries whatever it routes, however few
        // channels it reports, whatever its tail says.
        {"pulse", 1, "", false},
        {"default", 1, "", false},
        {"PipeWire", 1, nullptr, false},
        {"default:CARD=Cable", 2, "", false},
        {"jack", 1, "", false},
        // Named by hand, it is the instrument.
        {"pulse", 32, "pulse", true},
        // The player's choice decides alone.
        {"Lumen 2x2 USB: Audio (hw:1,0)", 2, "lumen", true},
        {"USB Guitar Adapter", 2, "lumen", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsInstrumentCable(Device(row.name, row.channels), row.namedByHand), row.cable);
    }
}

TEST(CaptureDevices, SaysWhyADeviceIsOrIsNotACable) {
    // Matching ignores case: "Default" is taken for a sound server, and the choice "PULSE" finds
    // "pulse". The reason also tells apart two kinds of refusal, a device that is no cable and one
    // passed over because the player named another.
    const struct {
        const char* name;
        int32_t channels;
        const char* namedByHand;
        CableReason reason;
    } rows[] = {
        {"USB Guitar Link", 2, "", CableReason::kNameMarker},
        {"USB Audio CODEC", 1, "", CableReason::kSingleChannel},
        {"pulse", 1, "", CableReason::kSoundServer},
        {"Default", 2, nullptr, CableReason::kSoundServer},
        {"pulseaudio-like Guitar", 2, "", CableReason::kNameMarker},  // not a server's own name
        {"HDA Intel PCH", 2, "", CableReason::kNotACable},
        {"pulse", 32, "PULSE", CableReason::kNamedByHand},
        {"USB Guitar Link", 2, "pulse", CableReason::kOtherName},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CableReason reason = ClassifyCaptureDevice(Device(row.name, row.channels), row.namedByHand);
        EXPECT_EQ(reason, row.reason);
        EXPECT_STRNE(DescribeCableReason(reason), "");
    }
    EXPECT_TRUE(IsSoundServerDevice("pulse"));
    // The name is compared whole, up to a colon: "default:CARD=PCH" counts as "default", but
    // "defaults" does not.
    EXPECT_TRUE(IsSoundServerDevice("default:CARD=PCH"));
    EXPECT_FALSE(IsSoundServerDevice("defaults"));
    EXPECT_FALSE(IsSoundServerDevice(nullptr));
}

// A device's capture: present until the test unplugs it.
class FakeCapture : public SoundCapture {
public:
    // The flag is borrowed, not copied, so a test can unplug a capture after the manager has taken
    // it. All captures opened by one FakeDevices share its flag and disappear together.
    explicit FakeCapture(bool* present) : m_present(present) {}
    bool Start() override { return m_running = true; }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    bool IsPresent() const override { return *m_present; }
    const char* GetDescription() const override { return "fake"; }
    // Stands in for the stream's own delivery. The samples are zeros because the tests only ask
    // whether anything arrived, not what.
    void Feed(size_t count) {
        const std::vector<float> silence(count, 0.0f);
        Deliver(silence.data(), silence.size());
    }

private:
    bool* m_present;
    bool m_running = false;
};

class FakeDevices : public ICaptureDeviceSource {
public:
    // The list is filled in even when `readable` is false, so only the return value tells the
    // manager to disregard it.
    bool List(std::vector<CaptureDeviceInfo>& out) override {
        out = devices;
        return readable;
    }
    SoundCapture* Open(const CaptureDeviceInfo& device) override {
        // Logged by name so that a test can prove which devices were never opened, not merely that
        // they hold no slot.
        opened.push_back(device.name);
        return new FakeCapture(&present);
    }

    std::vector<CaptureDeviceInfo> devices;
    std::vector<std::string> opened;
    bool readable = true;
    bool present = true;
};

// The callbacks get a slot number and no context pointer, so the log has to live outside the
// fixture. It outlasts each test, hence the clear in SetUp.
std::vector<std::string> s_changes;
void On(int32_t slot) {
    s_changes.push_back("on " + std::to_string(slot));
}
void Off(int32_t slot) {
    s_changes.push_back("off " + std::to_string(slot));
}

class Rescan : public testing::Test {
protected:
    void SetUp() override {
        s_changes.clear();
        inputs.SetDeviceSource(&devices);
    }
    // Runs while `devices` still exists: the manager must let go of this source, and of the
    // captures pointing at its `present` flag, before the fixture is destroyed. The chosen name is
    // reset too, or it would steer the next test's rescans.
    void TearDown() override {
        inputs.SetDeviceSource(nullptr);
        inputs.SetInstrumentDeviceName("");
        inputs.Shutdown();
    }
    SoundInputMgr& inputs = SoundInputMgr::GetInstance();
    FakeDevices devices;
};

using Strings = std::vector<std::string>;

TEST_F(Rescan, PlacesNewCablesInFreeSlotsAndTellsOfLostOnes) {
    EXPECT_FALSE(inputs.Rescan(&On, &Off)) << "no devices at all";
    EXPECT_EQ(inputs.GetSlotDevice(0), nullptr);

    devices.devices = {Device("HDA Onboard PCH (hw:0,0)", 2), Device("USB Guitar Adapter", 2, 1),
                       Device("Bass Cable", 1, 2)};
    EXPECT_TRUE(inputs.Rescan(&On, &Off));
    // Slots are filled from the lowest up, in list order. The sound card comes first in the list
    // but uses up no slot, so the adapter gets slot 0 and the bass cable slot 1.
    EXPECT_EQ(s_changes, (Strings{"on 0", "on 1"}));
    EXPECT_EQ(devices.opened, (Strings{"USB Guitar Adapter", "Bass Cable"})) << "never the sound card";
    EXPECT_TRUE(inputs.IsInputPresent(0) && inputs.HasInstrument(1));
    EXPECT_TRUE(inputs.IsInputRunning(0)) << "a placed cable is heard at once";
    EXPECT_STREQ(inputs.GetSlotDeviceName(1), "Bass Cable");
    EXPECT_STREQ(inputs.GetSlotDeviceName(2), "") << "an empty slot has no name";
    EXPECT_STREQ(inputs.GetSlotDeviceName(7), "");
    EXPECT_FALSE(inputs.Rescan(&On, &Off)) << "nothing changed";

    // The first cable is unplugged: its slot empties; another comes later
    // and takes the free slot.
    devices.devices.erase(devices.devices.begin() + 1);
    EXPECT_TRUE(inputs.Rescan(&On, &Off));
    EXPECT_EQ(inputs.GetSlotDevice(0), nullptr);
    devices.devices.push_back(Device("Instrument In", 2, 3));
    EXPECT_TRUE(inputs.Rescan(&On, &Off));
    // The log runs from the start of the test. The newcomer takes slot 0, and the bass cable is
    // not moved down from slot 1 when slot 0 falls free.
    EXPECT_EQ(s_changes, (Strings{"on 0", "on 1", "off 0", "on 0"}));
    EXPECT_STREQ(inputs.GetSlotDeviceName(0), "Instrument In");

    devices.readable = false;
    EXPECT_FALSE(inputs.Rescan(&On, &Off));
    EXPECT_NE(inputs.GetSlotDevice(1), nullptr) << "an unreadable list changes nothing";
}

TEST_F(Rescan, ADeviceLostWhileItPlaysLeavesItsSlotAtTheNextUpdate) {
    devices.devices = {Device("USB Guitar Adapter", 2)};
    ASSERT_TRUE(inputs.Rescan(&On, &Off));
    inputs.Update(&Off);
    EXPECT_TRUE(inputs.IsInputPresent(0));
    // The list still names the device, so the loss can be learnt only from the capture itself.
    devices.present = false;  // unplugged while the song plays
    EXPECT_FALSE(inputs.IsInputPresent(0));
    // IsInputPresent already answered false without reporting anything; it is Update that empties
    // the slot and calls Off.
    inputs.Update(&Off);
    EXPECT_EQ(s_changes, (Strings{"on 0", "off 0"}));
    EXPECT_EQ(inputs.GetSlotDevice(0), nullptr);
}

TEST_F(Rescan, APlacedCableDeliversOnlyOnceItsStreamHasGivenSamples) {
    devices.devices = {Device("USB Guitar Adapter", 2)};
    ASSERT_TRUE(inputs.Rescan(&On, &Off));
    inputs.Update(&Off);
    EXPECT_TRUE(inputs.IsInputPresent(0));
    EXPECT_FALSE(inputs.IsDelivering(0)) << "started, but nothing has come yet";
    // The cast holds because FakeDevices opened this capture. The pointer is not used again once
    // Update has emptied the slot below.
    auto* capture = static_cast<FakeCapture*>(inputs.GetSlotDevice(0));
    capture->Feed(256);
    EXPECT_TRUE(inputs.IsDelivering(0));
    inputs.Update(&Off);
    EXPECT_TRUE(inputs.IsDelivering(0));

    // Unplugged and plugged in again: the new stream starts from nothing.
    devices.present = false;
    inputs.Update(&Off);
    EXPECT_FALSE(inputs.IsDelivering(0));
    // Set before the rescan because the new capture reads the same flag and would otherwise be
    // absent from the start. The list was never changed, so the rescan finds the same device
    // again.
    devices.present = true;
    ASSERT_TRUE(inputs.Rescan(&On, &Off));
    EXPECT_FALSE(inputs.IsDelivering(0));
    EXPECT_FALSE(inputs.IsDelivering(-1));
    EXPECT_FALSE(inputs.IsDelivering(9));
}

TEST_F(Rescan, ACableLostMidSongIsAbsentOnceAndNoOtherListedDeviceTakesItsSlot) {
    devices.devices = {Device("HDA Onboard PCH: Analog (hw:0,0)", 2), Device("pulse", 32, 1),
                       Device("USB Guitar Adapter", 2, 2)};
    ASSERT_TRUE(inputs.Rescan(&On, &Off));
    inputs.Update(&Off);
    ASSERT_TRUE(inputs.IsInputPresent(0));

    devices.present = false;  // the cable is pulled out while the song plays
    EXPECT_FALSE(inputs.IsInputPresent(0)) << "absent at once, before any update";
    inputs.Update(&Off);
    // The list loses it a moment later; the sound card and the sound
    // server's device stay listed, frame after frame, rescan after rescan.
    devices.devices.pop_back();
    // Repeated, with Update on both sides of Rescan, to catch a slot being refilled or a second
    // "off" in any order of the two calls.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        inputs.Update(&Off);
        EXPECT_FALSE(inputs.Rescan(&On, &Off)) << "nothing left to change";
        inputs.Update(&Off);
        EXPECT_FALSE(inputs.IsInputPresent(0));
        EXPECT_EQ(inputs.GetSlotDevice(0), nullptr);
        EXPECT_EQ(inputs.GetSlotDevice(1), nullptr);
    }
    EXPECT_EQ(s_changes, (Strings{"on 0", "off 0"})) << "given up once";
    EXPECT_EQ(devices.opened, (Strings{"USB Guitar Adapter"}))
        << "the sound card and the sound server's device are never opened";
}

TEST_F(Rescan, LeavesACapturePlacedByHandAndHonoursThePlayersChoice) {
    bool present = true;
    // Put in place directly, with no entry in the device list. It keeps slot 0 busy, so the chosen
    // device must go to slot 1.
    inputs.SetSlotCapture(0, new FakeCapture(&present));  // the headless run's file
    inputs.SetInstrumentDeviceName("lumen");
    devices.devices = {Device("USB Guitar Adapter", 2), Device("Lumen 2x2", 2, 1)};
    EXPECT_TRUE(inputs.Rescan(&On, &Off));
    EXPECT_EQ(s_changes, (Strings{"on 1"}));
    EXPECT_EQ(devices.opened, (Strings{"Lumen 2x2"}));
    // An empty list takes away the device that a rescan placed, but not the capture placed by
    // hand: Rescan gives up only what it took from the list.
    devices.devices.clear();
    EXPECT_TRUE(inputs.Rescan(&On, &Off));
    EXPECT_NE(inputs.GetSlotDevice(0), nullptr) << "not a device of the list";
    EXPECT_EQ(inputs.GetSlotDevice(1), nullptr);
}

}  // namespace
