// TQNotewayMessaging: the built-in model component of the entity that shows
// short texts on the note highway during play. The song game's display
// payload (position, time, text and optionally a sequence and an
// alignment) arrives as its display behaviour; the component places its
// entity, plays an animation sequence on it and drives the entity's Flash
// movie through one ActionScript entry point, "ExecuteFunction", whose
// argument is a command: "Display(<text>,<seconds>)", "Align(Left)",
// "Align(Right)", "Align(Center)" or "Hide()". Once the time is up (game
// clock) the text hides itself.
//
// Preparation: two load behaviours arrive, the movie is then loaded and
// confirmed on later updates, the entity registers, and the first complete
// update hides it. Displays before that are dropped.
//
// What the component needs of the session (game clock, the music service's
// entity list, showing the entity, the actor's sequences, the Flash movie)
// goes through ITQMessagingHost.
//
// Threads: main thread only; behaviours run from the entity's calls.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Properties/TypedProperty.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}
namespace tun {
class FlatModelManager;
}

class ITQMessagingHost {
public:
    enum MovieState : int32_t {
        kNoMovie = 0,       // the entity has no Flash movie model
        kMovieLoading = 1,  // asked to load (or loading)
        kMovieLoaded = 2,
    };
    static constexpr int32_t kNoSequence = -2;

    virtual ~ITQMessagingHost() = default;
    virtual double GetGameTime() = 0;
    // The state of the entity's Flash movie; a movie not yet loaded is asked
    // to load.
    virtual MovieState PrepareMovie(tun::Entity& owner) = 0;
    // Calls the ActionScript function of the entity's movie with one string
    // argument; false when the entity or its movie is missing.
    virtual bool InvokeActionscript(tun::EntityID entity, const char* function,
                                    const char* argument) = 0;
    virtual void ShowEntity(tun::Entity& owner, bool shown) = 0;
    // The music service's entity list, whose members get the per-frame
    // behaviour.
    virtual void JoinEntityList(tun::Entity& owner) = 0;
    virtual void LeaveEntityList(tun::Entity& owner) = 0;
    // The sequence of the owner's actor by name; kNoSequence when unknown.
    virtual int32_t FindSequence(tun::Entity& owner, const char* name) = 0;
    // From its start, weight 1, at `frequency`, with end notification.
    virtual void PlaySequence(tun::Entity& owner, int32_t sequence, float frequency) = 0;
    virtual void DeactivateSequence(tun::Entity& owner, int32_t sequence) = 0;
};

// The display behaviour's argument, as the stream carries it.
struct TQNotewayMessage {
    tov::Point3 position;   // on the highway
    float duration = 0.0f;  // seconds, finite
    tov::utf8string text;
    bool hasOptionalFields = false;  // the four fields below were there
    tov::utf8string sequenceName;    // may be empty
    uint16_t align = 0;              // 0 left, 1 right, anything else centre

    // False for a payload cut short or whose numbers are not finite.
    bool Read(tov::DataStream& stream);
};

class TQNotewayMessaging : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQNotewayMessaging, 0x0701102E)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kModelName = "TQNotewayMessaging";
    static constexpr const char* kFunction = "ExecuteFunction";
    static constexpr const char* kFallbackSequence = "Msg_Event_01";

    static constexpr tun::PropertyID kLinkProperty = 0x77F7AD50;             // EntityRef
    static constexpr tun::PropertyID kSequenceProperty = 0x0B8C21FA;         // UInt32 (signed)
    static constexpr tun::PropertyID kFrequencyProperty = 0x4EA3D28F;        // Float32
    static constexpr tun::PropertyID kDefaultSequenceProperty = 0x05A6D831;  // String
    static constexpr tun::PropertyID kScriptFlagProperty = 0x8E8F4695;       // Boolean
    static constexpr tun::PropertyID kHideTimeProperty = 0x58879164;         // Float32
    static constexpr tun::PropertyID kOffsetProperty = 0x7BCE47B8;           // Point3
    static constexpr tun::PropertyID kAlignShiftProperty = 0x769E1E32;       // Float32
    static constexpr tun::PropertyID kShownProperty = 0x2683E9EC;            // Boolean
    static constexpr tun::PropertyID kReadyProperty = 0x17AEBA8E;            // Boolean, read-only
    static constexpr tun::PropertyID kMovieOwnerProperty = 0xABE96ABA;       // EntityRef
    static constexpr tun::PropertyID kPositionProperty = 0xFD95CA52;         // Point3

    static constexpr tun::BehaviorID kLoadedABehavior = 0x2866EB79;
    static constexpr tun::BehaviorID kLoadedBBehavior = 0xE36CAE17;
    static constexpr tun::BehaviorID kIdleBehavior = 0xDAF0B567;
    static constexpr tun::BehaviorID kDisplayBehavior = 0x777334FC;
    static constexpr tun::BehaviorID kHideBehavior = 0x45C6CB29;
    static constexpr tun::BehaviorID kUpdateBehavior = 0x45A3D847;
    static constexpr tun::BehaviorID kRegisterBehavior = 0xBB325B15;
    static constexpr tun::BehaviorID kUnregisterBehavior = 0x048681E0;

    // The host every component talks to (null: none; nothing is prepared).
    static void SetHost(ITQMessagingHost* host);
    static ITQMessagingHost* GetHost();
    // Registers the component's factory under its built-in model.
    static void Register(tun::FlatModelManager& models);
    static tun::IBuiltinModel* Create();

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    // Step 3 joins the entity list and registers; step 4 leaves and unregisters.
    void OnLifecycleEnd(int32_t step) override;

    // True when the id has a handler, which then ran with the stream.
    bool RunBehavior(tun::BehaviorID id, tov::DataStream* arguments);
    // One branch per call: prepare the movie, register, the first hide, or
    // hide once the game time passed the hide time.
    void Update();
    void Display(tov::DataStream* arguments);
    void Hide();

    bool IsReady() const { return m_loadedA && m_loadedB && m_movieReady; }
    bool IsRegistered() const { return m_registered; }
    bool IsShown() const { return m_shown; }
    int32_t GetSequence() const { return static_cast<int32_t>(m_sequence.Get()); }
    float GetHideTime() const { return m_hideTime.Get(); }

private:
    using Handler = void (TQNotewayMessaging::*)(tov::DataStream* arguments);
    static const std::map<tun::BehaviorID, Handler>& Handlers();

    void OnLoadedA(tov::DataStream*) { m_loadedA = true; }
    void OnLoadedB(tov::DataStream*) { m_loadedB = true; }
    void OnIdle(tov::DataStream*) {}
    void OnHide(tov::DataStream*) { Hide(); }
    void UpdateIfShown(tov::DataStream*);
    void PrepareMovie();
    void RegisterOwner();
    void UnregisterOwner();
    void SetShown(bool shown);
    void Call(const char* argument);

    friend class TQMessagingShownAccessor;
    friend class TQMessagingReadyAccessor;

    tun::TypedProperty<tun::EntityRefType> m_link;
    tun::TypedProperty<tun::UInt32Type> m_sequence{
        static_cast<uint32_t>(ITQMessagingHost::kNoSequence)};
    tun::TypedProperty<tun::Float32Type> m_frequency;
    tun::TypedProperty<tun::StringType> m_defaultSequenceName;
    tun::TypedProperty<tun::BooleanType> m_scriptFlag;
    tun::TypedProperty<tun::Float32Type> m_hideTime;
    tun::TypedProperty<tun::Point3Type> m_offset;
    tun::TypedProperty<tun::Float32Type> m_alignShift;
    bool m_shown = true;
    bool m_loadedA = false;
    bool m_loadedB = false;
    bool m_movieReady = false;
    bool m_registered = false;
    bool m_hideRequested = true;
};
