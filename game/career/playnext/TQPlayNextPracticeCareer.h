// The practice modes' side of Play Next: the riff games' career (the
// section a recommendation names, its completion and the report of the
// run) and the report of a technique lesson or a chord teacher run, all
// addressed by the item's entity id the mode read when it started.
//
// The reports go to the player's profile items (ReportPlayedItem); the
// played song comes from the caller when the report is made. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>

#include "game/career/playnext/TQPlayNextPractice.h"
#include "game/play/RiffGame.h"

namespace TQPlayNext {

// The riff section a practice set-up describes, with its levels; false
// when it names no phrase iteration of the chart (a whole-song item plays
// the game's own range instead).
bool ToRiffSection(const TQSongData& chart, const TQRiffPractice& practice, TQRiffSection& section);

// The run of a practice mode reported to the item (nothing for id 0):
// `succeeded` is the mode's own success test (the leveller's level-up, the
// accelerator's full-speed completion, the free-speed mode's 100 %).
void ReportPracticeRun(ITQPlayNextWorld& world, PracticeMode mode, tun::EntityID item,
                       int32_t player, const tov::ID128& song, bool succeeded);

}  // namespace TQPlayNext

class TQPlayNextRiffCareer final : public ITQRiffCareer {
public:
    using SongOf = std::function<tov::ID128()>;
    // The world outlives the career; `song` names the song being played.
    TQPlayNextRiffCareer(ITQPlayNextWorld& world, TQPlayNext::RiffKind kind, int32_t player,
                         SongOf song)
        : m_world(world), m_kind(kind), m_player(player), m_song(std::move(song)) {}

    bool FillRecommendedSection(tun::EntityID recommendation, const TQSongData& chart,
                                TQRiffSection& section, tov::utf8string& title) override;
    bool RecommendationExists(tun::EntityID recommendation) override;
    void MarkRecommendationCompleted(tun::EntityID recommendation) override;
    void ReportResult(const TQRiffCareerResult& result) override;
    tun::Entity* FindPlayNextRecord(int32_t playerIndex, const tov::ID128& song,
                                    const char* key) override;

    tun::EntityID GetRecommendation() const { return m_recommendation; }

private:
    ITQPlayNextWorld& m_world;
    TQPlayNext::RiffKind m_kind;
    int32_t m_player;
    SongOf m_song;
    tun::EntityID m_recommendation = 0;
};
