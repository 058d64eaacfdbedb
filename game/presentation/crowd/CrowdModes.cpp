// Crowd modes, clapping and the reactions to the song's events.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/presentation/crowd/CrowdSystem.h"

namespace {

// A reaction: the sound it posts and what the crowd does.
enum class Reaction { kNone, kCheerClap, kBookEndClap, kBookEndStop, kSlow, kMedium, kFast };

// One row stands for four event names, one a family letter: the row with suffix 0 covers E0, A0,
// D0 and G0, whose sounds end in 0, 1, 2 and 3.
struct FamilyRow {
    const char* suffix;  // after E, A, D or G
    const char* sound;   // the family's index 0..3 is appended
    Reaction reaction;
};

// Rows of the four families (E, A, D, G), in their order of matching; the
// single rows are matched where they stand between them.
struct SingleRow {
    const char* name;
    const char* sound;  // null: no sound
    Reaction reaction;
};

// Case counts: a lower-case e gives -1, so e0 is looked up among the single rows while E0 belongs
// to a family.
int32_t FamilyIndex(char letter) {
    switch (letter) {
        case 'E':
            return 0;
        case 'A':
            return 1;
        case 'D':
            return 2;
        case 'G':
            return 3;
        default:
            return -1;
    }
}

}  // namespace

// Gives each active member with a level a clip for the new mode as its pending clip, to be taken
// up without haste, and spreads the queued clips over the given time. A mode out of range or
// already in force changes nothing, not even the queue.
void TQCrowdSystem::SetCrowdMode(int32_t mode, float spread) {
    if (mode < kTempoIntro || mode > kTempoAny || mode == m_mode) return;
    if (!std::isfinite(spread) || spread < 0.0f) spread = 0.0f;
    FlushQueue();
    // Leaving the outro keeps the mode from before the clapping: slow, then clapping, then fast
    // leaves slow here.
    if (m_mode != kTempoOutro) m_previousMode = m_mode;
    m_mode = mode;
    for (TQCrowdMember& member : m_members) {
        if (!member.active || member.level == -1) continue;
        TQCrowdClip* clip = ChooseClip(member.animSet, AnimationName(member.level), mode);
        if (clip != nullptr && clip != member.currentClip) member.pendingClip = clip;
        member.switchImmediately = false;
    }
    // Highest mood first, the reverse of RequestClapping; a stable sort keeps clips of equal mood
    // in queue order.
    std::stable_sort(m_loadQueue.begin(), m_loadQueue.end(),
                     [](const TQCrowdClip* a, const TQCrowdClip* b) { return a->mood > b->mood; });
    const size_t queued = m_loadQueue.size();
    // A spread of 12 over 6 queued clips gives an interval of 2. An empty queue gets 0 rather than
    // a division by zero.
    m_spreadInterval = queued == 0 ? 0.0f : spread / static_cast<float>(queued);
    m_spreadRemaining = static_cast<int32_t>(queued);
}

// Switches to the outro like SetCrowdMode, but marks members to change at once and orders the
// queue from the lowest mood up. A value that is not finite refuses the whole request, where
// SetCrowdMode would take it as 0.
void TQCrowdSystem::RequestClapping(float duration, float spread, float restoreSpread) {
    if (!std::isfinite(duration) || !std::isfinite(spread) || !std::isfinite(restoreSpread)) return;
    // A request made during clapping is dropped, so the running timer is not restarted and
    // m_previousMode is not overwritten with the outro itself.
    if (m_mode == kTempoOutro) return;
    spread = std::max(spread, 0.0f);
    FlushQueue();
    m_previousMode = m_mode;
    m_mode = kTempoOutro;
    for (TQCrowdMember& member : m_members) {
        if (!member.active || member.level == -1) continue;
        TQCrowdClip* clip = ChooseClip(member.animSet, AnimationName(member.level), kTempoOutro);
        if (clip != nullptr && clip != member.currentClip) member.pendingClip = clip;
        member.switchImmediately = true;
    }
    std::stable_sort(m_loadQueue.begin(), m_loadQueue.end(),
                     [](const TQCrowdClip* a, const TQCrowdClip* b) { return a->mood < b->mood; });
    const size_t queued = m_loadQueue.size();
    m_spreadInterval = queued == 0 ? 0.0f : spread / static_cast<float>(queued);
    // Kept as given, even below zero: the book-end reaction passes -1, while both spreads are
    // raised to at least 0.
    m_clapTimer = duration;
    m_clapRestoreSpread = std::max(restoreSpread, 0.0f);
    m_spreadRemaining = static_cast<int32_t>(queued);
}

void TQCrowdSystem::PlaySongEventReaction(const char* name) {
    // Event names come from the song's file: a missing or overlong one
    // names nothing.
    if (name == nullptr) return;
    // Looking at 257 characters at most is enough to tell a name of 256, which is accepted, from a
    // longer one, without reading on through an unterminated string.
    const size_t length = strnlen(name, 257);
    if (length == 0 || length > 256) return;
    static const FamilyRow kFamily[] = {
        {"2", "Play_VR_Start_", Reaction::kNone},
        {"0", "Play_GenericCheer_", Reaction::kCheerClap},
        {"1", "Play_ShoutOut_", Reaction::kNone},
        {"4", "Play_Ambience_", Reaction::kNone},
        {"3", "Play_CrowdBookEnds_Start_", Reaction::kBookEndClap},
        {"5", "Play_Misc1_", Reaction::kNone},
        {"6", "Play_Misc2_", Reaction::kNone},
        {"7", "Play_Misc3_", Reaction::kNone},
        {"8", "Play_Misc4_", Reaction::kNone},
    };
    static const SingleRow kSingles[] = {
        {"E12", "Stop_VR", Reaction::kNone},
        {"E14", "Stop_Ambience_CT", Reaction::kNone},
        {"E13", "Play_CrowdBookEnds_Stop", Reaction::kBookEndStop},
        {"B1", "Play_InGame_Click", Reaction::kNone},
        {"B0", "Play_InGame_Click_Accent", Reaction::kNone},
        {"e0", nullptr, Reaction::kSlow},
        {"e1", nullptr, Reaction::kMedium},
        {"e2", nullptr, Reaction::kFast},
    };
    std::string sound;
    Reaction reaction = Reaction::kNone;
    bool matched = false;
    const int32_t family = FamilyIndex(name[0]);
    // The length test keeps E12, E13 and E14 away from the family row for 1. A0 matches here:
    // family 1, sound Play_GenericCheer_1, and a clap.
    if (family >= 0 && length == 2) {
        for (const FamilyRow& row : kFamily) {
            if (name[1] != row.suffix[0]) continue;
            sound = std::string(row.sound) + std::to_string(family);
            reaction = row.reaction;
            matched = true;
            break;
        }
    }
    if (!matched) {
        for (const SingleRow& row : kSingles) {
            if (std::strcmp(name, row.name) != 0) continue;
            // The tempo events carry a null sound, which must not be assigned to a string; the
            // empty string then posts nothing.
            if (row.sound != nullptr) sound = row.sound;
            reaction = row.reaction;
            matched = true;
            break;
        }
    }
    if (!matched) return;
    if (!sound.empty()) m_world->PostCrowdSound(sound.c_str());
    // Placed after the sound, so an event is still heard when there is no populated crowd to
    // react.
    if (!m_populated) return;
    switch (reaction) {
        case Reaction::kNone:
            break;
        case Reaction::kCheerClap:
            RequestClapping(5.0f, 0.0f, 5.0f);
            break;
        case Reaction::kBookEndClap:
            RequestClapping(-1.0f, 0.0f, 0.0f);
            break;
        case Reaction::kBookEndStop:
            // During clapping m_previousMode is the mode the crowd had before it, so this brings
            // that mode back, spread over 12.
            SetCrowdMode(m_previousMode, 12.0f);
            break;
        case Reaction::kSlow:
            SetCrowdMode(kTempoSlow, 4.0f);
            break;
        case Reaction::kMedium:
            SetCrowdMode(kTempoMedium, 4.0f);
            break;
        case Reaction::kFast:
            SetCrowdMode(kTempoFast, 4.0f);
            break;
    }
}
