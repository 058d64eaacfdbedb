// The session's test runs, its version text and statistics overlay, and the
// audio recorder's effect.
//
// Index:
//   [Test runs]   title step, play limit, result file
//   [Overlay]     version, working set, once-a-second overlay and input poll
//   [Recorder]
#include <tinyxml.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "Application/Win32/session/music/SessionNeighbours.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/input/SoundInputMgr.h"
#include "data/database/DatabaseService.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tiv/shaders/ShaderService.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

constexpr tov::ClassID kShaderServiceClassID = ShaderService::kClassID;
// The build the version text and the crash note name.
constexpr int32_t kBuildNumber = 78524;
// The last "RefreshOverlay" sent; the next waits until the scripts took it.
tun::EventID s_lastOverlayEvent = 0;

// Recorder settings; text read like strtoul in base 0 (decimal, 0x.., 0..).
constexpr const char* kRecorderNodeSetting = "TQ.Audio.Recorder_InputsAudioNodeID";
// Used when the setting is missing, empty or does not begin with a number.
constexpr uint32_t kDefaultRecorderNode = 0x2FEF878E;
constexpr const char* kRecorderSlotSetting = "TQ.Audio.Recorder_FXIndex";
constexpr uint32_t kDefaultRecorderSlot = 3;

// Handed to the input manager as a plain function, which can carry no session pointer, so the
// session is looked up when the report comes. Without a session the report is dropped.
void InstrumentCameOn(int32_t slot) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetPlayerInputs().OnInputOn(slot);
}

// The counterpart for an input that went away. Unlike the one above it is passed to the manager's
// Update as well as to Rescan, so a loss can be reported between two scans.
void InstrumentWentOff(int32_t slot) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetPlayerInputs().OnInputOff(slot);
}

// Reads an unsigned setting as text and parses it. A missing config manager is treated like an
// empty text, and both give the fallback.
uint32_t ReadSetting(tov::ServiceManager* services, const char* path, uint32_t fallback) {
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    const tov::utf8string text = config != nullptr ? config->GetValueString(path) : "";
    if (text.empty()) return fallback;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "10" is 10, "0x10" is 16 and "010" is 8.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // When no digit was read, end still points at the start and the fallback is taken. Text after
    // a number is ignored, so "12abc" gives 12.
    return end != text.c_str() ? uint32_t(value) : fallback;
}

}  // namespace

//===-- [Test runs] ------------------------------------------------------===//

bool TQMusicService::IsUnitTestPlayOver(double startTime) const {
    // A run with both kinds set plays the simple test's limit.
    const float limit = m_simpleUnitTest ? m_simplePlayLimit : m_advancedPlayLimit;
    // The comparison is strict: with a start at 12 s and a limit of 30 s, the play is over once
    // the master time is past 42 s, not at 42 s itself.
    return GetMasterTime() - startTime > limit;
}

// Returns false only for a run limit that is refused. The test modes are set before the limit is
// looked at, so they stay set even then.
bool TQMusicService::ReadUnitTestSettings(const tov::IConfigManager& config) {
    const bool simple = config.IsTrue("UnitTest.Simple", false);
    const bool advanced = config.IsTrue("UnitTest.Advanced", false);
    // Each mode is joined with its present state, so the settings can switch a mode on but never
    // off one that was set before.
    if (simple || advanced)
        SetUnitTestModes(simple || m_simpleUnitTest, advanced || m_advancedUnitTest);
    if (config.IsTrue("UnitTest.Binarized", false)) SetBinarizedUnitTest(true);
    const tov::utf8string text = config.GetValueString("UnitTest.RunLimit");
    // No limit given is no error; the limits in force are left as they are.
    if (text.empty()) return true;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "30s" leaves end at the "s" and fails
    // the test for the end of the text. It also accepts "inf" and "nan", which is why the value is
    // tested for being finite. Both 0 and 1000000 pass.
    const double seconds = std::strtod(text.c_str(), &end);
    // Outside input: a limit the clock can never pass, or one that is
    // already past, is refused rather than taken.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds > 1.0e6) {
        TOV_LOG(tov::kLogErr0, "session: UnitTest.RunLimit \"%s\" is no number of seconds",
                text.c_str());
        std::fprintf(stderr, "fretvault: UnitTest.RunLimit \"%s\" is no number of seconds\n",
                     text.c_str());
        return false;
    }
    // Both limits get the same value, so it holds whichever mode IsUnitTestPlayOver goes by.
    SetRunLimits(float(seconds), float(seconds));
    EnableRunLimit(true);
    TOV_LOG(tov::kLogLvl0, "session: test run%s%s, run limit %.1f s",
            m_simpleUnitTest ? " simple" : "", m_advancedUnitTest ? " advanced" : "", seconds);
    return true;
}

// A polled step: each call either registers the shader service, finds something to wait for and
// returns, or enters the title. It never blocks; waiting means being called again.
void TQMusicService::RunTitleStep() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return;
    const int32_t state = services->GetSystemServiceState(kShaderServiceClassID);
    if (state == 0) {
        // None was started with the program: the shader files are made
        // known to the renderer's shader factory before the title.
        tov::SmartPointer<ShaderService> shaders(new ShaderService(true));
        services->RegisterSystemService(kShaderServiceClassID, shaders, shaders->GetPriority());
        // The title is not entered in the call that registers the service; a later call sees its
        // new state and goes on from there.
        return;
    }
    // A missing render service does not hold up the title; only one that says it is busy does.
    auto* render = dynamic_cast<ISessionRender*>(services->GetSystemService(kRenderServiceClassID));
    if (render != nullptr && render->IsRendererBusy(ISessionRender::kTitleQuery)) return;
    // In these two states the shader service is known but not yet initialized, so the title waits
    // for a later call.
    if (state == tov::kServiceRegistered || state == tov::kServicePreInitialized) return;
    EnterTitleScreen();
}

void TQMusicService::EnterTitleScreen() {
    m_titlePending = false;
    // The database is optional here: without it the command is skipped and the title is entered
    // all the same.
    if (DatabaseService* database = DatabaseService::Find(GetManager()))
        TQRunDatabaseCommand(*database, "OnTitleScreenEntered_Ready");
    KyGPUProgramCache::SetLoadOnCreate(true);
    TOV_LOG(tov::kLogLvl0, "session: title screen entered");
}

// Writes the result file for the mode that ran and shuts the program down. When several modes are
// set, the binarized one names the file, then the simple, then the advanced one. With none set no
// file is written, but the shutdown still happens.
void TQMusicService::EndUnitTest() {
    const char* name = m_binarizedUnitTest  ? kBinarizedUnitTestFile
                       : m_simpleUnitTest   ? kUnitTestFile
                       : m_advancedUnitTest ? kAdvancedUnitTestFile
                                            : nullptr;
    char folder[1024];
    if (name != nullptr && tov::FilePath::GetExecutableDirectory(folder, sizeof folder)) {
        TiXmlDocument document;
        // LinkEndChild takes ownership of the node, so the nodes made with new here are deleted
        // with the document.
        document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        auto* version = new TiXmlElement("ExeVersion");
        version->SetAttribute("Version", "20");
        document.LinkEndChild(version);
        const tov::utf8string path = tov::ToNativePath((tov::utf8string(folder) + name).c_str());
        // A result that cannot be saved is only logged; the shutdown below does not depend on it.
        if (document.SaveFile(path.c_str())) {
            TOV_LOG(tov::kLogLvl0, "session: test result written to %s", path.c_str());
        } else {
            TOV_LOG(tov::kLogErr0, "session: the test result %s could not be written",
                    path.c_str());
        }
    }
    if (GetManager() != nullptr) GetManager()->Shutdown(0);
}

//===-- [Overlay] --------------------------------------------------------===//

double TQGetWorkingSetSize() {
    // The second number of statm: resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0.0;
    // Both numbers are counts of pages, not bytes. The first is the total program size and is read
    // only to get to the second.
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    // Pages times page size gives bytes: 2560 resident pages of 4096 bytes are 10485760. An
    // unreadable file or an unknown page size gives 0.
    return read == 2 && page > 0 ? double(resident) * double(page) : 0.0;
}

// Puts the text together from its parts; with the build number above it reads "20.CL78524_WIN32S".
tov::utf8string TQMusicService::GetVersionText() {
    tov::utf8string text("20");
    text += ".";
    text += "CL";
    text += tov::utf8string(tov::utf8string::kFormatted, "%d", kBuildNumber);
    text += "_WIN32";
    text += "S";
    return text;
}

// Sends the version to the entity's scripts, puts the note detection into test mode when a test
// runs, and settles whether the overlay is on, which UpdateOverlayAndInputs goes by later.
void TQMusicService::PublishVersion(tun::EntityID entityId) {
    tun::Entity* entity = LookupEntity(entityId);
    const tov::utf8string version = GetVersionText();
    tov::DataStream text;
    text.WriteString(std::string_view(version.c_str(), version.size()));
    // Writing leaves the stream at its end; it is rewound so that the receiver reads from the
    // first byte. The other streams here need the same.
    text.Seek(0);
    SendModelEvent(entity, "SetVersion", &text);
    if (m_simpleUnitTest || m_advancedUnitTest) {
        // Not each of the four players needs to have a detection host; an index without one is
        // skipped.
        for (unsigned player = 0; player < 4; ++player)
            if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(player))
                host->SetUnitTest(true);
    }
    auto* config =
        GetManager() != nullptr ? GetManager()->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    // Without a config manager the overlay is on; with one it is off unless the setting says
    // otherwise.
    m_overlayEnabled = config == nullptr || config->IsTrue("TQ.MemoryDisplayStatsEnabled", false);
    tov::DataStream overlay;
    overlay.WriteUInt8(m_overlayEnabled ? 1 : 0);
    overlay.Seek(0);
    SendModelEvent(entity, "SetupMemoryOverlay", &overlay);
}

void TQMusicService::UpdateOverlayAndInputs() {
    const double master = GetMasterTime();
    // The scan for added and removed inputs runs at most once per second of master time, while the
    // Update below runs on each call.
    if (master - m_lastInputPoll > 1.0) {
        m_lastInputPoll = master;
        if (SoundInputMgr::GetInstance().Rescan(&InstrumentCameOn, &InstrumentWentOff))
            m_playerInputs->RefreshSlots();
    }
    SoundInputMgr::GetInstance().Update(&InstrumentWentOff);
    // The input work above has to stay ahead of this return, or it would stop whenever the overlay
    // is off.
    if (!m_overlayEnabled || master - m_lastOverlayTime <= 1.0) return;
    m_lastOverlayTime = master;
    const float workingSet = float(TQGetWorkingSetSize());
    // The change since the last report in KiB: from 10485760 to 10493952 bytes gives 8. The first
    // report is measured against the initial value of m_memoryLast.
    m_memoryDelta = (workingSet - m_memoryLast) / 1024.0f;
    m_memoryLast = workingSet;
    tov::DataStream values;
    // The values carry no names, so the order of these writes is the layout the scripts read by;
    // changing it means changing the receiver too.
    values.WriteFloat32(m_minimumFps);
    values.WriteFloat32(m_averageFps);
    // How far the time since the last timed update is off the wanted period, without sign and
    // scaled by 1000: 0.020 against a period of 0.016 gives 4.
    values.WriteFloat32(std::fabs(m_now - m_lastTimedUpdate - m_updatePeriod) * 1000.0f);
    values.WriteFloat32(workingSet / 1048576.0f);
    values.WriteFloat32(m_memoryDelta);
    values.WriteFloat32(0.0f);
    values.WriteFloat32(m_minimumFps);
    values.Seek(0);
    tun::Entity* manager = GetMusicManagerEntity();
    // A new report goes out only when the last one is no longer pending, so slow scripts do not
    // collect a queue of old reports. A report held back this way is dropped, not sent later.
    if (manager != nullptr &&
        (s_lastOverlayEvent == 0 || !manager->HasPendingEvent(s_lastOverlayEvent))) {
        s_lastOverlayEvent = SendModelEvent(manager, "RefreshOverlay", &values);
    }
    // The statistics restart whether or not the scripts took the last report.
    m_minimumFps = 1000.0f;
    m_averageFps = 1000.0f;
    m_frameCount = 0.0f;
    m_fpsSum = 0.0f;
}

//===-- [Recorder] -------------------------------------------------------===//

void TQMusicService::ResumeRecording() {
    PostAudioEvent("Resume_Recording");
}

void TQMusicService::PauseRecording() {
    PostAudioEvent("Pause_Recording");
}

// Sets effect id 0 on the node and slot that StartRecorderReplay fills. Both read the same two
// settings, so they must stay in step for the clearing to hit the right slot.
void TQMusicService::ClearRecorderEffect() {
    const uint32_t node = ReadSetting(GetManager(), kRecorderNodeSetting, kDefaultRecorderNode);
    const uint32_t slot = ReadSetting(GetManager(), kRecorderSlotSetting, kDefaultRecorderSlot);
    // The settings can be read at any time, but the effect is set only with an audio service
    // present and the sound engine initialized.
    if (GetAudioService() == nullptr || !AU::SoundEngine::IsInitialized()) return;
    (void)AU::SoundEngine::SetEffect(node, slot, 0);
}

void TQMusicService::StartRecorderReplay() {
    // Recording is resumed first and without conditions, so it is asked for even when the checks
    // below keep the effect from being set.
    ResumeRecording();
    const uint32_t node = ReadSetting(GetManager(), kRecorderNodeSetting, kDefaultRecorderNode);
    const uint32_t slot = ReadSetting(GetManager(), kRecorderSlotSetting, kDefaultRecorderSlot);
    if (GetAudioService() == nullptr || !AU::SoundEngine::IsInitialized()) return;
    (void)AU::SoundEngine::SetEffect(node, slot,
                                     AU::SoundEngine::GetIDFromString("Replay_Recorder"));
}
