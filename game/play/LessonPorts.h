// What the lesson modes (the technique lessons and the chord teacher) reach
// beyond the flow's ports: the career's lesson records, the render frame's
// camera background and steps, the session entity's events and the hand
// model the chord teacher shows. Every operation does nothing, or answers
// "none", by default; the program installs its own.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Strings/utf8string.h"

class ITQLessonPort {
public:
    virtual ~ITQLessonPort() = default;

    // ---- Career
    // The technique lesson of the play-next entry was played.
    virtual void RecordTechniqueLesson(tun::EntityID /*playNext*/) {}
    // The chord a recommendation that accepts the chord teacher names;
    // false when it does not.
    virtual bool FindRecommendedChord(tun::EntityID /*recommendation*/, tov::utf8string& /*name*/,
                                      int32_t& /*chordId*/) {
        return false;
    }
    // The lesson of the recommendation ended: its completed mark and the
    // career report.
    virtual void ReportLessonEnd(tun::EntityID /*recommendation*/, bool /*success*/) {}

    // ---- The render frame and the session
    // The camera background entity at the position, turned by the Euler
    // angles X, Y, Z (radians), then its immediate behaviour; nothing
    // without one.
    virtual void PlaceCameraBackground(const float (&/*position*/)[3],
                                       const float (&/*eulerRadians*/)[3], uint32_t /*behavior*/) {}
    virtual void EnableRenderStep(const char* /*name*/, bool /*enabled*/) {}
    // An immediate behaviour of the game root entity, when there is one.
    virtual void RunGameRootBehavior(uint32_t /*behavior*/) {}
    // An event on the session entity (its own model) with one text argument.
    virtual void RaiseSessionEvent(const char* /*name*/, const char* /*text*/) {}

    // ---- The hand model
    // The hand entity of the id is held (and hidden); false when there is
    // no such entity. Id 0 lets go of it.
    virtual bool BindHand(tun::EntityID /*hand*/) { return false; }
    virtual void ShowHand(bool /*shown*/) {}
    virtual bool ReadHandBool(uint32_t /*property*/, bool& /*value*/) { return false; }
    virtual bool ReadHandVector(uint32_t /*property*/, float (&/*value*/)[3]) { return false; }
    virtual void WriteHandVector(uint32_t /*property*/, const float (&/*value*/)[3]) {}
    // -2: the entity has no animation of the name.
    virtual int32_t FindHandAnimation(const char* /*name*/) { return -2; }
    virtual void PlayHandAnimation(int32_t /*animation*/, float /*weight*/) {}
    virtual void StopHandAnimation(int32_t /*animation*/) {}
    // The clip-fade value of every geometry under the hand, or a fade to it.
    virtual void SetHandClipFade(float /*value*/) {}
    virtual void StartHandClipFade(float /*value*/) {}
};
