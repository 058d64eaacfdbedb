// PortAudio input streams for the instrument.
#include "audio/input/PortAudioCapture.h"

#include <portaudio.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
// Set where the ALSA headers are installed. Elsewhere the macro stays undefined, #if reads it as
// 0, and the two ALSA pieces below drop out.
#define FV_HAVE_ALSA 1
#endif

#include "platform/system/QuietStandardError.h"
#include "platform/system/SoundLibraryLeaks.h"
#include "tov/Log/Log.h"

namespace {

// Deliveries larger than this are split; interleaved input of more than one
// channel is reduced to its first channel here.
constexpr unsigned long kFramesPerBuffer = 256;
// Upper bound on the channels requested when a device refuses mono: one with 32 inputs is asked
// for 16.
constexpr int32_t kMaxCaptureChannels = 16;

#if FV_HAVE_ALSA
// The parameter list has to match ALSA's error handler type, variadic tail included.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA prints a page of messages for every card it cannot find and JACK a
// few lines when no server runs; our own log line says what matters, and
// the rest goes to the log once.
PaError StartPortAudio() {
#if FV_HAVE_ALSA
    // Set before Pa_Initialize, because the probe inside that call is what makes ALSA print.
    snd_lib_error_set_handler(&IgnoreAlsaMessage);
#endif
    win32::QuietStandardError quiet;
    // PortAudio counts successful initialisations, and each needs its own Pa_Terminate. A failed
    // one must not be terminated, so callers return at once on an error.
    const PaError error = Pa_Initialize();
    // The probe loaded ALSA's plug-ins; they stay until the process ends.
    win32::KeepSoundLibraryModulesLoaded();
    const std::string probe = quiet.Release();
    static std::atomic<bool> logged{false};
    // The emptiness test comes first, so a silent probe does not use up the one log entry.
    if (!probe.empty() && !logged.exchange(true))
        TOV_LOG(tov::kLogLvl1, "capture: PortAudio's device probe said:\n%s", probe.c_str());
    return error;
}

int32_t FindDefaultInput() {
    PaDeviceIndex device = Pa_GetDefaultInputDevice();
    if (device != paNoDevice) return device;
    // A negative count is a PortAudio error code; the loop then does not run and the answer is -1.
    int32_t count = Pa_GetDeviceCount();
    for (int32_t i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxInputChannels > 0) return i;
    }
    return -1;
}

}  // namespace

struct PortAudioCapture::Callbacks {
    static int Stream(const void* input, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                      void* self);
    // PortAudio's thread: a stream that ends unasked lost its device.
    static void Finished(void* self) {
        // PortAudio also calls this after a requested stop, so m_stopping tells the two apart.
        // Stop and Close set it before they touch the stream.
        auto* capture = static_cast<PortAudioCapture*>(self);
        if (!capture->m_stopping.load(std::memory_order_acquire))
            capture->m_lost.store(true, std::memory_order_release);
    }
};

PortAudioCapture::~PortAudioCapture() {
    Close();
}

int32_t PortAudioCapture::ListCaptureDevices(DeviceVisitor visit, void* context) {
    if (StartPortAudio() != paNoError) return -1;
    int32_t found = 0;
    int32_t count = Pa_GetDeviceCount();
    for (int32_t i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || info->maxInputChannels <= 0) continue;
        ++found;
        // The name belongs to PortAudio and is valid until Pa_Terminate below, so a visitor that
        // keeps it must copy it, as AddListedDevice does.
        if (visit != nullptr) visit(i, info->name, info->maxInputChannels, context);
    }
    Pa_Terminate();
    return found;
}

bool PortAudioCapture::Open(int32_t deviceIndex) {
    // Reopening starts from nothing: the old stream and its PortAudio count are released first.
    // This also leaves m_stopping set until Start clears it.
    Close();
    PaError error = StartPortAudio();
    if (error != paNoError) {
        TOV_LOG(tov::kLogErr1, "audio capture unavailable (%s): no instrument input",
                Pa_GetErrorText(error));
        return false;
    }
    // From here on each failure path goes through Close, which uses this flag to give back the one
    // initialisation.
    m_initialised = true;

    int32_t device = deviceIndex < 0 ? FindDefaultInput() : deviceIndex;
    // The range is checked before the lookup because an index handed in may come from an earlier
    // device list.
    const PaDeviceInfo* info =
        device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
    if (info == nullptr || info->maxInputChannels <= 0) {
        if (deviceIndex < 0)
            TOV_LOG(tov::kLogErr1, "no audio capture device found: no instrument input");
        else
            TOV_LOG(tov::kLogErr1, "device %d is not an audio capture device: no instrument input",
                    deviceIndex);
        Close();
        return false;
    }

    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = 1;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = info->defaultLowInputLatency;
    // Some devices open only with all their channels; the first one is used.
    if (Pa_IsFormatSupported(&parameters, nullptr, kSampleRate) != paFormatIsSupported) {
        parameters.channelCount =
            info->maxInputChannels < kMaxCaptureChannels ? info->maxInputChannels : kMaxCaptureChannels;
    }
    m_channels = parameters.channelCount;
    PaStream* stream = nullptr;
    // The null output parameters make this an input-only stream. PortAudio keeps the `this`
    // pointer for its callbacks, so the object must stay in place until Close.
    error = Pa_OpenStream(&stream, &parameters, nullptr, kSampleRate, kFramesPerBuffer, paNoFlag,
                          &Callbacks::Stream, this);
    if (error != paNoError) {
        // Logged before Close, since info and its name go away with Pa_Terminate.
        TOV_LOG(tov::kLogErr1,
                "capture device \"%s\" cannot open at %d Hz (%s): no instrument input", info->name,
                kSampleRate, Pa_GetErrorText(error));
        Close();
        return false;
    }
    m_stream = stream;
    m_lost.store(false);
    // PortAudio accepts this callback only while the stream is stopped, so it is installed between
    // opening and Start.
    Pa_SetStreamFinishedCallback(stream, &Callbacks::Finished);
    // Copied because the description is read later, independently of the lifetime of PortAudio's
    // device info.
    std::snprintf(m_description, sizeof(m_description), "%s", info->name);
    return true;
}

double PortAudioCapture::GetInputLatency() const {
    if (m_stream == nullptr) return 0.0;
    const PaStreamInfo* info = Pa_GetStreamInfo(static_cast<PaStream*>(m_stream));
    return info != nullptr && info->inputLatency > 0.0 ? info->inputLatency : 0.0;
}

void PortAudioCapture::Close() {
    // The flag goes up before the abort, otherwise Finished would take this ending for a lost
    // device. Calling Close again is harmless: the null stream and the cleared m_initialised skip
    // the PortAudio calls.
    m_stopping.store(true, std::memory_order_release);
    if (m_stream != nullptr) {
        // Abort drops pending buffers instead of waiting for them as Stop does. The stream must be
        // closed before Pa_Terminate.
        Pa_AbortStream(static_cast<PaStream*>(m_stream));
        Pa_CloseStream(static_cast<PaStream*>(m_stream));
        m_stream = nullptr;
    }
    if (m_initialised) Pa_Terminate();
    m_initialised = false;
    std::snprintf(m_description, sizeof(m_description), "no capture device");
}

bool PortAudioCapture::Start() {
    if (m_stream == nullptr) return false;
    // The call answers 1 when active, 0 when not and a negative code on error, hence the
    // comparison with 1.
    if (Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) == 1) return true;
    // Cleared before the stream starts, so a device lost right after the start is already
    // recognised as lost.
    m_stopping.store(false, std::memory_order_release);
    PaError error = Pa_StartStream(static_cast<PaStream*>(m_stream));
    if (error != paNoError) {
        TOV_LOG(tov::kLogErr1, "capture device \"%s\" cannot start (%s)", m_description,
                Pa_GetErrorText(error));
        return false;
    }
    return true;
}

void PortAudioCapture::Stop() {
    m_stopping.store(true, std::memory_order_release);
    if (m_stream != nullptr) Pa_StopStream(static_cast<PaStream*>(m_stream));
}

bool PortAudioCapture::IsRunning() const {
    return m_stream != nullptr && Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) == 1;
}

int PortAudioCapture::Callbacks::Stream(const void* input, void*, unsigned long frames,
                                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                        void* self) {
    auto* capture = static_cast<PortAudioCapture*>(self);
    // Without input there is nothing to deliver, but the stream keeps going.
    if (input == nullptr) return paContinue;
    const float* samples = static_cast<const float*>(input);
    if (capture->m_channels == 1) {
        capture->Deliver(samples, frames);
        return paContinue;
    }
    // A fixed stack buffer avoids allocating on the audio thread. With 2 channels and 300 frames,
    // the loop delivers 256 and then 44; mono[3] comes from samples[6], and samples moves on by
    // 512 floats after the first piece.
    float mono[kFramesPerBuffer];
    while (frames > 0) {
        unsigned long piece = frames < kFramesPerBuffer ? frames : kFramesPerBuffer;
        for (unsigned long i = 0; i < piece; ++i) mono[i] = samples[i * capture->m_channels];
        capture->Deliver(mono, piece);
        samples += piece * capture->m_channels;
        frames -= piece;
    }
    return paContinue;
}

namespace {

// The kernel's list of sound cards; empty where there is none.
std::string ReadSoundCards() {
    std::ifstream in("/proc/asound/cards", std::ios::binary);
    // A file that did not open leaves the stream failed, so the iterators meet at once and the
    // text is empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AddListedDevice(int32_t index, const char* name, int32_t channels, void* context) {
    CaptureDeviceInfo device;
    device.index = index;
    std::snprintf(device.name, sizeof device.name, "%s", name != nullptr ? name : "");
    device.channels = channels;
    static_cast<std::vector<CaptureDeviceInfo>*>(context)->push_back(device);
}

}  // namespace

bool PortAudioDeviceSource::List(std::vector<CaptureDeviceInfo>& devices) {
    // Read before the probe: if a card arrives in between, the older text is remembered and the
    // next call sees a difference.
    std::string cards = ReadSoundCards();
    // m_listed is needed because a machine without the card list reads an empty text, which equals
    // the initial m_cards.
    if (!m_listed || cards != m_cards) {
        std::vector<CaptureDeviceInfo> listed;
        // The probe fills a local list, so a failure leaves the cached list and card text as they
        // were and the next call can try again.
        if (PortAudioCapture::ListCaptureDevices(&AddListedDevice, &listed) < 0) return false;
        m_devices.swap(listed);
        m_cards.swap(cards);
        m_listed = true;
    }
    devices = m_devices;
    return true;
}

SoundCapture* PortAudioDeviceSource::Open(const CaptureDeviceInfo& device) {
    auto* capture = new PortAudioCapture();
    // The caller owns the returned object; a failed one is deleted here.
    if (capture->Open(device.index)) return capture;
    delete capture;
    return nullptr;
}
