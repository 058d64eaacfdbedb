// The music engine's entry points and the three hooks it installs in the
// sound engine: the per-frame step, the state-change hook and the actions
// of music nodes.
#include "audio/engine/music/MusicEngine.h"

#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/objects/AudioNode.h"

namespace {

// Audio thread, once per frame; with no renderer (the music engine ended
// first) it does nothing. The last call comes from the sound engine's end:
// a renderer still there lives in a pool about to go.
void MusicFrameStep(bool lastCall) {
    if (lastCall) {
        CAuMusicRenderer::DestroyAtEngineEnd();
        return;
    }
    if (CAuMusicRenderer* renderer = CAuMusicRenderer::Get(); renderer != nullptr) {
        renderer->FrameStep();
    }
}

bool MusicStateChangeHook(AuUniqueID stateGroup, AuUniqueID state) {
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    return renderer != nullptr && renderer->OnStateChange(stateGroup, state);
}

// The object of an action (null: every object), with a reference the caller
// gives back; false when the action names an object that is not registered.
bool ActionObject(const AuActionRecord& record, CAuRegisteredObj*& object) {
    object = nullptr;
    if (record.gameObject == AU_INVALID_GAME_OBJECT) return true;
    if (g_pRegistryMgr == nullptr) return false;
    object = g_pRegistryMgr->GetObjAndAddref(record.gameObject);
    return object != nullptr;
}

AuMusicFade ActionFade(const AuActionRecord& record) {
    AuMusicFade fade{};
    fade.time = static_cast<uint32_t>(record.transitionTime > 0 ? record.transitionTime : 0);
    fade.curve = record.transitionCurve;
    return fade;
}

template <class Route>
void RouteAction(const AuActionRecord& record, Route route) {
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    CAuRegisteredObj* object = nullptr;
    if (renderer == nullptr || !ActionObject(record, object)) return;
    route(*renderer, object);
    if (object != nullptr) object->Release();
}

void StopMusic(CAuAudioNode& node, const AuActionRecord& record) {
    RouteAction(record, [&](CAuMusicRenderer& renderer, CAuRegisteredObj* object) {
        (void)renderer.Stop(&node, object, ActionFade(record), record.playingID);
    });
}

void PauseMusic(CAuAudioNode& node, const AuActionRecord& record) {
    RouteAction(record, [&](CAuMusicRenderer& renderer, CAuRegisteredObj* object) {
        (void)renderer.Pause(&node, object, ActionFade(record));
    });
}

void ResumeMusic(CAuAudioNode& node, const AuActionRecord& record) {
    RouteAction(record, [&](CAuMusicRenderer& renderer, CAuRegisteredObj* object) {
        (void)renderer.Resume(&node, object, ActionFade(record), record.flag);
    });
}

void SeekMusic(CAuAudioNode& node, const AuActionRecord& record) {
    RouteAction(record, [&](CAuMusicRenderer& renderer, CAuRegisteredObj* object) {
        if (record.seekRelative) {
            renderer.SeekByPercent(&node, object, record.seekValue, record.snapToMarker);
        } else {
            renderer.SeekByTime(&node, object, static_cast<int32_t>(record.seekValue),
                                record.snapToMarker);
        }
    });
}

const AuMusicActionHooks kMusicActionHooks{StopMusic, PauseMusic, ResumeMusic, SeekMusic};

}  // namespace

namespace AU::MusicEngine {

void GetDefaultInitSettings(AuMusicSettings& settings) {
    settings.lookAheadRatio = 1.0f;
}

AURESULT Init(AuMusicSettings* settings) {
    const float ratio = settings != nullptr ? settings->lookAheadRatio : 1.0f;
    if (CAuMusicRenderer* existing = CAuMusicRenderer::Get(); existing != nullptr) {
        // A second start keeps the renderer and takes the new ratio; the
        // step is not registered again, which would run the music twice a
        // frame.
        existing->SetLookAheadRatio(ratio);
        AuSetMusicLookAheadRatio(ratio);
        return AU_Success;
    }
    if (CAuMusicRenderer::Create(ratio) != AU_Success) return AU_Fail;
    AuSetMusicLookAheadRatio(ratio);
    // A failed registration leaves music without its frame step; the
    // engine still starts, as the game cannot do without sound.
    // Registered under the global lock: the audio thread may be running its
    // frame callbacks already.
    (void)AU::SoundEngine::RegisterGlobalCallback(MusicFrameStep);
    AU::SoundEngine::SetStateChangeHook(MusicStateChangeHook);
    AU::SoundEngine::SetBankItemHook(AuReadMusicBankItem);
    AuSetMusicActionHooks(&kMusicActionHooks);
    return AU_Success;
}

void Term() {
    CAuMusicRenderer::Destroy();
}

AURESULT GetPlayingSegmentInfo(AuPlayingID playingId, AuSegmentInfo& info, bool extrapolate) {
    CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
    if (renderer == nullptr) return AU_Fail;
    return renderer->GetPlayingSegmentInfo(playingId, info, extrapolate);
}

}  // namespace AU::MusicEngine
