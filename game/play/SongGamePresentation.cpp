// The song game's HUD show and hide helpers' neighbours: the venue's
// reaction and effects, the camera target, the crowd state, beat markers and
// marker gems, rich presence, the player's name and guitar class, the vocals
// hand-off of the chosen arrangement and the song popup marker.
//
// [SECTION] presentation and venue
// [SECTION] scripts and the database
// [SECTION] markers and objects
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/play/ArrangementProgress.h"
#include "game/play/RefObject.h"
#include "game/play/SongData.h"
#include "game/play/SongGame.h"
#include "game/play/TunerString.h"

namespace {

// Game entity: the two entities the post effects follow, the entity that
// shows the player's name and where the guitar class is published.
constexpr uint32_t kGameReactionFirst = 0x6FEB845B;
constexpr uint32_t kGameReactionSecond = 0x556D1C73;
constexpr uint32_t kGamePlayerNameEntity = 0xA12CA83C;
constexpr uint32_t kGameGuitarClassName = 0x471B80E2;
constexpr uint32_t kGameGuitarKind = 0xAD0E1A8A;

// Beat-marker models by instrument and hand.
constexpr uint32_t kBassMarkerRight = 0xC5DB36E4;
constexpr uint32_t kBassMarkerLeft = 0xC5DB34B2;
constexpr uint32_t kGuitarMarkerRight = 0xB21D5177;
constexpr uint32_t kGuitarMarkerLeft = 0xB21D0485;
// The model of a marker gem.
constexpr uint32_t kMarkerGemModel = 0xFAFBBCBF;

}  // namespace

//===--- [SECTION] presentation and venue -------------------------------===//

void TQGame_PlaySong::UpdatePresentation() {
    Camera().Reset();
}

void TQGame_PlaySong::UpdateVenueReaction() {
    if (m_venueBound) return;
    m_venueBound = true;
    tun::EntityID first = tun::kInvalidEntityID;
    tun::EntityID second = tun::kInvalidEntityID;
    if (Scripts().ReadEntityRef(TQScriptEntity::kGame, kGameReactionFirst, first) &&
        Scripts().ReadEntityRef(TQScriptEntity::kGame, kGameReactionSecond, second) &&
        first != tun::kInvalidEntityID && second != tun::kInvalidEntityID) {
        Venue().BindReactionEntities(first, second);
    }
    Venue().SetClipFadeActive(true);
    Venue().RestoreRenderValues();
}

void TQGame_PlaySong::UpdateVenueEffects() {
    // Only what the reaction set up is reset.
    if (!m_venueBound) return;
    m_venueBound = false;
    Venue().ResetCrowdLights();
    Venue().ResetPostEffects();
    Venue().ResetClipFade();
    Venue().RestoreRenderValues();
}

void TQGame_PlaySong::UpdateCameraTarget() {
    Camera().UpdateTarget();
}

void TQGame_PlaySong::RestartClipFade() {
    Venue().RestartClipFade();
}

void TQGame_PlaySong::UpdateLinkedObject() { SetCrowdStateAtOnce(m_arrangement.crowdState); }

void TQGame_PlaySong::SetCrowdStateAtOnce(int32_t state) {
    if (!Venue().IsCrowdActive()) return;
    Venue().SetCrowdState(state, 0.0f);
    m_crowdState = state;
}

//===--- [SECTION] scripts and the database -----------------------------===//

void TQGame_PlaySong::UpdateRichPresence() {
    double context = -1.0;
    tov::utf8string name;
    if (!Scripts().ReadArrangementNumber(m_arrangementId, "RichPresenceContextID", context) ||
        !(context >= 0.0) || !Scripts().ReadArrangementText(m_arrangementId, "UIName", name)) {
        return;
    }
    Scripts().SetRichPresenceText(name.c_str());
}

void TQGame_PlaySong::SetPlayerName() {
    tun::EntityID entity = tun::kInvalidEntityID;
    if (!Scripts().ReadEntityRef(TQScriptEntity::kGame, kGamePlayerNameEntity, entity) ||
        entity == tun::kInvalidEntityID) {
        return;
    }
    const tov::utf8string name = Scripts().GetPlayerName(GetPlayerIndex());
    Scripts().SendEntityEvent(entity, "SetPlayerName", name.c_str());
}

void TQGame_PlaySong::PublishGuitarClass() {
    const TQInstrumentRecord instrument = Highway().GetInstrument();
    const bool bassClass = instrument.guitarClass == 2;
    Scripts().WriteText(TQScriptEntity::kGame, kGameGuitarClassName,
                        bassClass ? "Bass" : "Standard");
    Scripts().WriteText(TQScriptEntity::kGame, kGameGuitarKind,
                        bassClass && !instrument.guitarSimulated ? "Bass" : "Standard");
    m_tunerStrings->ApplyInstrument(instrument);
}

void TQGame_PlaySong::HandVocalsAsset(const tov::ID128& arrangement) {
    // An arrangement without vocals hands an empty id, so none of the last
    // one's stay.
    tov::utf8string asset;
    Scripts().ReadArrangementText(arrangement, "VocalsAssetId", asset);
    Companions().SetVocalsAsset(asset.c_str());
}

//===--- [SECTION] markers and objects ----------------------------------===//

void TQGame_PlaySong::SpawnBeatMarkers(float from, float to) {
    if (m_chart == nullptr || m_progress == nullptr || std::isnan(from) || std::isnan(to)) return;
    const float lower = std::min(from, to);
    const float upper = std::max(from, to);
    const TQInstrumentRecord instrument = Highway().GetInstrument();
    const bool left = Highway().IsLeftHanded();
    const uint32_t model = instrument.guitarClass == 2
                               ? (left ? kBassMarkerLeft : kBassMarkerRight)
                               : (left ? kGuitarMarkerLeft : kGuitarMarkerRight);
    const auto& beats = m_chart->beats;
    auto first =
        std::lower_bound(beats.begin(), beats.end(), lower,
                         [](const TQChartBeat& beat, float time) { return beat.time < time; });
    for (auto beat = first; beat != beats.end() && beat->time < upper; ++beat) {
        const size_t index = static_cast<size_t>(beat - beats.begin());
        if (beat->measureStart == 0 || index >= m_progress->beatMarks.size() ||
            m_progress->beatMarks[index] != 0) {
            continue;
        }
        m_progress->beatMarks[index] = 1;
        Highway().SpawnBeatMarker(model, *beat);
    }
}

TQGem* TQGame_PlaySong::SpawnMarkerGem(int32_t value, const TQChartNote* record, float first,
                                       float second) {
    auto gem = std::make_unique<TQGem>();
    if (!Highway().AttachMarkerGem(*gem, kMarkerGemModel, value, record, first, second))
        return nullptr;
    return m_notes.Add(std::move(gem));
}

bool TQGame_PlaySong::ReleaseObject(TQRefObject* object) {
    if (object == nullptr) return true;
    // Deleting an object that others still count would leave them holding
    // freed memory: only an uncounted object is deleted here.
    if (object->GetRefCount() > 0)
        object->DecRefCount();
    else
        object->DeleteThis();
    return true;
}

void TQGame_PlaySong::CreateSongPopupMarker() {
    if (m_songPopup == nullptr && m_playerNumber == 1)
        m_songPopup = std::make_unique<TQSongPopupMarker>();
}
