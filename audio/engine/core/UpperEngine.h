// The upper engine: the list of every live playback instance, the admission
// of new plays (priority by distance, memory thresholds, the 256-voice limit
// and the nodes' own limits), the per-buffer enforcement of the instance
// limits and the notifications the lower engine posts about voices.
//
// Thread safety: the audio thread under the engine's global lock; Init and
// Term while the audio thread is stopped.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"

class AuExternalSourceArray;
class CAuActorNode;
class CAuAudioNode;
class CAuInstanceList;
class CAuLeafNode;
class CAuPlaybackInstance;
class CAuRegisteredObj;
struct AuPriorityRecord;

// What a play that reached a sound asks for.
struct AuActionPlayRequest;

struct AuPlayRequest {
    CAuRegisteredObj* gameObject = nullptr;  // the caller keeps its own reference
    AuPlayingID playingID = 0;
    uint32_t userData[3] = {};                         // the post's play parameters
    AuExternalSourceArray* externalSources = nullptr;  // the posting's, or null
    uint32_t startDelay = 0;                           // samples the voice stays silent first
    int32_t fadeInMs = 0;
    AuCurveInterpolation fadeCurve = AuCurveInterpolation_Linear;
    bool paused = false;  // start paused
    uint32_t playNumber = 0;
    bool feedback = false;  // a motion play
    uint32_t chainId = 0;   // continues the voice of the same chain; 0: none
    // The item of a continuous play this instance is; null for a plain play.
    const AuActionPlayRequest* continuation = nullptr;
};

// The results of Play besides AU_Success.
constexpr AURESULT AU_PlayRefused = AU_PartialSuccess;  // memory check or a limit

// What the play actions call (the engine's action host): a sound plays
// through CAuUpperEngine::Play, any other node through its own Play (the
// containers choose children; the rest answer AU_Fail). An object not
// registered is refused with AU_Fail.
AURESULT AuPlayNode(CAuAudioNode& node, const AuActionPlayRequest& request);

// The fields a play action hands every play request: the game object (with a
// reference the caller releases), playing id, play parameters, external
// sources, start delay in samples, fade-in and play number. AU_Fail when the
// object is not registered.
AURESULT AuFillPlayRequest(const AuActionPlayRequest& request, AuPlayRequest& play);

class CAuUpperEngine {
public:
    // The fixed number of voices that may sound at once, whatever the
    // settable maximum (which limits the engine-wide list).
    static constexpr uint32_t kMaxActiveVoices = 256;
    static constexpr uint32_t kNotificationPool = 64;

    // `defaultPoolRatio` and `lowerPoolRatio` (1.0 or more: no check) are
    // the usages of the default and lower-engine pools above which a play
    // must replace a lower one. AU_InsufficientMemory when the notification
    // pool cannot be made.
    static AURESULT Init(float defaultPoolRatio = 1.0f, float lowerPoolRatio = 1.0f);
    // Stops and destroys every instance.
    static void Term();

    // AU_Success started; AU_Fail the instance could not be made or set up,
    // or the sound's external source is not among the request's;
    // AU_PlayRefused by the memory check or a limit; AU_InsufficientMemory
    // when the instance's copy of an external source cannot be made.
    static AURESULT Play(CAuLeafNode& node, const AuPlayRequest& request);
    // The admission steps of Play for kinds that make their own instances
    // (music clips): priority and radius, the memory check, the voice limit
    // and the count up the tree. AU_Success with the count taken and the
    // lists to hand to the instance; AU_PlayRefused with nothing taken.
    struct Admission {
        AuPriorityRecord* priority;         // out
        float radius = 0.0f;                // out
        CAuInstanceList* nodeList = nullptr;  // out
        CAuInstanceList* busList = nullptr;   // out
    };
    static AURESULT Admit(CAuLeafNode& node, CAuRegisteredObj* gameObject, Admission& admission);
    // Gives back the count Admit took (the instance was never made).
    static void GiveBackAdmission(CAuLeafNode& node, CAuRegisteredObj* gameObject);
    // An instance that passed Init joins the engine-wide list.
    static void AddInstanceToList(CAuPlaybackInstance* instance);

    // Why the last play was refused; for tools that trace admissions.
    enum class Refusal : uint8_t { None, Memory, Voices, InstanceLimit };
    static Refusal LastRefusal();

    static AuPriorityRecord ComputePriority(CAuActorNode& node, CAuRegisteredObj* gameObject,
                                            float& radius);
    // The shortest distance, scaled per listener, from the object's
    // positions to the listeners of its mask; 1e10 without listeners.
    static float MinListenerDistance(const CAuRegisteredObj& gameObject);
    static bool CheckMemory(float priority);
    // AU_Success, or AU_VoiceLimitReached when nothing lower could go.
    static AURESULT CheckVoiceLimit(float priority);
    static void OnVirtualCountDecrement(bool enforce);

    enum class Sweep { Stop, Pause, Resume };
    // Every instance of `node` for the object (null: all) and playing id (0: all).
    static void ForEachInstance(Sweep kind, const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                                AuPlayingID playingID, int32_t timeMs, AuCurveInterpolation curve,
                                bool force);

    // Before each buffer: last buffer's virtual marks move on, then every
    // limit is enforced.
    static void PrepareBuffer();
    // The lower engine's word about a voice; queued in a fixed pool.
    static void PostNotification(CAuPlaybackInstance* instance, uint32_t kind, uint32_t value1,
                                 uint32_t value2);
    // After each buffer; a voice gone (kind 4) destroys its instance.
    static void ProcessNotifications();

    // -1 for an object without instances.
    static float GetMaxRadius(AuGameObjectID gameObject);
    // Stops at once every instance whose media or effects use `object`.
    static void StopForObject(const void* object);

    static void AddNodeLimiter(CAuInstanceList* list);
    static void RemoveNodeLimiter(CAuInstanceList* list);
    static void AddBusLimiter(CAuInstanceList* list);
    static void RemoveBusLimiter(CAuInstanceList* list);

    static uint32_t Count();
    static CAuPlaybackInstance* First();
};
