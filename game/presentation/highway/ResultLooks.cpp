/*
 * Spawns, drives and releases the entities with which a highway item answers the player. A verdict
 * only marks a sequence as pending; the per-update step plays it once the look is ready, placed
 * and rigged. String effects run beside this in a list of their own, with their own update that
 * grows, moves and hides them. Song time t decides states, display time d decides positions and
 * growth. Entities in both lists go back to the world only through the release calls, so those
 * must come before Reset.
 */
#include "game/presentation/highway/ResultLooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

using namespace tqlooks;

// An index out of range gives an empty string, not null, because SpawnStringEffect puts the result
// straight into a std::string.
const char* TQTremoloLookName(int32_t string) {
    static const char* const kNames[6] = {"color_red",  "color_yellow", "color_blue",
                                          "color_orange", "color_green", "color_purple"};
    return string >= 0 && string < 6 ? kNames[string] : "";
}

namespace {

// An entity that does not carry this property counts as ready; only an explicit false holds its
// look back.
constexpr uint32_t kReady = 0x17AEBA8E;
// The swell of an active string effect above its target: 0.075 in single
// precision, kept as the double it widens to.
constexpr double kWobble = 0.07500004768371582;
constexpr float kPi = 3.14159265358979f;

// A property the entity does not carry reads as false, so a model opts in to pairs, rigging and
// slide following by carrying a true value.
bool ReadFlag(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property) {
    bool value = false;
    return world.ReadBool(entity, property, value) && value;
}

// How far along its slide a note is at display time d; a note without
// sustain is at its end at once.
float SlideFraction(float d, float time, float sustain) {
    if (!(sustain > 0.0f) || !std::isfinite(sustain)) return 1.0f;
    // A note at 10 s with 2 s of sustain is 0.25 along at d = 10.5; before 10 s the clamp below
    // keeps it at 0.
    const float fraction = (d - time) / sustain;
    if (!std::isfinite(fraction)) return 1.0f;
    return std::clamp(fraction, 0.0f, 1.0f);
}

tov::Point3 Lerp(const tov::Point3& a, const tov::Point3& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Strings count from 1 here, while items and looks count from 0, so callers pass string + 1.
// Without a string set the result is the default point.
tov::Point3 StringFret(ITQBeatLookHost& host, int32_t fret, int32_t string) {
    tov::Point3 at;
    if (TQStringSet* frets = host.GetFrets()) frets->GetStringFretPosition(fret, string, 1, at);
    return at;
}

// Model 0 stands for no model, and SpawnResultLook spawns nothing for it.
uint32_t TableModel(TQResultLookKind kind, int32_t string) {
    return string >= 0 && string < 6 ? kTQResultLookModels[kind][string] : 0;
}

// Times that are not numbers place and scale nothing.
bool FiniteTimes(const TQBeatLookItem& item, float t, float d) {
    return std::isfinite(item.time) && std::isfinite(item.sustain) && std::isfinite(t) && std::isfinite(d);
}

// The longest name fits: 11 characters of prefix, two numbers of up to 11, an underscore and the
// terminator make 35 of 48.
std::string SynthName(int32_t string, int32_t fret) {
    char name[48];
    std::snprintf(name, sizeof(name), "Play_Synth_%d_%d", string, fret);
    return name;
}

}  // namespace

//===-- Result looks --------------------------------------------------------===//

void TQBeatLooks::ChooseResultLooks(const TQBeatLookItem& item) {
    chosen = true;
    stateEntries[0] = stateEntries[1] = 0;
    uint32_t model = 0;
    if (item.isChord) {
        model = item.fullChord ? kTQFullChordLookModel : kTQChordLookModel;
    } else if (item.slide) {
        model = TableModel(kTQLookSlide, item.string);
    } else if (item.bend > 0.0f) {
        model = TableModel(kTQLookSustained, item.string);
        sustainedLook = true;
    } else if (item.tremolo || item.sustain > 0.0f) {
        model = TableModel(item.open ? kTQLookSustainedOpen : kTQLookSustained, item.string);
        sustainedLook = true;
    } else {
        model = TableModel(item.open ? kTQLookOpen : kTQLookNormal, item.string);
    }
    // Both entries get the same model, so whichever verdict comes first builds a look that can
    // play either.
    models[0] = models[1] = model;
}

// Builds once until ReleaseResultLooks clears built. The flag is set even when the spawn is then
// refused, so a failed look is not tried again at every update.
void TQBeatLooks::ShowResult(const TQBeatLookItem& item, ITQBeatLookHost& host, int index) {
    const uint32_t model = models[stateEntries[index == 0 ? 0 : 1] & 1];
    if (built) return;
    appearanceState = 0;
    built = true;
    SpawnResultLook(model, item, host, item.string, item.fret);
}

void TQBeatLooks::SpawnResultLook(uint32_t model, const TQBeatLookItem& item, ITQBeatLookHost& host,
                                  int32_t string, int32_t fret) {
    (void)item;
    ITQHighwayWorld& world = host.GetWorld();
    // Registering may release an older owner's looks, so it comes first and their entities are
    // back before this one is taken.
    host.RegisterResultLook(model, *this);
    // Checked before the spawn, so that a refused look holds no entity. The
    // limit forgets a look that was not made: only made looks are released,
    // and the limit must not keep an owner it would never hear from again.
    if (fret == 0) {
        m_warnings |= kWarnOpenFret;
        host.UnregisterResultLook(model, *this);
        return;
    }
    const tun::EntityID entity = model != 0 ? world.SpawnFromPool(model) : tun::kInvalidEntityID;
    if (entity == tun::kInvalidEntityID) {
        m_warnings |= kWarnNoModel;
        host.UnregisterResultLook(model, *this);
        return;
    }
    TQResultLook look;
    look.entity = entity;
    look.model = model;
    look.string = string;
    look.fret = fret;
    // A result whose name leads to no sequence is not present, and Report passes this look over
    // for it.
    auto readResult = [&](TQResultLook::Result& result, uint32_t nameProperty, uint32_t rateProperty) {
        if (!world.ReadText(entity, nameProperty, result.name)) result.name.clear();
        result.sequence = TQGetEntitySequenceID(world, entity, result.name);
        result.present = result.sequence != kTQNoSequence;
        result.rate = TQReadEntityRate(world, entity, rateProperty, 1.0f);
    };
    readResult(look.miss, kMiss, kMissRate);
    readResult(look.hit, kHit, kHitRate);
    // A pair needs both sequences, since each switch stops one and starts the other.
    auto readPair = [&](TQResultLook::Pair& pair, uint32_t litProperty, uint32_t unlitProperty) {
        if (!world.ReadText(entity, litProperty, pair.litName)) pair.litName.clear();
        if (!world.ReadText(entity, unlitProperty, pair.unlitName)) pair.unlitName.clear();
        pair.litSequence = TQGetEntitySequenceID(world, entity, pair.litName);
        pair.unlitSequence = TQGetEntitySequenceID(world, entity, pair.unlitName);
        pair.present = pair.litSequence != kTQNoSequence && pair.unlitSequence != kTQNoSequence;
    };
    // Without the flag both pairs stay not present, and the lit and unlit switches in
    // UpdateResultLooks do nothing.
    if (ReadFlag(world, entity, kHasPairs)) {
        readPair(look.held, kHeldLit, kHeldUnlit);
        readPair(look.ended, kEndLit, kEndUnlit);
    }
    look.rigOverSpan = ReadFlag(world, entity, kRigOverSpan);
    look.followsSlide = ReadFlag(world, entity, kFollowsSlide);
    m_looks.push_back(look);
}

// The report builds the looks the first time and has every look that can
// play the result play it (again) at the next update; the item stays 3 s.
void TQBeatLooks::Report(const TQBeatLookItem& item, ITQBeatLookHost& host, int index,
                         TQResultLook::Result TQResultLook::*result) {
    ShowResult(item, host, index);
    for (TQResultLook& look : m_looks) {
        if (look.entity == tun::kInvalidEntityID || !(look.*result).present) continue;
        // The count outlives the pending mark, so RecomputeDuration can still tell which result
        // was reported after its sequence has started.
        ++(look.*result).count;
        (look.*result).pending = true;
    }
    // The duration becomes valid even when no look could be made, so the item's stay does not
    // depend on a spawn.
    durationValid = true;
    appearanceDuration = 3.0;
}

void TQBeatLooks::OnHit(const TQBeatLookItem& item, ITQBeatLookHost& host) {
    Report(item, host, 0, &TQResultLook::hit);
    if (item.isChord) {
        // The ticks are entities of their own and play their effect even when the chord has no
        // result look.
        for (tun::EntityID tick : item.repeatTicks) TQPlayEntitySequence(host.GetWorld(), tick, "FX_Hit", 1.0f, true);
    }
}

void TQBeatLooks::OnMiss(const TQBeatLookItem& item, ITQBeatLookHost& host) { Report(item, host, 1, &TQResultLook::miss); }

// A chord's look sits at its string and fret, or on the near row of its
// column when it stands for the whole chord; a note's at its string and fret.
void TQBeatLooks::PlaceLook(TQResultLook& look, const TQBeatLookItem& item, ITQBeatLookHost& host) {
    ITQHighwayWorld& world = host.GetWorld();
    // Runs once a look, since nothing clears placed; later only followsSlide moves it. The entity
    // is shown after its position is written, so it does not appear somewhere else first.
    look.placed = true;
    tov::Point3 at;
    if (item.isChord && look.string == -1) {
        if (TQNotewayLanes* lanes = host.GetLanes()) at = lanes->GetDepthPointClamped(item.fret, 0.0f);
    } else {
        at = StringFret(host, look.fret, look.string + 1);
    }
    tov::Point3 offset;
    if (world.ReadPoint3(look.entity, kItemOffset, offset)) at = {at.x + offset.x, at.y + offset.y, at.z + offset.z};
    world.WritePoint3(look.entity, tqhighway::kPosition, at);
    world.SetShown(look.entity, true);
}

// Each look goes through stages, one an update: wait until ready, place, rig if asked, then run. A
// ready look that needs rigging is placed in the first update, rigged in the second and plays its
// verdict in the third; the pending mark keeps the verdict until then.
void TQBeatLooks::UpdateResultLooks(const TQBeatLookItem& item, ITQBeatLookHost& host, float t, float d) {
    if (!chosen || !FiniteTimes(item, t, d)) return;
    ITQHighwayWorld& world = host.GetWorld();
    // A sustained look appears once the note's time has passed, even without a verdict. If the
    // look limit released it, built is false again and this line builds it anew.
    if (sustainedLook && t > item.time && !built) ShowResult(item, host, 1);
    bool anyNotReady = false;
    for (TQResultLook& look : m_looks) {
        if (look.entity == tun::kInvalidEntityID) continue;
        bool ready = true;
        if (world.ReadBool(look.entity, kReady, ready) && !ready) {
            anyNotReady = true;
            continue;
        }
        if (!look.placed) {
            PlaceLook(look, item, host);
            continue;
        }
        if (look.rigOverSpan && !look.rigged) {
            // The span reaches three frets up, cut at the last one: with 22 frets, fret 5 gives 5
            // to 8 and fret 20 gives 20 to 22.
            host.RigOverSpan(look.entity, look.fret, std::min<int32_t>(look.fret + 3, host.GetLayout().fretCount));
            look.rigged = true;
            continue;
        }
        if (look.followsSlide) {
            // The two ends are looked up once and kept. A slide without a target goes to fret 1
            // and leaves a warning.
            if (!look.slidePointsSet) {
                look.slidePointsSet = true;
                int32_t target = item.slideTo;
                if (target == -1) {
                    m_warnings |= kWarnNoSlideTarget;
                    target = 1;
                }
                look.slideStart = StringFret(host, look.fret, look.string + 1);
                look.slideEnd = StringFret(host, target, look.string + 1);
            }
            world.WritePoint3(look.entity, tqhighway::kPosition,
                              Lerp(look.slideStart, look.slideEnd, SlideFraction(d, item.time, item.sustain)));
        }
        // Pending is a mark and not a number, so two reports of a result before an update play it
        // once.
        auto restart = [&](TQResultLook::Result& result) {
            if (!result.pending) return;
            result.pending = false;
            TQPlayEntitySequence(world, look.entity, result.name, result.rate, true);
        };
        restart(look.miss);
        restart(look.hit);
        // A pair that was never lit is left alone: the unlit sequence plays only as the way out of
        // the lit one.
        auto toUnlit = [&](TQResultLook::Pair& pair, bool notifyEnd) {
            if (!pair.present || !pair.lit) return;
            TQStopEntitySequence(world, look.entity, pair.litSequence);
            TQPlayEntitySequence(world, look.entity, pair.unlitName, 1.0f, notifyEnd);
            pair.lit = false;
        };
        auto toLit = [&](TQResultLook::Pair& pair, bool notifyEnd) {
            if (!pair.present || pair.lit) return;
            TQStopEntitySequence(world, look.entity, pair.unlitSequence);
            TQPlayEntitySequence(world, look.entity, pair.litName, 1.0f, notifyEnd);
            pair.lit = true;
        };
        // An ended technique turns both pairs unlit. Otherwise a lit note has held lit and ended
        // unlit; one not lit has held unlit, and ended lit only after its time. The lambdas act on
        // a change only, so repeating a state each update restarts nothing.
        if (item.techniqueEnded) {
            toUnlit(look.held, true);
            toUnlit(look.ended, true);
            continue;
        }
        if (!item.lit && t > item.time) {
            toUnlit(look.held, false);
            toLit(look.ended, true);
            continue;
        }
        if (!item.lit) {
            toUnlit(look.held, false);
        } else {
            toLit(look.held, false);
        }
        toUnlit(look.ended, true);
    }
    // A look whose entity was not ready yet has not played what the 3.0 s
    // stand for; once its sequences are known the real length counts.
    if (durationValid && !durationComputed && anyNotReady) RecomputeDuration(world);
}

// Takes the longest sequence among the reported looks, a hit before a miss within one look: 1.2 s
// on one and 0.8 s on another give 1.2. With nothing reported the duration becomes 0.
// durationComputed then keeps the update from calling this again until Reset.
void TQBeatLooks::RecomputeDuration(ITQHighwayWorld& world) {
    double longest = 0.0;
    for (const TQResultLook& look : m_looks) {
        const TQResultLook::Result* result = nullptr;
        if (look.hit.present && look.hit.count != 0) {
            result = &look.hit;
        } else if (look.miss.present && look.miss.count != 0) {
            result = &look.miss;
        }
        if (result == nullptr || look.entity == tun::kInvalidEntityID) continue;
        const float rate = TQReadEntityRate(world, look.entity, kHitRate, 1.0f);
        longest = std::max<double>(longest, TQSequenceDuration(world, look.entity, result->sequence, rate));
    }
    appearanceDuration = longest;
    durationComputed = true;
}

void TQBeatLooks::ReleaseResultLooks(ITQBeatLookHost& host) {
    // Taken out first: the limit may call back while the entities go.
    std::vector<TQResultLook> looks;
    // With m_looks already empty, a nested call finds nothing, so no entity is despawned twice.
    looks.swap(m_looks);
    for (const TQResultLook& look : looks) {
        host.UnregisterResultLook(look.model, *this);
        if (look.entity != tun::kInvalidEntityID) host.GetWorld().Despawn(look.entity);
    }
    appearanceState = kNoAppearance;
    built = false;
}

//===-- String effects ------------------------------------------------------===//

void TQBeatLooks::SpawnStringEffect(const TQBeatLookItem& item, ITQBeatLookHost& host, int32_t string, bool enable,
                                    int32_t fret) {
    if (!enable) return;
    ITQHighwayWorld& world = host.GetWorld();
    const uint32_t model = host.GetStringEffectModel(string, item.bend > 0.0f, item.slide, item.sustain > 0.0f);
    TQStringEffect effect;
    effect.string = string;
    effect.fret = fret;
    effect.entity = model != 0 ? world.SpawnFromPool(model) : tun::kInvalidEntityID;
    // An effect without an entity is still recorded; the update and release loops pass it over.
    if (effect.entity == tun::kInvalidEntityID) m_warnings |= kWarnNoEffectModel;
    const tov::Point3 at = StringFret(host, fret, string + 1);
    if (effect.entity != tun::kInvalidEntityID) {
        world.WriteBool(effect.entity, kEffectHeld, item.held);
        world.WritePoint3(effect.entity, tqhighway::kPosition, at);
    }
    const TQNotewayLayout& layout = host.GetLayout();
    auto turn = [&]() {
        if (effect.entity != tun::kInvalidEntityID) world.WritePoint3(effect.entity, tqhighway::kDirection, {180.0f, 0.0f, 0.0f});
    };
    if (item.slide) {
        int32_t target = item.slideTo;
        if (target == -1) {
            m_warnings |= kWarnNoSlideTarget;
            target = 1;
        }
        effect.slides = true;
        effect.slideStart = at;
        effect.slideEnd = StringFret(host, target, string + 1);
        const bool left = layout.leftHanded != 0;
        // The piece turns for a slide towards lower frets, or towards higher ones on a left-handed
        // layout: 7 to 5 turns right-handed, 5 to 7 left-handed.
        if ((!left && target < fret) || (left && target > fret)) turn();
        effect.lookName = TQTremoloLookName(string);
    } else if (item.bend > 0.0f) {
        // Strings count as inverted only with both flags set, and that decides which strings turn.
        const bool inverted = layout.invertedStrings != 0 && layout.orientationFlag != 0;
        if ((inverted && string <= 3) || (!inverted && string >= 3)) turn();
        effect.lookName = TQTremoloLookName(string);
    } else if (item.sustain > 0.0f) {
        effect.lookName = TQTremoloLookName(string);
    }
    // Without slide, bend or sustain lookName is still empty: the countdown runs, but no colour
    // sequence plays.
    if (effect.entity != tun::kInvalidEntityID) {
        effect.lookPending = true;
        effect.pulseOn = true;
    }
    m_effects.push_back(effect);
}

void TQBeatLooks::UpdateStringEffects(const TQBeatLookItem& item, ITQBeatLookHost& host, float t, float d) {
    if (!FiniteTimes(item, t, d)) return;
    ITQHighwayWorld& world = host.GetWorld();
    const float rawStep = world.GetClampedFrameDelta();
    // The step must not be negative or NaN, because std::clamp on the scale below needs its lower
    // bound not above the upper. A step of 0 holds the scale and the swing still.
    const float s = std::isfinite(rawStep) && rawStep > 0.0f ? rawStep : 0.0f;
    for (TQStringEffect& effect : m_effects) {
        if (effect.entity == tun::kInvalidEntityID) continue;
        // While the game is frozen a held note is not active, but frozenHeld keeps its swing on,
        // as either flag drives the pulse.
        if (host.IsFrozen() && item.held) {
            effect.frozenHeld = true;
            effect.active = false;
        } else {
            effect.frozenHeld = false;
            effect.active = item.windowStart <= t;
        }
        if (effect.slides) {
            world.WritePoint3(effect.entity, tqhighway::kPosition,
                              Lerp(effect.slideStart, effect.slideEnd, SlideFraction(d, item.time, item.sustain)));
        }
        // The start takes five updates: Playable begins at 4, gives way to the colour look at 2,
        // and at 0 that look is stopped. The effect stays hidden for the first four, as
        // lookRunning is cleared in the fifth before the visibility test.
        if (effect.lookPending && !effect.lookDone) {
            if (!effect.lookRunning) {
                effect.lookRunning = true;
                effect.lookCountdown = 4;
            }
            if (effect.lookCountdown == 4) {
                TQPlayEntitySequence(world, effect.entity, "Playable", 1.0f, false);
            } else if (effect.lookCountdown == 2) {
                TQStopEntitySequenceByName(world, effect.entity, "Playable");
                if (!effect.lookName.empty()) {
                    effect.lookSequence =
                        TQPlayEntitySequence(world, effect.entity, effect.lookName, effect.lookSpeed, false);
                }
            } else if (effect.lookCountdown == 0) {
                if (!effect.lookName.empty()) TQStopEntitySequence(world, effect.entity, effect.lookSequence);
                effect.lookRunning = false;
                effect.lookDone = true;
            }
            // The counter is unsigned, so without the guard it would wrap from 0 to 255.
            if (effect.lookCountdown > 0) --effect.lookCountdown;
        }
        bool vanished = false;
        if (effect.pulseOn) {
            const bool first = effect.pulseDuration < 0.0f;
            if (first) {
                // An effect spawned at or after its note's time grows over
                // one frame step rather than dividing by nothing.
                float duration = std::min(host.GetHighwaySpan(), item.time - d);
                if (!(duration > 0.0f)) duration = s > 0.0f ? s : 1.0f / 60.0f;
                // On a 2 s span, an effect first updated 1.5 s ahead grows over 1.5 s; one 3 s
                // ahead stays small, then grows over the last 2 s.
                effect.pulseDuration = duration;
            }
            // v falls from 1 to 0 as the note arrives while base rises from 0.001 to 1; v = 0.5
            // gives 0.5005.
            const float v = std::clamp((item.time - d) / effect.pulseDuration, 0.0f, 1.0f);
            const float base = (1.0f - v) * 0.999f + 0.001f;
            // The shift by pi puts phase 0 at the low point, so the swing sets out from base. The
            // cosine term runs from 0 to 2, which lifts the target by at most 0.15.
            auto wobble = [&]() {
                return static_cast<float>(base + (std::cos(effect.pulsePhase + kPi) + 1.0) * kWobble);
            };
            float target = base;
            if (effect.active || effect.frozenHeld) {
                effect.pulsePhase += 20.0f * s;
                target = wobble();
            } else if (effect.pulsePhase != 0.0f) {
                // The swing runs on until the phase passes its next whole number. With a step of
                // 1/60 s, 3.2 goes on to about 3.53, while 3.7 would pass 4 and is set to 0, which
                // returns the target to base.
                const float next = effect.pulsePhase + 20.0f * s;
                if (std::floor(effect.pulsePhase) + 1.0f < next) {
                    effect.pulsePhase = 0.0f;
                } else {
                    effect.pulsePhase = next;
                    target = wobble();
                }
            }
            if (first) {
                effect.scale = target;
                vanished = true;
            } else {
                // Tests the scale of the previous update, the one last written, before moving it
                // on.
                vanished = effect.scale <= 0.01f;
                // The scale moves by at most 10 a second, about 0.17 in 1/60 s, which smooths the
                // jump when a swing starts or ends.
                const float limit = 10.0f * s;
                effect.scale += std::clamp(target - effect.scale, -limit, limit);
            }
            world.WriteFloat32(effect.entity, kScale, effect.scale);
        }
        // Held keeps an effect shown past the end of its sustain, but a verdict hides it even
        // then.
        const bool hidden = vanished || item.judged || host.GetSongEndTime() < item.time || effect.lookRunning ||
                            (t > item.time + item.sustain && !item.held);
        world.SetShown(effect.entity, !hidden);
    }
}

void TQBeatLooks::ReleaseStringEffects(ITQBeatLookHost& host) {
    ITQHighwayWorld& world = host.GetWorld();
    for (const TQStringEffect& effect : m_effects) {
        if (effect.entity == tun::kInvalidEntityID) continue;
        world.SetShown(effect.entity, false);
        world.Despawn(effect.entity);
    }
    m_effects.clear();
}

//===-- Sounds --------------------------------------------------------------===//

void TQBeatLooks::PlaySynth(const TQBeatLookItem& item, ITQBeatLookHost& host) {
    // A chord posts one event for each played string: frets {-1, 3, 2, 0, 1, 0} give five, from
    // Play_Synth_1_3 to Play_Synth_5_0. Without a fret table it stays silent.
    if (item.isChord) {
        if (item.chordFrets == nullptr) return;
        for (int32_t i = 0; i < 6; ++i) {
            if (item.chordFrets[i] != -1) host.PostAudioEvent(SynthName(i, item.chordFrets[i]));
        }
        return;
    }
    // An open string's item fret is its anchor and not a played fret, so 0 goes into the name.
    host.PostSoundEvent(SynthName(item.string, item.open ? 0 : item.fret));
}

// Leaves the two lists and the warnings as they are. If looks were still held here, the cleared
// built flag would let ShowResult add a second one beside the old.
void TQBeatLooks::Reset() {
    durationValid = durationComputed = chosen = sustainedLook = built = false;
    appearanceDuration = -1.0;
    appearanceState = kNoAppearance;
    stateEntries[0] = stateEntries[1] = 0;
    models[0] = models[1] = 0;
}
