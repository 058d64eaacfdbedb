// The riff games' actions: after a song the phrase-statistics report hands
// them every phrase of the chart. When the game says so they keep the best
// level each phrase reached (never lowering a stored one), and when the
// exercise was completed they mark the play-next records of the practised
// section done.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/play/GameActionControl.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

// The player's play-next records; none without a career.
class ITQPlayNextRecords {
public:
    virtual ~ITQPlayNextRecords() = default;
    virtual tun::Entity* FindPlayNextRecord(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                            const char* /*key*/) {
        return nullptr;
    }
};

namespace riffactionprops {
constexpr uint32_t kPhraseLevel = 0xC5B3F313;    // UInt32, phrase entity
constexpr uint32_t kPhraseHighest = 0x4AD4044C;  // UInt32, phrase entity
constexpr uint32_t kPhraseMaximum = 0x8AF9BB88;  // UInt32, phrase entity
}  // namespace riffactionprops

class TQRiffAction : public TQGameAction {
public:
    // The exercises whose play-next records End marks, in order.
    enum class Exercise : uint8_t { kFreeSpeed, kAccelerator, kLeveller };

    ~TQRiffAction() override;
    void SetGameEntity(tun::Entity*) override {}
    void SetSongData(const TQSongData* chart, TQArrangementProgress* levels) override;
    void SetProfileEntity(tun::Entity* profile) override;
    void SetArrangementRecord(tun::Entity* record) override;
    void SetSongId(const tov::ID128& song) override { m_song = song; }
    void Begin() override {}
    void End() override;
    void OnPhrase(int32_t index, const TQChartPhrase& phrase, TQPhraseState& levels,
                  tun::Entity* phraseEntity) override;

    // The practised song section (name, number); none leaves End nothing to mark.
    void SetPractisedSection(const char* name, int32_t number);
    void SetPlayNextRecords(ITQPlayNextRecords* records) { m_playNext = records; }
    // "RiffLeveller_Section(<song>,<section>:<number>)" and its kin.
    static tov::utf8string PlayNextKey(Exercise exercise, const tov::ID128& song,
                                       const char* section, int32_t number);

    int32_t playerIndex = 0;
    bool completed = false;   // the owning game completed its exercise
    bool keepLevels = false;  // the phrase levels of this session are stored

protected:
    TQRiffAction(std::initializer_list<Exercise> exercises, bool writesMaximum);

private:
    Exercise m_exercises[3] = {};
    uint32_t m_exerciseCount = 0;
    bool m_writesMaximum = false;
    const TQSongData* m_chart = nullptr;
    TQArrangementProgress* m_levels = nullptr;
    tun::Entity* m_record = nullptr;   // counted
    tun::Entity* m_profile = nullptr;  // counted
    tov::ID128 m_song;
    tov::utf8string m_sectionName;
    int32_t m_sectionNumber = -1;
    ITQPlayNextRecords* m_playNext = nullptr;
};

class TQRiffLevellerAction : public TQRiffAction {
public:
    TQRiffLevellerAction()
        : TQRiffAction({Exercise::kFreeSpeed, Exercise::kAccelerator, Exercise::kLeveller}, false) {
    }
};

class TQRiffFreeSpeedAction : public TQRiffAction {
public:
    TQRiffFreeSpeedAction() : TQRiffAction({Exercise::kFreeSpeed, Exercise::kAccelerator}, true) {}
};

class TQRiffAcceleratorAction : public TQRiffAction {
public:
    TQRiffAcceleratorAction()
        : TQRiffAction({Exercise::kFreeSpeed, Exercise::kAccelerator}, true) {}
};
