// Stand-in of the stage cameras until the camera service is built.
#include "Application/Win32/standins/HeadlessCamera.h"

#include "game/play/SongGame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

HeadlessCameraRig::HeadlessCameraRig(TQGame_PlaySong& game)
    : m_game(game), m_world(m_camera), m_view(game, &m_neck), m_director(&m_view, &m_world) {}

bool HeadlessCameraRig::Bind(tun::EntityID cameraEntity) {
    tun::Entity* gameEntity = m_game.GetGameEntity();
    // Returning here leaves m_tried false, so the caller may try again; a failure further down
    // counts as tried.
    if (gameEntity == nullptr || cameraEntity == 0) return false;
    m_tried = true;
    // BindCamera gets only the entity and the name, so the mapping has to be written before it
    // runs.
    gameEntity->SetPropertyValueByKey(cameraprops::kCameras, kCameraName, &cameraEntity,
                                      tun::kEntityRefDataType);
    if (!m_director.BindCamera(gameEntity, kCameraName)) return false;
    m_director.SwitchCamera(kCameraName);
    m_bound = true;
    return true;
}
