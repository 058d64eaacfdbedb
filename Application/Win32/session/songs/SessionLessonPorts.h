// The program's lesson port and riff career for the practice modes.
//
// The lesson port holds the chord teacher's hand entity (found through the
// entity manager, hidden while bound), shows it, and reads and writes its
// properties; the lesson records and the lesson ends it is told of are kept
// and logged. The hand's animations and its clip fade need the animation
// service's actor calls, which the session does not reach yet: they do
// nothing. (The string numbers play on the highway's fret-hand markers.)
//
// The riff career keeps what the riff games tell it (results and completed
// recommendations) and logs each; made over the career's play-next world it
// also hands those to the career (TQPlayNextRiffCareer: the item's section,
// its completion, the run's report), else it accepts no recommendation. The
// lesson port, given the world, reports a technique lesson or a chord
// teacher run to its item and finds a chord item's chord.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/career/playnext/TQPlayNextPracticeCareer.h"

#include "game/play/LessonPorts.h"
#include "game/play/RiffGame.h"
#include "runtime/tun/Entities/Entity.h"

namespace tun {
class EntityManager;
}

class TQSessionLessonPort : public ITQLessonPort {
public:
    // The entity manager must outlive the port; null finds no hand.
    explicit TQSessionLessonPort(tun::EntityManager* entities) : m_entities(entities) {}

    // The play-next world the lessons report to, and the song being
    // played; without a world the port reports nothing.
    void SetCareer(ITQPlayNextWorld* world, std::function<tov::ID128()> song) {
        m_career = world;
        m_song = std::move(song);
    }

    void RecordTechniqueLesson(tun::EntityID playNext) override;
    bool FindRecommendedChord(tun::EntityID recommendation, tov::utf8string& name,
                              int32_t& chordId) override;
    void ReportLessonEnd(tun::EntityID recommendation, bool success) override;

    bool BindHand(tun::EntityID hand) override;
    void ShowHand(bool shown) override;
    bool ReadHandBool(uint32_t property, bool& value) override;
    bool ReadHandVector(uint32_t property, float (&value)[3]) override;
    void WriteHandVector(uint32_t property, const float (&value)[3]) override;

    // What the port was told, in order.
    struct LessonEnd {
        tun::EntityID recommendation = 0;  // 0: no recommendation started the lesson
        bool success = false;
    };
    const std::vector<tun::EntityID>& GetTechniqueLessons() const { return m_techniqueLessons; }
    const std::vector<LessonEnd>& GetLessonEnds() const { return m_lessonEnds; }
    tun::Entity* GetHand() const { return m_hand.Get(); }

private:
    tun::EntityManager* m_entities;
    ITQPlayNextWorld* m_career = nullptr;
    std::function<tov::ID128()> m_song;
    tun::EntityPtr m_hand;  // held while bound
    std::vector<tun::EntityID> m_techniqueLessons;
    std::vector<LessonEnd> m_lessonEnds;
};

class TQSessionRiffCareer : public ITQRiffCareer {
public:
    TQSessionRiffCareer() = default;
    // Player 0's career for the riff game of the kind; the world outlives it.
    TQSessionRiffCareer(ITQPlayNextWorld& world, TQPlayNext::RiffKind kind,
                        std::function<tov::ID128()> song)
        : m_career(std::make_unique<TQPlayNextRiffCareer>(world, kind, 0, std::move(song))) {}

    bool FillRecommendedSection(tun::EntityID recommendation, const TQSongData& chart,
                                TQRiffSection& section, tov::utf8string& title) override;
    bool RecommendationExists(tun::EntityID recommendation) override;
    tun::Entity* FindPlayNextRecord(int32_t playerIndex, const tov::ID128& song,
                                    const char* key) override;
    void MarkRecommendationCompleted(tun::EntityID recommendation) override;
    void ReportResult(const TQRiffCareerResult& result) override;

    const std::vector<tun::EntityID>& GetCompletedRecommendations() const { return m_completed; }
    const std::vector<TQRiffCareerResult>& GetResults() const { return m_results; }

private:
    std::unique_ptr<TQPlayNextRiffCareer> m_career;
    std::vector<tun::EntityID> m_completed;
    std::vector<TQRiffCareerResult> m_results;
};
