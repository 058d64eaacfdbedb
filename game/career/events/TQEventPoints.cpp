/*
 * Works out the points a song must reach from its attributes and the player's own phrase levels,
 * and derives an event's thresholds from the points stored on its set-list songs. The thresholds
 * and the later lookups read the stored CQPRequired values and do not compute them again. A second
 * group of functions lowers a stored value: it weighs recent scores against the current points and
 * counts plays from a baseline kept on the event's song entry. That baseline is shared state, set
 * by the first count and moved forward by each lowering.
 */
#include "game/career/events/TQEventPoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"

namespace TQEvents {

namespace {

// A finite number member; NaN, infinities and other kinds read as absent.
bool ReadFinite(const JSONObject& object, const char* name, double& out) {
    // On failure out keeps its value, so callers preload it with the default they want and may
    // ignore the result.
    const JSONValuePtr value = object.GetMember(JSONKey::Intern(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

uint32_t SaturatedUInt32(double value) {
    // Written as a negated comparison so that NaN also gives 0. Both bounds are tested before the
    // cast because converting a double outside the range of the integer type is undefined.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

int64_t Truncated(double value) {
    // The limits lie just inside the 64-bit range (about 9.22e18), which keeps the cast defined.
    // NaN would pass both tests, so callers hand in finite values only.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

tun::Entity* Referenced(ITQPlayNextWorld& world, tun::Entity& owner, uint32_t property,
                        const tov::utf8string& key) {
    // A nonzero status from the read means there is no usable reference, and the lookup is then
    // skipped.
    tun::EntityID id = 0;
    if (owner.GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0)
        return nullptr;
    return TQPlayNext::LookupEntity(world, id);
}

// The start-level table adds these to the start level c (0 to 5).
constexpr int32_t kStartLevelAdds[6] = {1, 1, 2, 3, 4, 4};

}  // namespace

bool ComputeCQPFromAttributes(ITQPlayNextWorld& world, uint32_t& cqp, int32_t player,
                              const tov::ID128& song, const JSONObject& attributes) {
    const JSONValuePtr iterationsValue = attributes.GetMember(JSONKey::Intern("PhraseIterations"));
    const JSONArray* iterations = iterationsValue != nullptr ? iterationsValue->AsArray() : nullptr;
    // "Phrases" only has to be present; its content is never read here.
    if (attributes.GetMember(JSONKey::Intern("Phrases")) == nullptr || iterations == nullptr)
        return false;
    uint32_t sum = 0;
    // These two settle the level taken in each phrase iteration: the larger of the player's phrase
    // level and floorLevel, plus one while bump holds. Without an arrangement name the floor stays
    // 0 and the player's level is raised by one.
    int64_t floorLevel = 0;
    bool bump = true;
    tov::utf8string arrangement;
    if (attributes.GetStringMember(JSONKey::Intern("ArrangementName"), arrangement)) {
        int32_t start = 0;
        if (world.CountArrangementZeroLevels(player, arrangement.c_str(), start)) {
            // A negative count would index before the start of the table.
            start = std::max(start, 0);
            if (start >= 6) {
                // From 6 on the table no longer applies and bump stays on: a start of 7 gives a
                // floor of 11, so the level is at least 12 before the cap.
                floorLevel = int64_t(start) + 4;
            } else {
                // The table already contains the raise, so bump goes off: a start of 2 gives 2 + 2
                // = 4, a start of 5 gives 5 + 4 = 9.
                floorLevel = start + kStartLevelAdds[start];
                bump = false;
            }
        } else {
            // With no start level known, the player's phrase level is used as it is, without floor
            // or raise.
            bump = false;
        }
    }
    const JSONKeyPtr scoresKey = JSONKey::Intern("MaxScorePerDifficulty");
    const JSONKeyPtr nameKey = JSONKey::Intern("Name");
    for (uint32_t i = 0; i < iterations->GetCount(); ++i) {
        const JSONValuePtr element = iterations->GetAt(i);
        const JSONObject* iteration = element != nullptr ? element->AsObject() : nullptr;
        double phraseIndex = 0.0;
        // The index is only validated; neither the level nor the score depends on it.
        if (iteration == nullptr || !ReadFinite(*iteration, "PhraseIndex", phraseIndex) ||
            Truncated(phraseIndex) < 0)
            return false;
        // A missing maximum reads as 0 and holds the iteration at level 0.
        double maxValue = 0.0;
        ReadFinite(*iteration, "MaxDifficulty", maxValue);
        const int64_t maximum = Truncated(maxValue);
        if (maximum < 0) return false;
        tov::utf8string name;
        iteration->GetStringMember(nameKey, name);
        const int64_t phraseLevel = world.GetPlayerPhraseLevel(player, song, name.c_str());
        // With a floor of 4, no bump and a maximum of 10, a phrase level of 3 gives 4 and one of
        // 12 gives 10.
        const int64_t level = std::min(std::max(phraseLevel, floorLevel) + (bump ? 1 : 0), maximum);
        const JSONValuePtr scoresValue = iteration->GetMember(scoresKey);
        const JSONArray* scores = scoresValue != nullptr ? scoresValue->AsArray() : nullptr;
        // The maximum comes from the attributes and may exceed the score array, so the level is
        // checked against the array too. One missing score fails the whole song.
        if (scores == nullptr || level < 0 || level >= int64_t(scores->GetCount())) return false;
        const JSONValuePtr scoreValue = scores->GetAt(uint32_t(level));
        const JSONNumber* score = scoreValue != nullptr ? scoreValue->AsNumber() : nullptr;
        if (score == nullptr || !std::isfinite(score->GetValue())) return false;
        // Fractions are cut and negative scores count as 0.
        sum += SaturatedUInt32(std::trunc(score->GetValue()));
    }
    // Steps in single precision, as the points always were.
    double songDifficulty = 0.0;
    ReadFinite(attributes, "SongDifficulty", songDifficulty);
    float average = 0.0f;
    if (!world.GetPlayerAveragePhraseLevel(player, song, average) || !std::isfinite(average))
        average = 0.0f;
    // The higher of the song's rating and the player's average level counts, so an unreadable
    // average leaves the song's rating to decide.
    const float difficulty = std::max(static_cast<float>(songDifficulty), average);
    double relative = 0.0;
    const bool hasRelative = ReadFinite(attributes, "RelativeDifficulty", relative);
    // The addition to the sum shrinks as the ratings grow. With a relative difficulty of 4 and a
    // difficulty of 6, k is about 3, and a sum of 50000 gains about 16667. Without a relative
    // difficulty, or with k not above 0, nothing is added, which also avoids the division by zero.
    const float k =
        hasRelative ? (static_cast<float>(relative) + difficulty) * 0.30000001192092896f : 0.0f;
    const float s = static_cast<float>(sum);
    const float q = k > 0.0f ? s / k : 0.0f;
    const float hundreds = std::floor((s + q) / 100.0f);
    // One hundred is always added after the floor, so 66667 becomes 66700 and an exact 66600
    // becomes 66700 as well. The upper test keeps the cast and the multiplication within 32 bits.
    uint32_t points = hundreds >= 42949671.0f ? UINT32_MAX / 100u * 100u
                                              : (static_cast<uint32_t>(hundreds) + 1u) * 100u;
    double target = 100000.0;
    ReadFinite(attributes, "TargetScore", target);
    uint32_t targetScore = SaturatedUInt32(target);
    if (targetScore <= 1000u) targetScore = 1000u;
    // Points stay at least 10000 below the target score: the default target of 100000 caps them at
    // 90000. The condition keeps the subtraction from wrapping; smaller targets set no cap.
    if (targetScore >= 10000u) points = std::min(points, targetScore - 10000u);
    cqp = points;
    return true;
}

bool ComputeSongCQP(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                    uint32_t& cqp) {
    tov::ID128 song;
    if (assetIdText == nullptr || !song.FromGUIDString(assetIdText)) return false;
    const JSONObjectPtr attributes = world.GetSongAttributes(song);
    return attributes != nullptr && ComputeCQPFromAttributes(world, cqp, player, song, *attributes);
}

bool SumSetListCQP(ITQPlayNextWorld& world, tun::Entity* event, uint32_t& sum) {
    // Cleared before the null test, so a null event yields false with a sum of 0. An empty key
    // list succeeds with 0.
    sum = 0;
    tun::PropertyKeyList keys;
    if (event == nullptr) return false;
    event->GetPropertyKeys(eventids::kSongs, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* song = Referenced(world, *event, eventids::kSongs, key);
        uint32_t cqp = 0;
        if (song == nullptr || !TQPlayNext::ReadUInt32(*song, playnextids::kCQPRequired, cqp))
            return false;
        sum += cqp;
    }
    return true;
}

void UpdateMinimumPoints(ITQPlayNextWorld& world, tun::Entity* event) {
    if (event == nullptr) return;
    uint32_t sum = 0;
    // A set list that cannot be read in full stores 0 here, not its partial sum.
    if (!SumSetListCQP(world, event, sum)) sum = 0;
    event->SetPropertyValue(eventids::kMinimumPoints, &sum, tun::UInt32Type::kDataType);
    event->ResetProperty(eventids::kMinimumPointsOverride);
}

void UpdateMinimumPointsReduced(ITQPlayNextWorld& world, tun::Entity* event) {
    if (event == nullptr) return;
    uint32_t sum = 0;
    SumSetListCQP(world, event, sum);
    // The factor lies slightly below 0.85, so a sum of 100000 gives 84999. Being below 1, it keeps
    // the result within 32 bits.
    const uint32_t reduced = static_cast<uint32_t>(double(sum) * 0.8499999642372131);
    event->SetPropertyValue(eventids::kMinimumPointsReduced, &reduced, tun::UInt32Type::kDataType);
}

void UpdateEncorePointsRequired(ITQPlayNextWorld& world, tun::Entity* event,
                                const JSONObject* encoreAttributes) {
    bool hasEncore = false;
    uint32_t sum = 0;
    // Leaving here writes nothing, so the event keeps its earlier threshold.
    if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kHasEncore, hasEncore) ||
        !hasEncore || !SumSetListCQP(world, event, sum))
        return;
    uint32_t count = 0;
    event->GetPropertyCount(eventids::kSongs, count);
    double target = 100000.0;
    if (encoreAttributes != nullptr) ReadFinite(*encoreAttributes, "TargetScore", target);
    const uint32_t product = count * SaturatedUInt32(target);
    const float raised = std::floor(static_cast<float>(sum) * 1.1999999284744263f);
    const float share = static_cast<float>(product) * 0.8500000238418579f;
    // With a sum of 200000 and a target of 100000, three songs give 239999 against 255000 and the
    // raised sum wins; two songs give a share of 170000, which wins instead.
    const uint32_t required = SaturatedUInt32(std::min(raised, share));
    event->SetPropertyValue(eventids::kEncorePointsRequired, &required, tun::UInt32Type::kDataType);
}

bool GetEventSongCQP(ITQPlayNextWorld& world, uint32_t eventId, int32_t player,
                     const char* assetIdText, uint32_t& cqp) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    tun::Entity* song =
        event != nullptr ? FindEventSong(world, assetIdText, event, kSetList) : nullptr;
    return song != nullptr && TQPlayNext::ReadUInt32(*song, playnextids::kCQPRequired, cqp);
}

bool GetAnyEventSongCQP(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                        uint32_t& cqp) {
    tun::Entity* save = GetEventsSave(world, player);
    tun::PropertyKeyList keys;
    if (save == nullptr || save->GetPropertyKeys(eventids::kEvents, keys) != 0) return false;
    for (const tov::utf8string& key : keys) {
        tun::Entity* event = Referenced(world, *save, eventids::kEvents, key);
        // Preset to true, and an unreadable flag skips the event too, so only events explicitly
        // marked as not closed are searched.
        bool closed = true;
        if (event == nullptr || !TQPlayNext::ReadBool(*event, eventids::kIsClosed, closed) ||
            closed)
            continue;
        // The first match decides: if its points cannot be read the answer is false, and later
        // events are not tried.
        if (tun::Entity* song = FindEventSong(world, assetIdText, event, kSetList))
            return TQPlayNext::ReadUInt32(*song, playnextids::kCQPRequired, cqp);
    }
    return false;
}

bool ProposeLoweredCQP(uint64_t bestRecentScore, uint32_t current, uint32_t& proposal) {
    // The proposal is held in 32 bits, as the points are; a score beyond
    // them saturates rather than wrapping to a small proposal.
    proposal = bestRecentScore >= uint64_t(UINT32_MAX) - 100u
                   ? UINT32_MAX
                   : static_cast<uint32_t>(bestRecentScore + 100u);
    if (proposal < 1000u) proposal = 1000u;
    // The first test also keeps current - 100 from wrapping. With current points of 5000, a best
    // score of 4200 proposes 4300 and passes, while 4800 proposes 4900 and fails because the drop
    // must exceed 100. The proposal is written in either case.
    return current > 1000u && proposal < current - 100u;
}

bool GetBestRecentScore(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player,
                        uint64_t& score) {
    std::vector<uint64_t> scores;
    if (!world.GetRecentSongScores(player, song, scores) || scores.empty()) return false;
    // Only the first three entries are compared, or fewer when the list is shorter.
    const size_t count = std::min<size_t>(scores.size(), 3);
    score = *std::max_element(scores.begin(), scores.begin() + std::ptrdiff_t(count));
    return true;
}

namespace {

// Filled by FindSetListSong. The points mean something only when that call returned true; the
// event pointer may be set even when it failed.
struct SetListSong {
    tun::Entity* event = nullptr;
    tun::Entity* song = nullptr;
    uint32_t cqp = 0;
};

// The open event's set-list song with a readable CQP.
bool FindSetListSong(ITQPlayNextWorld& world, uint32_t eventId, int32_t player,
                     const char* assetIdText, SetListSong& out) {
    out.event = FindOpenEvent(world, player, eventId);
    out.song = out.event != nullptr ? FindEventSong(world, assetIdText, out.event, kSetList)
                                    : nullptr;
    return out.song != nullptr &&
           TQPlayNext::ReadUInt32(*out.song, playnextids::kCQPRequired, out.cqp);
}

tun::Entity* UnqualifiedItem(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                             const char* assetIdText) {
    // The item is found through its command text, built from the song and the event id; null text
    // is formatted as empty.
    const tov::utf8string command = TQPlayNext::FormatEventUnqualifiedSongCommand(
        assetIdText != nullptr ? assetIdText : "", static_cast<int32_t>(eventId));
    return TQPlayNext::FindItemForPlayer(world, command.c_str(), player);
}

}  // namespace

bool GetPlaysSinceBaseline(ITQPlayNextWorld& world, uint32_t eventId, int32_t player,
                           const char* assetIdText, const tov::ID128& song, uint32_t& count) {
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    tun::Entity* entry =
        event != nullptr ? FindEventSong(world, assetIdText, event, kSetList) : nullptr;
    if (entry == nullptr) return false;
    uint32_t played = 0;
    world.GetSongPlayedCount(player, song, played);
    bool hasBaseline = false;
    uint32_t baseline = 0;
    // The flag and the stored count are both needed. If either cannot be read, the baseline is
    // taken afresh below.
    if (TQPlayNext::ReadBool(*entry, eventids::kHasDecreaseBaseline, hasBaseline) && hasBaseline &&
        TQPlayNext::ReadUInt32(*entry, eventids::kDecreaseBaselinePlays, baseline)) {
        // A count below its baseline (a reset record) is no plays since.
        count = played > baseline ? played - baseline : 0;
        return true;
    }
    const bool set = true;
    entry->SetPropertyValue(eventids::kDecreaseBaselinePlays, &played, tun::UInt32Type::kDataType);
    entry->SetPropertyValue(eventids::kHasDecreaseBaseline, &set, tun::BooleanType::kDataType);
    return false;
}

bool IsDecreasingCQPAllowed(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                            uint32_t eventId) {
    SetListSong found;
    tov::ID128 song;
    bool master = false;
    // The event is looked up separately because the master mode test comes before the song search.
    // An unreadable flag counts as not master mode.
    tun::Entity* event = FindOpenEvent(world, player, eventId);
    if (assetIdText == nullptr || event == nullptr ||
        (TQPlayNext::ReadBool(*event, playnextids::kMasterMode, master) && master) ||
        UnqualifiedItem(world, player, eventId, assetIdText) == nullptr ||
        !FindSetListSong(world, eventId, player, assetIdText, found) ||
        !song.FromGUIDString(assetIdText))
        return false;
    uint64_t best = 0;
    // A player with no recent scores is treated as having scored 0, which makes the proposal 1000.
    if (!GetBestRecentScore(world, song, player, best)) best = 0;
    uint32_t proposal = 0;
    if (!ProposeLoweredCQP(best, found.cqp, proposal)) return false;
    uint32_t plays = 0;
    // Kept last because this call may write the baseline: plays start to count only once all the
    // other conditions have held. With a baseline of 12, the answer turns true at a play count of
    // 15.
    return GetPlaysSinceBaseline(world, eventId, player, assetIdText, song, plays) && plays >= 3;
}

void DecreaseCQP(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                 const char* assetIdText) {
    SetListSong found;
    tov::ID128 song;
    // Master mode, the unqualified item and the three plays are not tested here; a caller that
    // needs them must ask IsDecreasingCQPAllowed first.
    if (assetIdText == nullptr || !FindSetListSong(world, eventId, player, assetIdText, found) ||
        !song.FromGUIDString(assetIdText))
        return;
    uint64_t best = 0;
    if (!GetBestRecentScore(world, song, player, best)) best = 0;
    uint32_t proposal = 0;
    if (!ProposeLoweredCQP(best, found.cqp, proposal)) return;
    found.song->SetPropertyValue(playnextids::kCQPRequired, &proposal, tun::UInt32Type::kDataType);
    // The item carries its own copy of the points, so both are written with the same value. A
    // missing item does not stop the lowering.
    if (tun::Entity* item = UnqualifiedItem(world, player, eventId, assetIdText))
        item->SetPropertyValue(playnextids::kCQPRequired, &proposal, tun::UInt32Type::kDataType);
    uint32_t played = 0;
    world.GetSongPlayedCount(player, song, played);
    // Moving the baseline to the current count means three more plays are needed before another
    // lowering is allowed. The flag is not touched; while it is unset, the next count takes its
    // own baseline.
    found.song->SetPropertyValue(eventids::kDecreaseBaselinePlays, &played,
                                 tun::UInt32Type::kDataType);
}

}  // namespace TQEvents
