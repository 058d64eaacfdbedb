#include "game/play/PracticeSteps.h"

TQPracticeSteps TQMakePracticeSteps() {
    TQPracticeSteps steps;
    steps.intro = std::make_unique<TQGamePresentationChordTeacherIntro>();
    steps.songIntro = std::make_unique<TQGamePresentationChordTeacherSongIntro>();
    steps.outro = std::make_unique<TQGamePresentationChordTeacherOutro>();
    return steps;
}
