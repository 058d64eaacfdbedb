// The song game's camera director in a headless run.
#include "Application/Win32/run/HeadlessCameraRig.h"

#include "game/play/SongGame.h"
#include "game/presentation/highway/SongHighway.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

HeadlessCameraRig::HeadlessCameraRig(TQGame_PlaySong& game, TQCameraService* cameras)
    : m_game(game), m_world(cameras), m_view(game, &m_highway), m_director(&m_view, &m_world) {}

void HeadlessCameraRig::SetHighway(TQSongHighway* highway) {
    m_song = highway;
    TQGame_PlaySong* game = &m_game;
    m_highway.song = highway != nullptr
                         ? std::make_unique<TQSongHighwayView>(
                               *highway, [game] { return game->GetCurrentState() == kPlayStateSong; })
                         : nullptr;
}

bool HeadlessCameraRig::Map(const char* name, tun::EntityID cameraEntity) {
    tun::Entity* gameEntity = m_game.GetGameEntity();
    if (gameEntity == nullptr || cameraEntity == 0) return false;
    return gameEntity->SetPropertyValueByKey(cameraprops::kCameras, name, &cameraEntity, tun::kEntityRefDataType) == 0;
}

bool HeadlessCameraRig::Bind(tun::EntityID cameraEntity) {
    tun::Entity* gameEntity = m_game.GetGameEntity();
    if (gameEntity == nullptr) return false;
    // Asked once: a game with no camera to have plays without one rather
    // than asking (and saying so) every frame.
    m_tried = true;
    if (cameraEntity == 0) return false;
    gameEntity->SetPropertyValueByKey(cameraprops::kCameras, kCameraName, &cameraEntity,
                                      tun::kEntityRefDataType);
    // The slot is the camera's player number: a camera outside 1..3 is
    // never activated.
    if (!m_director.BindCamera(gameEntity, kCameraName, m_game.GetPlayerNumber())) return false;
    m_director.SwitchCamera(kCameraName);
    m_bound = true;
    // The bot frames the highway from its markers.
    if (m_song != nullptr) m_song->SetCamera(cameraEntity);
    return true;
}
