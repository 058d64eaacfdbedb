// The block slider's effect set: loading, playback and its HUD messages.
#include "game/minigames/slider/SuperSliderEffects.h"

#include <cstdio>

namespace {

// Gathers or spawns the effect entities once, then plays them by moving, showing and animating
// them, and drives the HUD's timed messages. Load must come first: it fills the slots and stores
// the HUD entity and the centre score's display time. Each play call adds a record to the timed
// list, and Update ages the records and hides an entity once its time has run out. Messages go to
// the HUD as they are posted, and three timers, advanced from Update, send the calls that clear
// them. Release empties the pools, the timed list and the message list.
constexpr uint32_t kColourEffectsProperty = 0x2A48CC6F;
constexpr uint32_t kReferenceAProperty = 0x0903B4DC;
constexpr uint32_t kBlockSpawnProperty = 0x3AFCC060;
constexpr uint32_t kBoardSpawnModel = 0x4B87F388;
constexpr uint32_t kFlareProperty = 0x40D9C93A;
// In the order of the `references` array, which Load fills index by index.
constexpr uint32_t kReferenceProperties[3] = {0x6D81FDB4, 0xF8A80748, 0x0472B4FC};
constexpr uint32_t kPairedProperty = 0xDE95597B;
constexpr uint32_t kPairIndexProperty = 0xEBDBBF57;
constexpr uint32_t kPairFirstProperty = 0x87BB61DB;
// One model for each small pool, matched by index.
constexpr uint32_t kSmallPoolModels[3] = {0xC1F65599, 0xC1F35599, 0xC1F45599};
constexpr uint32_t kSingleModel = 0x594EE105;
constexpr uint32_t kSetBProperty = 0x2ED07088;
constexpr uint32_t kGrowthModel = 0x5CF661F9;
constexpr uint32_t kRowMarkerModel = 0xD2392D9A;
constexpr uint32_t kLinkModel = 0xCDDEF216;
constexpr uint32_t kSetCProperty = 0x2599D9F8;
constexpr uint32_t kSetDProperty = 0x03B52B93;

// Three levels for each colour in turn, the largest without a suffix. The order must stay that of
// colour * 3 + level, as Load fills the explosion pools by the same index.
constexpr const char* kExplosionModels[18] = {
    "SliderEffect_Explode_Red_Lv1",    "SliderEffect_Explode_Red_Lv2",    "SliderEffect_Explode_Red",
    "SliderEffect_Explode_Yellow_Lv1", "SliderEffect_Explode_Yellow_Lv2", "SliderEffect_Explode_Yellow",
    "SliderEffect_Explode_Blue_Lv1",   "SliderEffect_Explode_Blue_Lv2",   "SliderEffect_Explode_Blue",
    "SliderEffect_Explode_Orange_Lv1", "SliderEffect_Explode_Orange_Lv2", "SliderEffect_Explode_Orange",
    "SliderEffect_Explode_Green_Lv1",  "SliderEffect_Explode_Green_Lv2",  "SliderEffect_Explode_Green",
    // The purple set's largest explosion is the orange one's model.
    "SliderEffect_Explode_Purple_Lv1", "SliderEffect_Explode_Purple_Lv2", "SliderEffect_Explode_Orange",
};

// Six decimals, so 0.5 becomes "0.500000"; the text is cut at 31 characters.
std::string Float6(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

std::string Times(int32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "x %d", value);
    return text;
}

}  // namespace

// Colour 3 at level 1 is entry 10, "SliderEffect_Explode_Orange_Lv2". Either value out of range
// gives null instead of a neighbouring colour's model.
const char* SuperSliderExplosionModel(int32_t colour, int32_t level) {
    if (colour < 0 || colour > 5 || level < 0 || level > 2) return nullptr;
    return kExplosionModels[colour * 3 + level];
}

// The pool owns the entity from here on, as Clear despawns it. The name is read from the entities
// added until one gives a text that is not empty, and it then stands for the whole pool.
void SuperSlider_EffectPool::Add(ISuperSliderWorld& world, MinigameEntityId entity) {
    entities.push_back(entity);
    if (name.empty()) world.StringProperty(entity, slider::kSequenceNameProperty, name);
}

// Hands the entities out in turn whether or not they are still playing: in a pool of ten, the
// eleventh call returns the first again. The wrap is tested on entry, which also covers a cursor
// that Clear left beyond a smaller refill.
MinigameEntityId SuperSlider_EffectPool::Next() {
    if (entities.empty()) return kNoMinigameEntity;
    if (cursor >= entities.size()) cursor = 0;
    return entities[cursor++];
}

void SuperSlider_EffectPool::Clear(ISuperSliderWorld& world) {
    for (MinigameEntityId entity : entities) world.Despawn(entity);
    entities.clear();
}

SuperSlider_Effects::SuperSlider_Effects(ISuperSliderWorld& world) : m_world(world) {}

// Places each listed entity by its own index property and not by its place in the list. If two
// carry the same index, the later one keeps the slot. A slot nobody claims is left as it was, and
// the play calls ignore one that holds no entity.
template <size_t N>
void SuperSlider_Effects::ReadIndexedSet(uint32_t property, std::array<MinigameEntityId, N>& set,
                                         bool hide) {
    for (MinigameEntityId entity : m_world.EntityList(m_gameEntity, property)) {
        uint32_t index = 0;
        // An entity without its index, or with one outside the set, has no
        // slot.
        if (!m_world.UIntProperty(entity, slider::kIndexProperty, index) || index >= N) continue;
        set[index] = entity;
        if (hide) m_world.SetVisible(entity, false);
    }
}

void SuperSlider_Effects::Load(MinigameEntityId gameEntity, MinigameEntityId hudEntity,
                               float centerScoreDisappearTime, float cellSize,
                               const SliderPoint& origin) {
    // Stored before anything else because ReadIndexedSet looks its lists up on this entity.
    m_gameEntity = gameEntity;
    m_hud = hudEntity;
    m_centreSeconds = centerScoreDisappearTime;
    ReadIndexedSet(kColourEffectsProperty, colourEffects, false);
    referenceA = m_world.EntityProperty(gameEntity, kReferenceAProperty);
    blockSpawn = m_world.EntityProperty(gameEntity, kBlockSpawnProperty);
    boardSpawn = m_world.SpawnFlatModel(kBoardSpawnModel);
    m_world.SetDirection(boardSpawn, {0.0f, 90.0f, 270.0f});
    flare = m_world.EntityProperty(gameEntity, kFlareProperty);
    for (size_t i = 0; i < references.size(); ++i) {
        references[i] = m_world.EntityProperty(gameEntity, kReferenceProperties[i]);
    }
    for (MinigameEntityId entity : m_world.EntityList(gameEntity, kPairedProperty)) {
        uint32_t n = 0;
        bool first = false;
        // At most 5, since the pair takes slots 2n and 2n + 1 of twelve: n = 2 fills slot 4 with
        // the first entity and slot 5 with the other, and n = 5 ends at slot 11.
        if (!m_world.UIntProperty(entity, kPairIndexProperty, n) || n > 5) continue;
        m_world.BoolProperty(entity, kPairFirstProperty, first);
        m_world.SetVisible(entity, false);
        pairedEntities[first ? 2 * n : 2 * n + 1] = entity;
    }
    // Two entities for each small pool, so Next alternates between them.
    for (int twice = 0; twice < 2; ++twice) {
        for (size_t pool = 0; pool < smallPools.size(); ++pool) {
            smallPools[pool].Add(m_world, m_world.SpawnFlatModel(kSmallPoolModels[pool]));
        }
    }
    singleSpawned = m_world.SpawnFlatModel(kSingleModel);
    m_world.SetVisible(singleSpawned, false);
    ReadIndexedSet(kSetBProperty, landingMarkers, true);
    // Ten entities for each of the 18 models, 180 in all, so ten explosions of one colour and
    // level can overlap before Next reuses the oldest.
    for (int round = 0; round < 10; ++round) {
        for (size_t pool = 0; pool < explosions.size(); ++pool) {
            const MinigameEntityId entity = m_world.SpawnModel(kExplosionModels[pool]);
            explosions[pool].Add(m_world, entity);
            m_world.SetVisible(entity, false);
        }
    }
    for (MinigameEntityId& entity : growthEffects) {
        entity = m_world.SpawnFlatModel(kGrowthModel);
        m_world.SetVisible(entity, false);
    }
    for (size_t j = 0; j < rowMarkers.size(); ++j) {
        rowMarkers[j] = m_world.SpawnFlatModel(kRowMarkerModel);
        // Each marker lies one cell below the one before: with an origin y of 10 and cells of 2,
        // marker 3 is at y = 4. All of them sit 20 below the origin in z.
        m_world.SetPosition(rowMarkers[j],
                            {origin.x, origin.y - float(j) * cellSize, origin.z - 20.0f});
        m_world.SetVisible(rowMarkers[j], false);
    }
    for (MinigameEntityId& entity : linkEffects) {
        entity = m_world.SpawnFlatModel(kLinkModel);
        m_world.SetVisible(entity, false);
    }
    ReadIndexedSet(kSetCProperty, highlights, true);
    ReadIndexedSet(kSetDProperty, wallPieces, true);
    // The idle value lies so far below zero that the timers need no separate running flag: the
    // limit tests in UpdateMessages fail until a post sets a timer to zero.
    rightTimer = leftTimer = centreTimer = kIdleTimer;
}

void SuperSlider_Effects::Release() {
    for (SuperSlider_EffectPool& pool : explosions) pool.Clear(m_world);
    // Clears each slot as it despawns, so a repeated Release finds nothing to give back twice.
    auto giveBack = [&](auto& set) {
        for (MinigameEntityId& entity : set) {
            if (entity != kNoMinigameEntity) m_world.Despawn(entity);
            entity = kNoMinigameEntity;
        }
    };
    giveBack(growthEffects);
    giveBack(rowMarkers);
    giveBack(linkEffects);
    giveBack(pairedEntities);
    for (SuperSlider_EffectPool& pool : smallPools) pool.Clear(m_world);
    // The two single entities are copied into an array to suit the helper, which clears only the
    // copies; the members are therefore reset on their own below.
    std::array<MinigameEntityId, 2> spawned = {singleSpawned, boardSpawn};
    giveBack(spawned);
    singleSpawned = boardSpawn = kNoMinigameEntity;
    // The records name entities that have just been despawned, so a later Update must not find
    // them.
    m_timed.clear();
    m_messages.clear();
}

void SuperSlider_Effects::PlaceEffect(MinigameEntityId entity, const SliderPoint& at,
                                      bool persistent) {
    // Moved before it is shown, so the effect does not appear at its last place.
    m_world.SetPosition(entity, at);
    ShowTimedEffect(entity);
    // Relies on ShowTimedEffect having just added this entity's record at the end of the list.
    m_timed.back().persistent = persistent;
}

void SuperSlider_Effects::ShowTimedEffect(MinigameEntityId entity) {
    m_world.SetVisible(entity, true);
    // The time on show is the length of the entity's first sequence, whichever sequence the caller
    // then plays.
    m_timed.push_back({entity, m_world.FirstSequenceLength(entity), 0.0f, false});
}

void SuperSlider_Effects::PlayEffect(const SliderPoint& at, MinigameEntityId entity,
                                     const std::string& name) {
    if (entity == kNoMinigameEntity) return;
    PlaceEffect(entity, at, false);
    m_world.PlaySequence(entity, name.c_str());
}

// Unlike PlayEffect, takes the sequence name from the entity itself, so a caller needs no pool
// name.
void SuperSlider_Effects::PlayColorEffect(const SliderPoint& at, MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    PlaceEffect(entity, at, false);
    std::string name;
    m_world.StringProperty(entity, slider::kSequenceNameProperty, name);
    m_world.PlaySequence(entity, name.c_str());
}

// Sets no position: the flare plays where it stands.
void SuperSlider_Effects::PlayReadySpawningFlare(MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    ShowTimedEffect(entity);
    m_world.PlaySequence(entity, "readyspawingflare");
}

void SuperSlider_Effects::PlayScaledEffect(const SliderPoint& at, MinigameEntityId entity,
                                           float scale, const std::string& name) {
    if (entity == kNoMinigameEntity) return;
    PlaceEffect(entity, at, false);
    // The scale stays on the entity after the effect ends; PlayEffect does not set it back.
    m_world.SetScale(entity, scale);
    m_world.PlaySequence(entity, name.c_str());
}

void SuperSlider_Effects::PlayBlockSpawning(const SliderPoint& at) {
    PlayScaledEffect(at, blockSpawn, 0.1f, "blockspawing");
}

void SuperSlider_Effects::Retire(MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    // Replaying an entity adds another record without removing the first, so all of its records
    // go, persistent ones included.
    std::erase_if(m_timed, [entity](const SuperSlider_TimedEffect& record) { return record.entity == entity; });
    m_world.SetVisible(entity, false);
}

// The test comes before the time is added, so an effect is hidden in the update after the one that
// passes its length. With a length of 1.0 and steps of 0.5, elapsed reaches 1.5 in the third
// update and the fourth hides the entity. Persistent records do not age and stay until Retire.
bool SuperSlider_Effects::Update(float dt) {
    // The records kept close up in their order over those retired.
    size_t kept = 0;
    for (size_t i = 0; i < m_timed.size(); ++i) {
        SuperSlider_TimedEffect& record = m_timed[i];
        if (!record.persistent) {
            if (record.duration < record.elapsed) {
                m_world.SetVisible(record.entity, false);
                continue;
            }
            record.elapsed += dt;
        }
        if (kept != i) m_timed[kept] = record;
        ++kept;
    }
    // Drops the leftover tail; shrinking a vector this way keeps its storage for the next burst.
    m_timed.resize(kept);
    UpdateMessages(dt);
    return true;
}

void SuperSlider_Effects::UpdateMessages(float dt) {
    rightTimer += dt;
    leftTimer += dt;
    centreTimer += dt;
    if (rightTimer > kSideMessageSeconds) {
        // Back to idle at once, so the clearing call goes out a single time for each message.
        rightTimer = kIdleTimer;
        Hud("playRightMsg", {"", "false"});
    }
    if (leftTimer > kSideMessageSeconds) {
        leftTimer = kIdleTimer;
        Hud("playLeftMsg", {"", "false"});
    }
    if (centreTimer > m_centreSeconds) {
        centreTimer = kIdleTimer;
        Hud("setCenterScore", {"", "0.0", "0.0", "false"});
    }
    // This list runs on each message's own duration and makes no HUD call. A side message with the
    // default 2 seconds leaves the list before its 3-second timer clears it from the screen.
    for (auto message = m_messages.begin(); message != m_messages.end();) {
        if (message->duration < message->elapsed) {
            message = m_messages.erase(message);
        } else {
            message->elapsed += dt;
            ++message;
        }
    }
}

void SuperSlider_Effects::PostMessage(const SuperSlider_Message& message) {
    switch (message.kind) {
        case 0:
            Hud("playLeftMsg", {message.text, "true"});
            // Restarting the timer gives a new message its full time even if an earlier one was
            // about to be cleared.
            leftTimer = 0.0f;
            break;
        case 1:
            Hud("playRightMsg", {message.text, "true"});
            rightTimer = 0.0f;
            break;
        case 2:
            Hud("setCenterScore",
                {message.secondText, Float6(message.x), Float6(1.0f - message.y), "true"});
            centreTimer = 0.0f;
            break;
        default:
            break;
    }
    // Every message is listed, including those of other kinds that reached no HUD function.
    m_messages.push_back(message);
}

// The second argument tells the two values apart and the third shows or hides them; HideBonusScore
// repeats both calls with an empty text and "false" last.
void SuperSlider_Effects::ShowBonusScore(int32_t a, int32_t b) {
    bonusShown = true;
    Hud("setBonusScore", {Times(a), "true", "true"});
    Hud("setBonusScore", {Times(b), "false", "true"});
}

void SuperSlider_Effects::HideBonusScore() {
    // Can be called repeatedly: the HUD is called only when a bonus is on show.
    if (!bonusShown) return;
    bonusShown = false;
    Hud("setBonusScore", {"", "true", "false"});
    Hud("setBonusScore", {"", "false", "false"});
}

void SuperSlider_Effects::Hud(const char* function, const std::vector<std::string>& arguments) {
    m_world.InvokeHud(m_hud, function, arguments);
}
