// The presentation steps of the practice games (the riff games and the
// chord teacher): the chord teacher's intro, song intro and outro, made
// together for a game's three step slots.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/play/GamePresentation.h"

struct TQPracticeSteps {
    std::unique_ptr<TQGamePresentation> intro;      // state 5
    std::unique_ptr<TQGamePresentation> songIntro;  // state 8
    std::unique_ptr<TQGamePresentation> outro;      // state 10
};

// Fresh steps, each named by its class, nothing held yet.
TQPracticeSteps TQMakePracticeSteps();
