// fv_soundplay: loads banks written by fv_bankgen, posts events by name at
// chosen buffers and prints, buffer by buffer, what the engine did: the
// actions run, the plays admitted or refused, the voice commands and the
// callbacks. The engine's own voices play into a stepping sink; the tool runs
// the engine's pass itself, one buffer at a time; the voice-command list's observers give
// the command groups and the voices' ends; with --wav the mix is written to
// a WAV file.
#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/LowerMix.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceCommands.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/stream/StreamMgr.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "tools/motiondevice/PrintingMotionDevice.h"
#include "tools/common/ToolCli.h"
#include "tools/soundplay/main/SoundPlayQuery.h"

namespace {

// Posts and switch changes in Run name this one game object, and it is registered before the first
// of them. The --query help text tells the user its number, so a change here needs the same change
// there.
constexpr AuGameObjectID kObject = 1;

// --query: the game object whose answers are printed after the last buffer.
bool g_queryAsked = false;
// Holds a meaning only when g_queryAsked is set: 0 is a number the user may give, so the value
// cannot itself say whether a query was asked for.
AuGameObjectID g_queryObject = 0;

// --motion: the tools' motion device for player 0, which follows listener 0.
bool g_motion = false;

// The text is kept by hand beside the option handling in main. A new option needs a line here and,
// when it takes a value, an entry in kValueOptions as well.
constexpr toolcli::Tool kTool = {
    "fv_soundplay",
        "usage: fv_soundplay [--bank FILE]... [--post BUFFER:EVENT]... [--buffers N]\n"
        "                    [--wav FILE] [--external COOKIE:FILE[:CODEC]]... [--motion]\n"
        "\n"
        "Starts the sound engine on the silent sink (no audio device), loads the banks,\n"
        "posts each event on one game object at the start of its buffer, renders N\n"
        "buffers of 256 frames one at a time and prints what happened in each:\n"
        "  post E: playing id P       the post, or why it was refused\n"
        "  action 0xID (kind) on T    an action run, with its sample offset in the buffer\n"
        "  play of node T: admitted   a sound's play let in, or refused and why\n"
        "  voice commands: group G: C the commands that ran, group by group (G: the\n"
        "                             command sequence that stamped the group)\n"
        "  voice of node T ended      a voice gone, its instance with it\n"
        "  end of event: playing id P the end-of-event callback (markers and durations\n"
        "                             as their voices report them)\n"
        "  bar: playing id P (E), samples A..B\n"
        "                             a bar (or beat) line of the music, told in the\n"
        "                             buffer whose samples A..B hold it (its end included)\n"
        "\n"
        "The engine's own voices play the sounds' media; the mix is heard nowhere, but\n"
        "with --wav it goes to FILE (16-bit WAV).\n"
        "\n"
        "  --bank FILE          a bank file (repeatable), loaded in the order given\n"
        "  --post BUFFER:EVENT  post the event named EVENT before buffer BUFFER (repeatable)\n"
        "  --buffers N          buffers to render (default: one past the last post)\n"
        "  --wav FILE           write the mix to FILE\n"
        "  --switch BUFFER:GROUP:VALUE\n"
        "                       set the switch group GROUP to VALUE on the game object\n"
        "                       before buffer BUFFER (repeatable)\n"
        "  --external COOKIE:FILE[:CODEC]\n"
        "                       every post gives the sounds of the external source COOKIE\n"
        "                       the file's bytes in memory, decoded by the codec CODEC\n"
        "                       (1 PCM, the default; 2 ADPCM) (repeatable)\n"
        "  --query OBJECT       then print what the query calls answer about game object\n"
        "                       OBJECT (the posts' object is 1) and the posted events\n"
        "  --motion             give player 0 the tools' motion device (the one\n"
        "                       `fv_bankgen motion` writes its motion node for), let\n"
        "                       listener 0 render motion, print each buffer the device\n"
        "                       receives and, after the last buffer, its totals\n"
        "  --help               this text\n"
        "  --version            the tool's version\n"};

// What one buffer did; filled on the audio thread, printed by the main one.
std::mutex g_traceLock;
// Lines stand in the order in which Trace was called. PrintTrace prints and empties the list after
// a buffer, so a line belongs to the buffer during which it was added.
std::vector<std::string> g_trace;

// The lock is a plain mutex, so a caller must not already hold g_traceLock. PrintTrace holds it
// while printing and calls nothing that traces.
void Trace(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_traceLock);
    g_trace.push_back(line);
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf. It sits on a separate declaration because GCC does not take it on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // A longer line is cut at 511 characters and still ends in a zero, because vsnprintf never
    // writes past the size it is given. Long event names are shortened in the trace, not refused.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The kind is the eight bits from bit 12 up; the bits below and above do not matter here. A word
// of 0x4011 shifted right by 12 gives 0x04, which is "play", and 0x1C000 gives 0x1C, "break".
const char* ActionKind(uint32_t typeWord) {
    switch ((typeWord >> 12) & 0xFF) {
        case 0x01:
            return "stop";
        case 0x02:
            return "pause";
        case 0x03:
            return "resume";
        case 0x04:
            return "play";
        case 0x05:
            return "play and continue";
        case 0x1C:
            return "break";
        case 0x1D:
            return "trigger";
        default:
            return "other";
    }
}

// Run installs this as the engine's action-run observer. The sample offset printed is the record's
// own, counted within the buffer and not from the start of the run.
void OnActionRun(const AuPendingAction& record, uint32_t) {
    Trace(Format("action 0x%X (%s) on %u at sample %u", record.action->ID(),
                 ActionKind(record.TypeWord()), record.TargetID(), record.sampleOffset));
}

// The player that was installed before TracingPlayer. Run fills it before it installs the tracing
// one and puts it back before the engine ends.
AuNodePlayer g_enginePlayer = nullptr;

// Wraps the engine's own player: it passes the request on unchanged, traces the answer and returns
// the same result, so the engine acts just as it would without the trace.
AURESULT TracingPlayer(CAuAudioNode& node, const AuActionPlayRequest& request) {
    const AURESULT result = g_enginePlayer(node, request);
    const char* answer = "admitted";
    // LastRefusal takes no argument that names a play, so it is asked straight after the call, and
    // only when that call was refused. Otherwise the reason could belong to another play.
    if (result == AU_PlayRefused) {
        switch (CAuUpperEngine::LastRefusal()) {
            case CAuUpperEngine::Refusal::Memory:
                answer = "refused, the engine's memory is short and nothing quieter plays";
                break;
            case CAuUpperEngine::Refusal::Voices:
                answer = "refused, 256 voices play and none has a lower priority";
                break;
            default:
                answer = "refused, over the instance limit of the node or its bus";
                break;
        }
    } else if (result != AU_Success) {
        answer = "failed, not a sound, its external source not given, or no instance could be made";
    }
    Trace(Format("play of node %u: %s", node.ID(), answer));
    return result;
}

// The names are indexed by the command's value, so their order has to follow the enumeration's.
const char* CommandName(AuVoiceCommand command) {
    static const char* const kNames[] = {"play",   "play paused",  "stop", "pause",
                                         "resume", "stop looping", "seek"};
    // The cast to unsigned turns a negative value into a large one, so a single comparison keeps
    // both ends of the table. The 7 is the length of kNames and has to grow with it.
    return static_cast<uint32_t>(command) < 7 ? kNames[command] : "?";
}

// Gives 0 for an instance that has no node, so the voice observers can print a line for it without
// a check of their own. The instance itself must not be null.
uint32_t NodeOf(const CAuPlaybackInstance* instance) {
    return instance->Node() != nullptr ? instance->Node()->ID() : 0;
}

// A voice that records its commands and stops on a stop or after its length.
// What the voice-command list ran in this buffer, group by group:
// "group G: play N, play M; group H: stop N".
std::string g_ranCommands;
// Means something only while g_ranCommands holds text. It keeps its value from buffer to buffer,
// which is why OnVoiceCommand also tests for empty text before it compares groups.
uint32_t g_lastGroup = 0;

// Adds one command to the buffer's single line instead of tracing it at once. Commands 5, 5 and 6
// by group become "group 5: play 10, play 11; group 6: stop 10", which SteppingSink::Rendered then
// traces.
void OnVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command, uint32_t group) {
    // Empty text opens a group even when its number equals the last one seen. Without that test, a
    // group that went on into the next buffer would start that buffer's line with a bare comma.
    if (g_ranCommands.empty() || group != g_lastGroup) {
        g_ranCommands += Format("%sgroup %u: ", g_ranCommands.empty() ? "" : "; ", group);
    } else {
        g_ranCommands += ", ";
    }
    g_lastGroup = group;
    g_ranCommands += Format("%s %u", CommandName(command), NodeOf(instance));
}

// Traced at once, while commands wait in g_ranCommands until Rendered. A voice that ends before
// then is therefore listed above the "voice commands" line of its buffer.
void OnVoiceEnd(CAuPlaybackInstance* instance, bool failed) {
    Trace(Format("voice of node %u %s", NodeOf(instance), failed ? "failed" : "ended"));
}

// Grants buffers to the tool's own thread only: the engine's audio thread
// is never given one, so a post made before buffer N is rendered in buffer
// N whatever the machine's load, and each buffer's trace is printed before
// the next begins.
std::thread::id g_renderThread;

class SteppingSink final : public CAuThreadSink {
public:
    // The thread's id is read here, at construction, so Run sets g_renderThread before it makes
    // the sink.
    SteppingSink() : CAuThreadSink("Stepping", g_renderThread) {}

private:
    // The render ran the voice commands of this buffer just before.
    AURESULT Rendered() override {
        // The text is cleared whether or not it was traced, so that the next buffer starts a line
        // of its own.
        if (!g_ranCommands.empty()) Trace("voice commands: " + g_ranCommands);
        g_ranCommands.clear();
        // Counts the commands still in the list after the render, that is, those that did not run
        // in this buffer. Nothing is printed when there are none.
        const uint32_t held = CAuLowerEngine::GetMix().Commands().NumCommands();
        if (held != 0) Trace(Format("voice commands held: %u", held));
        return AU_Success;
    }
};

// Buffers count from 0, so "0:Name" is posted before the first buffer. Posts for the same buffer
// go out in command-line order, because Run walks the list from the front.
struct Post {
    uint32_t buffer;
    std::string event;
};

// A switch the game sets before a buffer.
struct SwitchChange {
    uint32_t buffer;
    std::string group;
    std::string value;
};
// Filled by main and read by Run, which applies a buffer's switches before its posts.
std::vector<SwitchChange> g_switchChanges;

// The callbacks a post asks for: its end, what its voices report, and the
// bars and beats of its music.
constexpr uint32_t kTracedCallbacks =
    AU_EndOfEvent | AU_Marker | AU_Duration | AU_MusicSyncBar | AU_MusicSyncBeat;

// The buffer being rendered, for the samples a music line is told in.
uint32_t g_buffer = 0;

// The cookie is the address of the post's name in Run's list of names, so that list has to stay in
// place, and unchanged in size, for as long as a callback can come.
void OnCallback(AuCallbackType type, AuCallbackInfo* info) {
    const auto* name = static_cast<const std::string*>(info->cookie);
    // Only the kind bits choose the case, so other bits set in the type do not send a known
    // callback to the default. The default prints the full type instead, with those bits in it.
    switch (type & AU_CallbackKindBits) {
        case AU_EndOfEvent:
            Trace(Format("end of event: playing id %u (%s)", info->playingID, name->c_str()));
            break;
        case AU_Marker: {
            const auto* marker = static_cast<const AuMarkerCallbackInfo*>(info);
            Trace(Format("marker %u \"%s\" at sample %u: playing id %u (%s)", marker->identifier,
                         marker->label != nullptr ? marker->label : "", marker->position,
                         info->playingID, name->c_str()));
            break;
        }
        case AU_Duration: {
            const auto* duration = static_cast<const AuDurationCallbackInfo*>(info);
            Trace(Format("duration of node %u: %.1f ms: playing id %u (%s)", duration->audioNodeID,
                         static_cast<double>(duration->duration), info->playingID, name->c_str()));
            break;
        }
        case AU_MusicSyncBar:
        case AU_MusicSyncBeat: {
            // A line that falls on the end of a buffer is told in that buffer.
            const uint32_t first = g_buffer * AU_NUM_SAMPLES_PER_FRAME;
            // The range is worked out from the buffer's number and not from the callback. With 256
            // frames a buffer, buffer 3 gives samples 768..1024, and buffer 4 starts at the same
            // 1024.
            Trace(Format("%s: playing id %u (%s), samples %u..%u",
                         (type & AU_CallbackKindBits) == AU_MusicSyncBar ? "bar" : "beat",
                         info->playingID, name->c_str(), first, first + AU_NUM_SAMPLES_PER_FRAME));
            break;
        }
        default:
            Trace(Format("callback 0x%X: playing id %u (%s)", static_cast<uint32_t>(type),
                         info->playingID, name->c_str()));
            break;
    }
}

// Takes 0 to 1000000 and leaves the value untouched on failure. The --external option relies on
// that to keep its default codec. The limit also leaves room for the "+ 1" main adds to a buffer
// number.
bool ParseCount(const char* text, uint32_t& value) {
    uint64_t parsed = 0;
    if (!toolcli::ReadCount(text, 0, 1000000, &parsed)) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// A command line the tool cannot take.
int Refuse(const char* message, const char* what) {
    return toolcli::UsageError(kTool, std::string(message) + ": " + what);
}

// A run that could not do what it was asked.
int Fail(const char* subject, const char* reason) { return toolcli::Failed(kTool, subject, reason); }

// A bank image stays where the engine can read it until the engine ends.
struct BankImage {
    // The struct has no destructor and is copied freely as a plain pointer and size. Run frees the
    // bytes once, through its list of images, after the engine has ended.
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// False when the file cannot be opened or a read fails.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t chunk[4096];
    size_t got = 0;
    // Reads until fread gives nothing, which happens at the end of the file and also on an error.
    // The ferror test after the loop tells the two apart, so a half-read file is not taken as
    // whole.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) != 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool good = std::ferror(file) == 0;
    std::fclose(file);
    return good;
}

// Copies the file into a block of its own, aligned to 16 bytes, which the caller then owns. The
// vector it is read into gives no such promise about alignment and is gone on return.
bool ReadBank(const std::string& path, BankImage& image) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path.c_str(), bytes)) return false;
    image.size = static_cast<uint32_t>(bytes.size());
    // The size is rounded up to a multiple of 16, as aligned_alloc asks, with 16 bytes more on
    // top. A file of 100 bytes gets 112 + 16 = 128, and an empty one still gets a block of 16.
    image.bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
    if (image.bytes == nullptr) return false;
    std::memcpy(image.bytes, bytes.data(), bytes.size());
    return true;
}

// Prints " -" for a buffer in which nothing was traced, so that every buffer printed has its line.
// Lines are taken and cleared under one hold of the lock, so none is lost or printed twice.
void PrintTrace(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(g_traceLock);
    std::printf("buffer %u:%s\n", buffer, g_trace.empty() ? " -" : "");
    for (const std::string& line : g_trace) std::printf("  %s\n", line.c_str());
    g_trace.clear();
}

// An external source's bytes, read whole; the posts point into them.
struct External {
    uint32_t cookie = 0;
    uint32_t codec = 1;
    std::vector<uint8_t> bytes;
};

// Starts the engine's parts, swaps in the stepping sink and the observers, loads the banks, steps
// through the buffers and takes it all down again. Once the music engine has started there is no
// early return: a failure sets status to 1, which skips the remaining work but still goes through
// the shutdown.
int Run(const std::vector<std::string>& banks, const std::vector<Post>& posts, uint32_t buffers,
        const std::string& wavPath, std::vector<External>& externals) {
    // The parts start in the order memory, streams, sound, music, and are ended in the reverse
    // order at the bottom.
    if (AU::MemoryMgr::Init() != AU_Success) return Fail("the engine's memory", "no start");
    AuStreamMgrSettings streams;
    if (CAuStreamMgr::Create(streams) == nullptr) return Fail("the stream manager", "no start");
    AuInitSettings settings;
    AuPlatformInitSettings platform;
    AU::SoundEngine::GetDefaultInitSettings(settings);
    AU::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.forceDirectSound = true;  // no PortAudio: no device is ever opened
    if (AU::SoundEngine::Init(&settings, &platform) != AU_Success)
        return Fail("the sound engine", "did not start");
    (void)AuRegisterStockCodecs();  // Vorbis media plays through the codec table
    // The music engine starts after the sound engine and ends before it.
    if (AU::MusicEngine::Init(nullptr) != AU_Success)
        return Fail("the music engine", "did not start");

    // Every post's name outlives its callbacks.
    std::vector<std::string> names;
    // The posts hand out pointers to these strings as cookies. Nothing may be added to the list
    // after the first post, since a vector that grows moves its elements.
    names.reserve(posts.size());
    for (const Post& post : posts) names.push_back(post.event);

    g_renderThread = std::this_thread::get_id();
    SteppingSink* sink = nullptr;
    int status = 0;
    {
        // The sink, the player and the observers are changed under a single hold of the engine's
        // global lock.
        tov::ScopedLock guard(AuGlobalLock());
        sink = AuNew<SteppingSink>(g_LEngineDefaultPoolId);
        if (sink == nullptr) {
            std::fprintf(stderr, "fv_soundplay: no memory for the stepping sink\n");
            status = 1;
        } else {
            // ExchangeSink gives back the sink that was in use, which is destroyed here. The new
            // one then belongs to the engine, and this function does not free it.
            CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
        }
        // The old player has to be fetched before the new one is set. The other way round,
        // g_enginePlayer would be TracingPlayer itself, and the first play would call it without
        // end.
        g_enginePlayer = AuGetNodePlayer();
        AuSetNodePlayer(TracingPlayer);
        AuSetActionRunObserver(OnActionRun);
        AuSetVoiceCommandObserver(OnVoiceCommand);
        AuSetVoiceEndObserver(OnVoiceEnd);
    }
    AU::SoundEngine::RegisterGameObj(kObject, "soundplay");
    if (g_motion) {
        // The device gets Trace as its output, so its lines are collected with the others and
        // printed under the buffer in which it made them.
        fv_motion_tool::RegisterPrintingMotionDevice(Trace);
        (void)AU::SoundEngine::SetListenerPipeline(0, true, true);
        if (AU::MotionEngine::AddPlayerMotionDevice(0, fv_motion_tool::kPrintingCompany,
                                                    fv_motion_tool::kPrintingDevice,
                                                    nullptr) != AU_Success) {
            std::fprintf(stderr, "fv_soundplay: the motion device was refused\n");
            status = 1;
        }
        // The device is in before the first post, whichever thread would
        // have taken the batch: buffer 0 reports it first.
        AU::SoundEngine::RenderAudio();
        tov::ScopedLock guard(AuGlobalLock());
        (void)g_pAudioMgr->ProcessCommands();
    }
    AU::SoundEngine::RenderAudio();
    // The mix goes to a temporary file, renamed (or copied into a device)
    // once complete.
    AuWavCapture capture;
    // The capture writes to the output's own path, not to the user's. The file takes its final
    // name in Commit, which is reached only when the run and the capture both went well.
    std::unique_ptr<toolcli::Output> wav;
    if (!wavPath.empty()) wav = std::make_unique<toolcli::Output>(wavPath);
    if (status == 0 && wav &&
        !capture.Start(wav->Path().c_str(), CAuLowerEngine::GetSampleRate(),
                       CAuLowerEngine::GetChannelMask())) {
        Fail(wavPath.c_str(), "cannot be written");
        status = 1;
    }

    std::vector<BankImage> images;
    for (size_t b = 0; b < banks.size() && status == 0; ++b) {
        const std::string& path = banks[b];
        BankImage image;
        AuBankID id = 0;
        if (!ReadBank(path, image)) {
            Fail(path.c_str(), "cannot be read");
            status = 1;
            // With status set, the loop's condition ends it here, so no later bank is tried.
            continue;
        }
        // Kept before the load is tried, so that the bytes of a refused bank are freed at the end
        // too.
        images.push_back(image);
        const AURESULT result = AU::SoundEngine::LoadBank(image.bytes, image.size, id);
        if (result == AU_Success) {
            std::printf("bank %s loaded: id %u\n", path.c_str(), id);
        } else {
            std::printf("bank %s refused: result %d\n", path.c_str(), static_cast<int>(result));
            status = 1;
        }
    }

    // The entries point into the externals' byte vectors, which belong to main and must not change
    // while the engine runs. The same list goes with each post.
    std::vector<AuExternalSourceInfo> sources;
    for (External& external : externals) {
        AuExternalSourceInfo info;
        info.externalSrcCookie = external.cookie;
        info.codecId = external.codec;
        info.mediaPointer = external.bytes.data();
        info.mediaSize = static_cast<uint32_t>(external.bytes.size());
        sources.push_back(info);
    }

    // One round sets the buffer's switches, makes its posts, hands both over with RenderAudio,
    // runs one pass and prints the trace. A post whose buffer is not below the buffer count is
    // never made.
    for (uint32_t buffer = 0; buffer < buffers && status == 0; ++buffer) {
        g_buffer = buffer;
        for (const SwitchChange& change : g_switchChanges) {
            if (change.buffer != buffer) continue;
            const AURESULT set = AU::SoundEngine::SetSwitch(change.group.c_str(),
                                                            change.value.c_str(), kObject);
            Trace(Format("switch %s: %s%s", change.group.c_str(), change.value.c_str(),
                         set == AU_Success ? "" : ", refused"));
        }
        for (size_t i = 0; i < posts.size(); ++i) {
            if (posts[i].buffer != buffer) continue;
            const AuPlayingID id = AU::SoundEngine::PostEvent(
                names[i].c_str(), kObject, kTracedCallbacks, OnCallback, &names[i],
                static_cast<uint32_t>(sources.size()), sources.empty() ? nullptr : sources.data());
            // An id of 0 means that nothing was posted. It is traced but does not change the exit
            // status, so a run with a misspelt event name still goes on.
            if (id == 0) {
                Trace(Format("post %s: refused, the event is not loaded", names[i].c_str()));
            } else {
                Trace(Format("post %s: playing id %u", names[i].c_str(), id));
            }
        }
        AU::SoundEngine::RenderAudio();
        // The engine's own pass, here: it takes the posts and renders the
        // one buffer the sink grants this thread.
        const uint32_t tick = g_pAudioMgr->GetBufferTick();
        // The tick is read before and after the pass. It has to grow by exactly one, or the
        // numbers printed here would no longer match the buffers rendered, so anything else ends
        // the run.
        g_pAudioMgr->Perform();
        if (g_pAudioMgr->GetBufferTick() != tick + 1) {
            std::fprintf(stderr, "fv_soundplay: buffer %u was not rendered once\n", buffer);
            status = 1;
        }
        // Printed even when the tick test failed, so the lines of the failing buffer are not lost.
        PrintTrace(buffer);
    }

    // Asked while the engine still runs and the object is registered, before anything is stopped.
    if (status == 0 && g_queryAsked) PrintQueryAnswers(g_queryObject, names);
    if (status == 0 && g_motion) {
        for (const std::string& line : fv_motion_tool::PrintingMotionTotals())
            std::printf("%s\n", line.c_str());
    }
    // Stopped before the commit, so the file is complete when it is renamed, and before the
    // shutdown passes below, so their sound does not reach it.
    const bool captured = capture.Stop();
    if (wav) {
        std::string reason;
        if (status == 0 && !captured) {
            Fail(wavPath.c_str(), "cannot be written whole");
            status = 1;
        } else if (status == 0 && !wav->Commit(&reason)) {
            Fail(wavPath.c_str(), reason.c_str());
            status = 1;
        }
    }
    {
        tov::ScopedLock guard(AuGlobalLock());
        // Taken off before StopAll, so the shutdown does not call them. The engine's own player
        // goes back at the same time.
        AuSetActionRunObserver(nullptr);
        AuSetVoiceCommandObserver(nullptr);
        AuSetVoiceEndObserver(nullptr);
        AuSetNodePlayer(g_enginePlayer);
    }
    // The music stops in passes of this thread, the only one rendering, so
    // that ending the music engine finds nothing left to wait for.
    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();
    // Runs passes until the music renderer has no top-level entries left or is gone. The limit of
    // 8 keeps the tool from hanging when the count never reaches 0.
    for (int pass = 0; pass < 8 && CAuMusicRenderer::Get() != nullptr &&
                       CAuMusicRenderer::Get()->TopLevelCount() != 0;
         ++pass) {
        g_pAudioMgr->Perform();
    }
    AU::MusicEngine::Term();
    AU::SoundEngine::Term();
    if (AU::IAuStreamMgr::m_pStreamMgr != nullptr) AU::IAuStreamMgr::m_pStreamMgr->Destroy();
    AU::MemoryMgr::Term();
    // Freed only now, after the sound engine has ended, because the loaded banks were given these
    // very bytes.
    for (BankImage& image : images) std::free(image.bytes);
    return status;
}

}  // namespace

// Reads the whole command line before Run starts the engine, so a bad option costs no start-up.
// External files are read here as well, as soon as their option is met.
int main(int argumentCount, char** arguments) {
    std::vector<std::string> banks;
    std::vector<Post> posts;
    uint32_t buffers = 0;
    bool buffersGiven = false;
    std::string wavPath;
    std::vector<External> externals;
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argumentCount, arguments, &code)) return code;
    for (int i = 1; i < argumentCount; ++i) {
        const std::string option = arguments[i];
        // The one option handled here without a value, so it is dealt with before the checks that
        // look for one.
        if (option == "--motion") {
            g_motion = true;
            continue;
        }
        if (!toolcli::LooksLikeOption(arguments[i])) return Refuse("not an option", arguments[i]);
        // Known before its value is looked for: a misspelt option is named
        // as unknown, not as one whose value is missing.
        static constexpr const char* kValueOptions[] = {"--bank", "--post", "--switch", "--buffers",
                                                        "--wav", "--external", "--query"};
        if (std::none_of(std::begin(kValueOptions), std::end(kValueOptions),
                         [&](const char* known) { return option == known; })) {
            return Refuse("unknown option", option.c_str());
        }
        if (i + 1 >= argumentCount) return Refuse("a value is missing after", arguments[i]);
        // Moves on to the value, so from here arguments[i] is the value and arguments[i - 1] the
        // option, as the next message uses it.
        const char* value = arguments[++i];
        if (toolcli::LooksLikeOption(value)) return Refuse("a value is missing after", arguments[i - 1]);
        if (option == "--bank") {
            banks.push_back(value);
        } else if (option == "--post") {
            // Splits at the first colon, so an event's name may hold colons itself: "2:Play:Loud"
            // posts "Play:Loud" before buffer 2. An empty name is refused.
            const char* colon = std::strchr(value, ':');
            Post post;
            if (colon == nullptr || colon[1] == '\0' ||
                !ParseCount(std::string(value, colon).c_str(), post.buffer)) {
                return Refuse("a post is BUFFER:EVENT", value);
            }
            post.event = colon + 1;
            posts.push_back(post);
        } else if (option == "--switch") {
            // The group ends at the second colon and so cannot hold one, while the value may.
            // "0:Surface:Wood" sets Surface to Wood before buffer 0; an empty group or value is
            // refused.
            const char* first = std::strchr(value, ':');
            const char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
            SwitchChange change;
            if (second == nullptr || second == first + 1 || second[1] == '\0' ||
                !ParseCount(std::string(value, first).c_str(), change.buffer)) {
                return Refuse("a switch is BUFFER:GROUP:VALUE", value);
            }
            change.group.assign(first + 1, second);
            change.value = second + 1;
            g_switchChanges.push_back(change);
        } else if (option == "--buffers") {
            if (!ParseCount(value, buffers)) return Refuse("not a buffer count", value);
            buffersGiven = true;
        } else if (option == "--wav") {
            wavPath = value;
        } else if (option == "--external") {
            const char* colon = std::strchr(value, ':');
            if (colon == nullptr || colon[1] == '\0')
                return Refuse("an external source is COOKIE:FILE[:CODEC]", value);
            External external;
            std::string file = colon + 1;
            // Looks at the last colon, and takes what follows as the codec only if it is a count.
            // "7:take.wav:2" gives cookie 7, file take.wav and codec 2. Otherwise the colon stays
            // part of the file's name and the codec stays 1.
            const size_t codec = file.rfind(':');
            if (codec != std::string::npos &&
                ParseCount(file.substr(codec + 1).c_str(), external.codec)) {
                file.resize(codec);
            }
            if (!ParseCount(std::string(value, colon).c_str(), external.cookie))
                return Refuse("an external source is COOKIE:FILE[:CODEC]", value);
            if (!ReadWhole(file.c_str(), external.bytes) || external.bytes.empty())
                return Fail(file.c_str(), "cannot be read (or is empty)");
            externals.push_back(std::move(external));
        } else if (option == "--query") {
            if (!ParseCount(value, g_queryObject)) return Refuse("not a game object", value);
            g_queryAsked = true;
        } else {
            return Refuse("unknown option", option.c_str());
        }
    }
    // Without --buffers the run ends with the last post or switch: a post at 3 and a switch at 5
    // give 6 buffers, 0 to 5. With neither, the count stays 0 and the banks are loaded but nothing
    // is rendered.
    if (!buffersGiven) {
        for (const Post& post : posts) buffers = std::max(buffers, post.buffer + 1);
        for (const SwitchChange& change : g_switchChanges)
            buffers = std::max(buffers, change.buffer + 1);
    }
    return Run(banks, posts, buffers, wavPath, externals);
}
