/*
 * Carries live samples from a capture thread to the engine's audio thread through one static ring
 * per input. Registration hands the engine two factories, one for the parameter object with the
 * input number and one for the source. Init turns that number into a ring pointer and empties the
 * ring; from then on Execute pops samples while Push may run on the other thread. The two counters
 * of a ring only grow, their difference is the fill, and Push and Pop each store only their own.
 */
#include "audio/tone/InstrumentInputSource.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/SoundEngine.h"

namespace {

// Static storage lets the capture side push before any voice exists and after the last one is
// gone. Each ring holds 384,000 bytes of samples.
TQInstrumentInputRing g_rings[TQInstrumentInputRing::kInputCount];

// The block is the input number as one float, the way the bank holds every
// plug-in setting.
class InputParams final : public AU::IAuPluginParam {
public:
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t valueSize) override {
        // A single setting must be exactly one float, whereas SetParamsBlock also takes a longer
        // block and reads its first four bytes.
        if (paramId != 0 || value == nullptr || valueSize != sizeof(float)) {
            return AU_InvalidParameter;
        }
        std::memcpy(&input, value, sizeof(float));
        return AU_Success;
    }
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override {
        InputParams* copy = AU::AuPluginNew<InputParams>(allocator);
        if (copy != nullptr) copy->input = input;
        return copy;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, const void* block, uint32_t size) override {
        // Without a block the input stays at its default, 0.
        return block != nullptr ? SetParamsBlock(block, size) : AU_Success;
    }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        // The object frees itself here, so nothing may touch it after Term.
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT SetParamsBlock(const void* block, uint32_t size) override {
        if (block == nullptr || size < sizeof(float)) return AU_InvalidParameter;
        std::memcpy(&input, block, sizeof(float));
        return AU_Success;
    }

    float input = 0.0f;
};

AU::IAuPlugin* CreateSource(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<TQInstrumentInputSource>(allocator);
}

}  // namespace

AU::IAuPluginParam* TQInstrumentInputSourceParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<InputParams>(allocator);
}

TQInstrumentInputRing* TQInstrumentInputRing::ForInput(int32_t input) {
    return input >= 0 && input < kInputCount ? &g_rings[input] : nullptr;
}

size_t TQInstrumentInputRing::Push(const float* samples, size_t count) {
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // With 96010 written and 100 read, 95910 samples wait and 90 fit. The fill never exceeds
    // kCapacity, because Push takes no more than this room.
    const size_t room = kCapacity - size_t(written - read);
    const size_t taken = std::min(count, room);
    for (size_t i = 0; i < taken; ++i) m_samples[(written + i) % kCapacity] = samples[i];
    // Stored only after the samples are copied: the release pairs with the acquire in Pop, so the
    // consumer never sees a count that covers unwritten slots.
    m_written.store(written + taken, std::memory_order_release);
    return taken;
}

size_t TQInstrumentInputRing::Pop(float* out, size_t count) {
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t written = m_written.load(std::memory_order_acquire);
    const size_t taken = std::min(count, size_t(written - read));
    for (size_t i = 0; i < taken; ++i) {
        // A null `out` discards the samples but still moves the counter, which is how TimeSkip
        // uses it.
        if (out != nullptr) out[i] = m_samples[(read + i) % kCapacity];
    }
    // Frees the slots only once they are copied out; stored earlier, Push could overwrite samples
    // still being read.
    m_read.store(read + taken, std::memory_order_release);
    return taken;
}

size_t TQInstrumentInputRing::GetFill() const {
    return size_t(m_written.load(std::memory_order_acquire) -
                  m_read.load(std::memory_order_acquire));
}

void TQInstrumentInputRing::Reset() {
    m_read.store(m_written.load(std::memory_order_acquire), std::memory_order_release);
}

AURESULT TQInstrumentInputSource::Term(AU::IAuPluginMemAlloc* allocator) {
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT TQInstrumentInputSource::GetPluginInfo(AU::AuPluginInfo& info) {
    info = {AU::AuPluginTypeSource, true, false};
    return AU_Success;
}

AURESULT TQInstrumentInputSource::Init(AU::IAuPluginMemAlloc*, AU::IAuSourcePluginContext*,
                                       AU::IAuPluginParam* params, AuAudioFormat& format) {
    const float input = params != nullptr ? static_cast<InputParams*>(params)->input : 0.0f;
    // Written as a negation so that a NaN is refused too. The check must come before the cast, as
    // converting a float that does not fit an integer is undefined. A fraction is cut off: 2.7
    // selects input 2.
    if (!(input >= 0.0f && input < float(TQInstrumentInputRing::kInputCount))) {
        return AU_InvalidParameter;
    }
    m_ring = TQInstrumentInputRing::ForInput(static_cast<int32_t>(input));
    // The cable fills the ring whether or not it is heard: a new voice
    // starts from now, not from what waited. Moving the read counter is the
    // consumer's own step.
    m_ring->Reset();
    return AU_Success;
}

AURESULT TQInstrumentInputSource::TimeSkip(uint32_t frames) {
    if (m_ring != nullptr) m_ring->Pop(nullptr, frames);
    return AU_DataReady;
}

void TQInstrumentInputSource::Execute(AuMixBuffer* buffer) {
    const uint32_t frames = buffer->maxFrames;
    float* plane = buffer->data;
    const size_t got = m_ring != nullptr ? m_ring->Pop(plane, frames) : 0;
    // Pop may return fewer samples than asked: with 512 frames and 200 waiting, frames 200 to 511
    // become zero. Before Init there is no ring and the whole buffer is silent.
    std::fill(plane + got, plane + frames, 0.0f);
    // An instrument never ends: a quiet cable is silence, not the end.
    buffer->validFrames = static_cast<uint16_t>(frames);
    buffer->state = AU_DataReady;
}

AURESULT RegisterInstrumentInputSource() {
    return AU::SoundEngine::RegisterPlugin(AU::AuPluginTypeSource, TQInstrumentInputSource::kCompanyId,
                                           TQInstrumentInputSource::kPluginId, CreateSource,
                                           TQInstrumentInputSourceParams);
}
