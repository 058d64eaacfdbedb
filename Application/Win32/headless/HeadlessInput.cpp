// The WAV files in capture slots 0 and 1 and their frame-by-frame feeder.
#include "Application/Win32/headless/HeadlessInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionCrowd.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFile.h"
#include "audio/input/WavFileCapture.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/RiffGame.h"
#include "game/play/SongGame.h"
#include "game/play/SplitGame.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "platform/time/MultimediaTime.h"
#include "tov/Log/Log.h"
#include "tov/Services/RealTimeClock.h"

TOV_IMPLEMENT_CLASS(HeadlessInputService, tov::ISystemService)

namespace {

// Read by every thread that measures time; written by the main thread once
// per frame.
std::atomic<double> g_steppedTime{0.0};
// The precise time when the clock was taken over.
double g_steppedBase = 0.0;

std::atomic<bool> g_paceNextStep{false};

double ReadSteppedTime() {
    return g_steppedTime.load(std::memory_order_acquire);
}

WavFileCapture* SlotCapture(int32_t slot) {
    // Only this file's code puts a WAV capture in these slots during a
    // headless input run.
    return dynamic_cast<WavFileCapture*>(SoundInputMgr::GetInstance().GetSlotDevice(slot));
}

// Rates a take may be recorded at; anything else is no audio file worth
// playing.
constexpr int32_t kLowestTakeRate = 8000;
constexpr int32_t kHighestTakeRate = 384000;
// A 16-bit sample read back as a float: at or past it the recording clipped.
constexpr float kFullScale = 32767.0f / 32768.0f;
// -60 dB: below it a take holds no playing.
constexpr float kSilentPeak = 0.001f;
// A song position this far behind the last one is the song taken again.
constexpr int32_t kRestartMs = 500;
// The loudest sample of the take installed last in each slot.
float g_takePeaks[kHeadlessInputSlots] = {0.0f, 0.0f, 0.0f};

}  // namespace

bool InstallHeadlessInput(const char* setting, const char* path, int32_t slot,
                          tov::utf8string& error, std::vector<std::string>& notices) {
    char text[512];
    WavFile file;
    if (slot < 0 || slot >= kHeadlessInputSlots) {
        std::snprintf(text, sizeof(text), "%s: no capture slot %d for a file", setting, slot);
        error = text;
        return false;
    }
    if (path == nullptr || !file.Load(path)) {
        std::snprintf(text, sizeof(text), "%s: %s is not a readable WAV file", setting,
                      path != nullptr ? path : "");
        error = text;
        return false;
    }
    const int32_t rate = file.GetSampleRate();
    if (rate < kLowestTakeRate || rate > kHighestTakeRate) {
        std::snprintf(text, sizeof(text), "%s: %s is at %d Hz; a take is recorded at %d to %d Hz",
                      setting, path, rate, kLowestTakeRate, kHighestTakeRate);
        error = text;
        return false;
    }
    // A take without a single sample would play as silence and count every
    // note as missed while the run looks sound.
    if (file.GetSampleCount() == 0) {
        std::snprintf(text, sizeof(text), "%s: %s holds no samples", setting, path);
        error = text;
        return false;
    }
    if (file.GetMissingDataBytes() > 0) {
        std::snprintf(text, sizeof(text),
                      "%s: %s is cut short: %zu bytes of its samples are missing; the %.3f s it "
                      "holds are played",
                      setting, path, file.GetMissingDataBytes(),
                      double(file.GetSampleCount()) / double(rate));
        notices.push_back(text);
    }
    // A take as it comes from a recorder still plays: the file's channels
    // are mixed to one as it is read, another rate is resampled here, and a
    // clipped recording is said, as notes may be heard wrong in it.
    if (file.GetSourceChannels() != 1) {
        std::snprintf(text, sizeof(text), "%s: %s has %d channels, mixed to one", setting, path,
                      file.GetSourceChannels());
        notices.push_back(text);
    }
    std::vector<float> converted;
    if (rate != SoundCapture::kSampleRate && file.GetSampleCount() > 0) {
        converted = ResampleToInputRate(file.GetSamples(), file.GetSampleCount(), rate);
        std::snprintf(text, sizeof(text), "%s: %s is at %d Hz, resampled to %d Hz", setting, path,
                      rate, SoundCapture::kSampleRate);
        notices.push_back(text);
    }
    const float* samples = converted.empty() ? file.GetSamples() : converted.data();
    const size_t count = converted.empty() ? file.GetSampleCount() : converted.size();
    size_t clipped = 0;
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float level = std::fabs(samples[i]);
        clipped += level >= kFullScale ? 1 : 0;
        peak = std::max(peak, level);
    }
    if (clipped > 0) {
        std::snprintf(text, sizeof(text),
                      "%s: %zu samples of %s (%.2f %%) are at full scale: the take is clipped, "
                      "and notes may be heard wrong",
                      setting, clipped, path, 100.0 * double(clipped) / double(count));
        notices.push_back(text);
    }
    auto* capture = new WavFileCapture();
    if (!capture->OpenSamples(samples, count, WavFileCapture::kAsFastAsPossible) ||
        !capture->Start()) {
        delete capture;
        std::snprintf(text, sizeof(text), "%s: the file's capture could not start", setting);
        error = text;
        return false;
    }
    const bool microphone = slot == kHeadlessMicrophoneSlot;
    capture->SetInstrument(!microphone);
    SoundInputMgr::GetInstance().SetSlotCapture(slot, capture);
    g_takePeaks[slot] = peak;
    TOV_LOG(tov::kLogLvl0, "headless: %s (%zu samples) is the %s of capture slot %d", path, count,
            microphone ? "microphone" : "instrument", slot);
    return true;
}

bool InstallHeadlessPlayerInput(int32_t slot, tov::utf8string& error) {
    if (slot < 0 || slot >= kHeadlessInstrumentSlots) {
        error = "Headless.Player: no instrument slot for the player";
        return false;
    }
    auto* capture = new WavFileCapture();
    if (!capture->OpenSamples(nullptr, 0, WavFileCapture::kAsFastAsPossible) ||
        !capture->Start()) {
        delete capture;
        error = "Headless.Player: the player's capture could not start";
        return false;
    }
    capture->SetInstrument(true);
    SoundInputMgr::GetInstance().SetSlotCapture(slot, capture);
    // Loud enough to be heard: the take is what the player will play.
    g_takePeaks[slot] = 1.0f;
    TOV_LOG(tov::kLogLvl0, "headless: the synthesised player is the instrument of capture slot %d",
            slot);
    return true;
}

bool AppendHeadlessInput(int32_t slot, const float* samples, size_t count) {
    WavFileCapture* capture =
        slot >= 0 && slot < kHeadlessInputSlots ? SlotCapture(slot) : nullptr;
    return capture != nullptr && capture->Append(samples, count);
}

std::vector<float> ResampleToInputRate(const float* samples, size_t count, int32_t rate) {
    if (count == 0 || rate <= 0) return {};
    const double step = double(rate) / double(SoundCapture::kSampleRate);
    std::vector<float> resampled(size_t(double(count) / step));
    for (size_t i = 0; i < resampled.size(); ++i) {
        const double at = double(i) * step;
        const size_t k = std::min(size_t(at), count - 1);
        const float next = k + 1 < count ? samples[k + 1] : samples[k];
        resampled[i] = samples[k] + (next - samples[k]) * float(at - double(k));
    }
    return resampled;
}

double GetHeadlessInputSeconds(int32_t slot) {
    const WavFileCapture* capture =
        slot >= 0 && slot < kHeadlessInputSlots ? SlotCapture(slot) : nullptr;
    return capture != nullptr ? double(capture->GetLength()) / SoundCapture::kSampleRate : -1.0;
}

bool IsHeadlessInputSilent(int32_t slot) {
    return slot >= 0 && slot < kHeadlessInputSlots && SlotCapture(slot) != nullptr &&
           g_takePeaks[slot] < kSilentPeak;
}

bool HeadlessInputsInstalled(int32_t count) {
    int32_t installed = 0;
    for (int32_t slot = 0; slot < kHeadlessInstrumentSlots; ++slot)
        if (SlotCapture(slot) != nullptr) ++installed;
    return installed >= count;
}

void HeadlessPaceWhileLoading() { g_paceNextStep.store(true, std::memory_order_release); }

bool HeadlessInputsFinished() {
    for (int32_t slot = 0; slot < kHeadlessInputSlots; ++slot) {
        const WavFileCapture* capture = SlotCapture(slot);
        if (capture != nullptr && !capture->IsFinished()) return false;
    }
    return HeadlessInputsInstalled(1);
}

HeadlessInputService::HeadlessInputService(bool feeds) : m_feeds(feeds) {
    m_priority = kPriority;
    g_steppedBase = tov::RealTimeClock::GetPreciseTime();
    g_steppedTime.store(g_steppedBase, std::memory_order_release);
    tov::RealTimeClock::SetTimeSource(&ReadSteppedTime);
    m_timerStart = win32::timeGetTime();
    win32::UseManualMultimediaTime(m_timerStart);
}

HeadlessInputService::~HeadlessInputService() {
    tov::RealTimeClock::SetTimeSource(nullptr);
    win32::UseSystemMultimediaTime();
}

int32_t HeadlessInputService::OnTick() {
    if (m_feeds) Feed();
    WaitForCrowdLoad();
    StepClock();
    return tov::kStepPending;
}

int32_t HeadlessInputService::OnShutdown() {
    if (!m_feeds) return tov::kStepComplete;
    for (int32_t slot = 0; slot < kHeadlessInputSlots; ++slot) {
        TQSessionDetectionEnvironment::Get().ReleaseHost(slot);
        if (SlotCapture(slot) != nullptr)
            SoundInputMgr::GetInstance().SetSlotCapture(slot, nullptr);
    }
    return tov::kStepComplete;
}

void HeadlessInputService::Feed() {
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr || !session->IsGameRunning()) return;
    // Whole hops only: the host analyses nothing less.
    const uint64_t hop = uint64_t(TQNoteDetectionHost::kHop);
    const TQGame_PlaySong* song = TQSongGameOf(TQMusicService::GetCurrentGame());
    if (song == nullptr || song->GetCurrentState() == kPlayStateIdle) {
        // A game without a song, and a song game calibrating its input
        // before the song, hear the files as time goes by.
        ++m_gameFrames;
        const uint64_t due = m_gameFrames * kFrameMs * SoundCapture::kSampleRate / 1000 / hop * hop;
        for (int32_t slot = 0; slot < kHeadlessInputSlots; ++slot) FeedSlot(slot, due);
        return;
    }
    // The position the game reads in this frame's tick: what it judges then
    // was played up to there.
    int32_t milliseconds = 0;
    if (!TQMusicService::GetSongPlayPosition(milliseconds) || milliseconds <= 0) return;
    const float songTime = float(milliseconds) / 1000.0f;
    // The frames analysed now carry the song time: the matcher and the
    // window tests compare them with note times.
    TQSessionDetectionEnvironment::Get().PublishFrame(songTime, true);
    // A practice game holds its song at a note the player has not played:
    // the player plays on meanwhile. It plays its section from the middle
    // of the song, and again from the section's start after each attempt:
    // the player starts there each time.
    bool jump = false;
    if (auto* practice = dynamic_cast<TQGame_PlaySong_Riff*>(
            TQSongGameOf(TQMusicService::GetCurrentGame()))) {
        if (practice->IsFrozen()) m_heldMs += kFrameMs;
        if (milliseconds + kRestartMs < m_lastPosition) m_heldMs = 0;
        m_lastPosition = milliseconds;
        jump = true;
    }
    // On the song's own grid, the blocks start at the same song times
    // however late in the song the game started its input.
    const uint64_t due =
        (uint64_t(milliseconds) + m_heldMs) * SoundCapture::kSampleRate / 1000 / hop * hop;
    const uint64_t margin = uint64_t(kRestartMs) * SoundCapture::kSampleRate / 1000;
    for (int32_t slot = 0; jump && slot < kHeadlessInputSlots; ++slot) {
        WavFileCapture* capture = SlotCapture(slot);
        const bool far = due + margin < m_fed[slot] || due > m_fed[slot] + margin;
        if (capture == nullptr || !far) continue;
        if (capture->Seek(size_t(due))) {
            m_fed[slot] = due;
            TOV_LOG(tov::kLogLvl0, "headless: input %d plays from %.2f s", slot,
                    double(due) / SoundCapture::kSampleRate);
        } else if (due >= capture->GetLength() && !capture->IsFinished() &&
                   capture->SeekToEnd()) {
            // The player's take ends before the place the song starts from:
            // from there on it plays nothing, rather than its start late.
            m_fed[slot] = due;
            TOV_LOG(tov::kLogLvl0, "headless: input %d ended before %.2f s", slot,
                    double(due) / SoundCapture::kSampleRate);
        }
    }
    for (int32_t slot = 0; slot < kHeadlessInputSlots; ++slot) {
        // The file's time is the song's: its samples are analysed as played
        // at the song time where they lie, however the hops fall.
        if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(slot)) {
            if (SlotCapture(slot) != nullptr)
                TQSessionDetectionEnvironment::Get().AnchorFedHost(
                    slot, host->GetInputTime(), double(m_fed[slot]) / SoundCapture::kSampleRate);
        }
        FeedSlot(slot, due);
    }
}

void HeadlessInputService::FeedSlot(int32_t slot, uint64_t due) {
    WavFileCapture* capture = SlotCapture(slot);
    if (capture == nullptr) return;
    // A song that moved back (a seek, a restart) cannot take its input back.
    if (due > m_fed[slot]) m_fed[slot] += capture->Pump(size_t(due - m_fed[slot]));
    WaitForAnalysis(slot);
}

void HeadlessInputService::WaitForAnalysis(int32_t slot) {
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(slot);
    if (host == nullptr || !host->IsRunning()) return;
    const uint64_t hop = uint64_t(host->GetHop());
    const double rate = double(host->GetSampleRate());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnalysisWaitSeconds);
    for (;;) {
        // Hops taken for the tuner or replaced by a playback are not
        // analysed: for those, taken is enough.
        const bool analysing = !host->IsTunerFed() && !host->IsPlaybackAllowed();
        const uint64_t wholeHops = host->GetSampleCount() / hop * hop;
        const uint64_t analysed = uint64_t(std::llround(host->GetAnalysedTime() * rate));
        // Samples a full FIFO turned away are never analysed: waiting for
        // them would hold every later frame.
        const uint64_t settled = analysed + host->GetDroppedSampleCount();
        const bool done = analysing ? settled >= wholeHops : host->GetFifoFill() < hop;
        if (done || !host->IsRunning()) return;
        // A host that stalled before and has analysed nothing since costs
        // each later frame nothing more: the run goes on to its end.
        if (m_stalledAt[slot] == settled) return;
        if (std::chrono::steady_clock::now() > deadline) {
            if (!m_waitExceeded)
                TOV_LOG(tov::kLogErr1, "headless: host %d left hops unanalysed for %.0f s",
                        host->GetIndex(), kAnalysisWaitSeconds);
            m_waitExceeded = true;
            m_stalledAt[slot] = settled;
            return;
        }
        std::this_thread::yield();
    }
}

void HeadlessInputService::WaitForCrowdLoad() {
    // The crowd posted the load last frame and takes it back in this
    // frame's session tick, after this one: on the stepped clock a clip's
    // textures take one frame to come in however busy the machine is, as a
    // display's frame would leave the streaming thread time for them.
    TQCrowdSystem* crowd = TQFindSessionCrowd();
    if (crowd != nullptr && crowd->HasRequestInFlight()) crowd->WaitForLoad();
}

void HeadlessInputService::StepClock() {
    if (g_paceNextStep.exchange(false, std::memory_order_acq_rel))
        std::this_thread::sleep_until(m_lastStep + std::chrono::milliseconds(kFrameMs));
    m_lastStep = std::chrono::steady_clock::now();
    ++m_frames;
    win32::StepMultimediaTime(kFrameMs);
    // From the frame count, so that no rounding adds up over a long run.
    g_steppedTime.store(g_steppedBase + double(m_frames * kFrameMs) / 1000.0,
                        std::memory_order_release);
}
