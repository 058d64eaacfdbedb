// The presentation steps of the practice games (the riff games and the
// chord teacher): the chord teacher's intro, song intro and outro, made
// together for a game's three step slots, and the host through which a
// practice game runs them.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/play/GamePresentation.h"
#include "game/play/SongGamePorts.h"

class TQGame_PlaySong;

struct TQPracticeSteps {
    std::unique_ptr<TQGamePresentation> intro;      // state 5
    std::unique_ptr<TQGamePresentation> songIntro;  // state 8
    std::unique_ptr<TQGamePresentation> outro;      // state 10

    // The step of the slot; null when the slot is empty.
    TQGamePresentation* Get(TQPresentation which) const;
};

// Fresh steps, each named by its class, nothing held yet.
TQPracticeSteps TQMakePracticeSteps();

// One frame of the slot's step; true while it runs. A world without a game
// root has no scene to present in (a run without content's scenes): the
// steps, which would wait for its background for ever, pass at once.
bool TQStepPracticePresentation(const TQPracticeSteps& steps, TQPresentation which,
                                ITQPresentationHost& host);

// What a practice game's steps read: the flow's presentation ports and the
// game's chart and player. The ports and the game must outlive the host.
class TQPracticePresentationHost : public ITQPresentationHost {
public:
    TQPracticePresentationHost(TQGame_PlaySong& game, const TQFlowPorts& ports)
        : m_game(game), m_ports(ports) {}

    ITQPresentationWorld& World() override { return *m_ports.presentation; }
    ITQNotewayVisuals& Noteway() override { return *m_ports.noteway; }
    ITQCrowd& Crowd() override { return *m_ports.crowd; }
    ITQCareer& Career() override { return *m_ports.career; }
    bool HasChart() override;
    int32_t GetPlayerIndex() override;
    int32_t GetGuitarClass() override;
    void ClearNoteEntities() override;

private:
    TQGame_PlaySong& m_game;
    const TQFlowPorts& m_ports;  // every entry filled
};
