// The presentation of the practice games.
#include "game/play/PracticeSteps.h"

#include "game/play/SongGame.h"

// Holds the practice games' three presentation steps and runs one of them a frame at a time. The
// slot asked for picks the step, and the step reaches its scene, chart and player through the
// host, which forwards to the game and the ports. Each set owns its own steps, so two games never
// share one.
TQGamePresentation* TQPracticeSteps::Get(TQPresentation which) const {
    switch (which) {
        case TQPresentation::kIntro:
            return intro.get();
        case TQPresentation::kSongIntro:
            return songIntro.get();
        case TQPresentation::kOutro:
            return outro.get();
    }
    return nullptr;
}

TQPracticeSteps TQMakePracticeSteps() {
    TQPracticeSteps steps;
    steps.intro = std::make_unique<TQGamePresentationChordTeacherIntro>();
    steps.songIntro = std::make_unique<TQGamePresentationChordTeacherSongIntro>();
    steps.outro = std::make_unique<TQGamePresentationChordTeacherOutro>();
    return steps;
}

bool TQStepPracticePresentation(const TQPracticeSteps& steps, TQPresentation which,
                                ITQPresentationHost& host) {
    TQGamePresentation* step = steps.Get(which);
    // An empty slot answers false just as a step that no longer runs does, so a caller can't tell
    // them apart.
    if (step == nullptr || !host.World().HasGameRoot()) return false;
    return step->Execute(host);
}

bool TQPracticePresentationHost::HasChart() { return m_game.GetChart() != nullptr; }

int32_t TQPracticePresentationHost::GetPlayerIndex() { return m_game.GetPlayerIndex(); }

int32_t TQPracticePresentationHost::GetGuitarClass() {
    return m_ports.results->GetGuitarClass(m_game.GetPlayerIndex());
}

void TQPracticePresentationHost::ClearNoteEntities() { m_game.ClearNoteLists(); }
