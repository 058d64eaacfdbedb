// The song game's venue port in the program: the clip-fade calls of the
// song game reach the session's clip-fade effect. The effect reads its
// slots from the venue's clip-fade settings entity, an entity of the flat
// model "TQClipFadeSettings" that the venue's block brings (the lowest id
// when a block brings more than one). No reference entity is given: the
// slots mirror about x = 0. The post-effect calls are TQSessionVenue's;
// the crowd calls stay the shared port's until its service exists.
//
// Main thread only.
#pragma once

#include "Application/Win32/run/SessionVenue.h"
#include "game/play/SongGamePorts.h"
#include "runtime/tun/Ids.h"

namespace tov {
class ServiceManager;
}

class HeadlessVenue : public TQSessionVenue {
public:
    static constexpr const char* kSettingsModel = "TQClipFadeSettings";

    // The services outlive the port; null finds no settings entity.
    explicit HeadlessVenue(tov::ServiceManager* services) : m_services(services) {}

    // Active: the effect reads the settings entity's slots (logged once a
    // song with the slots the highway's parts use); inactive: it lets the
    // entity go and its slots open.
    void SetClipFadeActive(bool active) override;
    // The slots are read afresh from the settings entity: what a script
    // changed there since shows; a slot property gone shows the open window.
    void RestartClipFade() override;
    // The song is over: the effect lets the settings entity go, its slots
    // open again.
    void StopClipFade() override;
    // The song is unloaded: every node, timer and group fade is dropped.
    void ResetClipFade() override;

    // Every background camera of the venue is sent `Start` then
    // `StartAmbient` (its behaviours take turns filming the backdrop), and
    // `StopAmbient` then `Stop` at the end; logged with the count reached.
    void StartBackgroundCamera() override;
    void SendBackgroundCameraEvent(const char* event) override;
    void StopBackgroundCamera() override;

    // The settings entity as the port finds it now; invalid when none.
    tun::EntityID FindSettingsEntity() const;

private:
    // Sends the two behaviours to every background camera; how many took them.
    // The number of cameras that took both; `behaviours` (when given) adds
    // up the behaviour entities registered with them.
    int SendToBackgroundCameras(uint32_t first, uint32_t second, size_t* behaviours = nullptr) const;

    tov::ServiceManager* m_services;
    bool m_logged = false;
};
