/*
 * Implements a fake motion device that keeps copies of what reaches it instead of driving
 * hardware. The engine creates devices through three registered factories, so a test never holds
 * the pointer itself and looks it up through the shared list, which the constructor joins and the
 * destructor leaves. Both mixing calls end in Record, which stamps each buffer with the number of
 * frames ended so far.
 */
#include "RecordingMotionDevice.h"

#include <algorithm>

#include "audio/engine/core/SoundEngine.h"

namespace fv_motion_test {

RecordingMotionDevice::RecordingMotionDevice(AuChannelMask format, bool active)
    : m_format(format), m_active(active) {
    Live().push_back(this);
}

RecordingMotionDevice::~RecordingMotionDevice() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::vector<RecordingMotionDevice*>& RecordingMotionDevice::Live() {
    // Built on first use and returned by reference, so constructor and destructor edit the same
    // list.
    static std::vector<RecordingMotionDevice*> live;
    return live;
}

AURESULT RecordingMotionDevice::Term(AU::IAuPluginMemAlloc* allocator) {
    // The device deletes itself with the allocator passed in, so no member may be touched after
    // this.
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT RecordingMotionDevice::GetPluginInfo(AU::AuPluginInfo& info) {
    info = {AU::AuPluginTypeMotionDevice, false, false};
    return AU_Success;
}

AURESULT RecordingMotionDevice::Init(AU::IAuPluginMemAlloc*, void*, uint8_t forPlayer,
                                     void* data) {
    player = forPlayer;
    initData = data;
    return AU_Success;
}

void RecordingMotionDevice::Record(const AuMixBuffer& buffer, bool motionRate) {
    ReceivedBuffer entry;
    entry.motionRate = motionRate;
    entry.frame = frames;
    entry.frames = buffer.validFrames;
    entry.capacity = buffer.maxFrames;
    entry.mask = buffer.channelMask;
    // The samples are copied, so the entry does not depend on the buffer afterwards.
    for (uint32_t c = 0; c < buffer.NumChannels(); ++c) entry.firstFrame.push_back(buffer.Plane(c)[0]);
    received.push_back(entry);
}

namespace {

AU::IAuMotionDevicePlugin* CreateStereo(AU::IAuPluginMemAlloc* allocator) {
    // Mask 3 has two bits set, hence two channels; the 4 used below has one.
    return AU::AuPluginNew<RecordingMotionDevice>(allocator, AuChannelMask{3}, true);
}
AU::IAuMotionDevicePlugin* CreateMono(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<RecordingMotionDevice>(allocator, AuChannelMask{4}, true);
}
AU::IAuMotionDevicePlugin* CreateSilent(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<RecordingMotionDevice>(allocator, AuChannelMask{4}, false);
}

}  // namespace

void RegisterRecordingMotionDevices() {
    AU::MotionEngine::RegisterMotionDevice(kCompany, kDevice, CreateStereo);
    AU::MotionEngine::RegisterMotionDevice(kCompany, kMonoDevice, CreateMono);
    AU::MotionEngine::RegisterMotionDevice(kCompany, kSilentDevice, CreateSilent);
}

}  // namespace fv_motion_test
