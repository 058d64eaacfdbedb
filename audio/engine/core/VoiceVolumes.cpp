// Per-voice speaker gains: attenuation, cone, obstruction and occlusion,
// panning per listener, and the threshold test.
//
// Index
//   [helpers]    silence, curves, the panners' plane, the centred 2-D matrix
//   [attenuate]  Attenuate, Cone, GetAttenuation
//   [compute]    game-defined positions, listener-relative positions, Compute
//   [threshold]  IsBelowThreshold, SendSpeakerMatrix
#include "audio/engine/core/VoiceVolumes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

//===-- [helpers] ---------------------------------------------------------===//

constexpr AuChannelMask kLfeChannel = 8;
// Front left, front right, centre, rear left, rear right: the lanes the
// base volume reaches; the LFE lane takes the LFE volume.
constexpr uint32_t kSpeakerLanes = 5;
// One unit from the origin on the z axis and facing it, so a listener at the origin is straight
// ahead of the emitter, at cone angle 0. Used when a voice that needs a single position has none.
const AuSoundPosition kDefaultPosition{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};

using Use = AuAttenuationCurves::Use;

// A curve's value brought to what its use means: spreads and low-pass values
// are percentages, the rest levels in decibels.
float CurveOr(const AuAttenuationCurves* attenuation, Use use, float x, float fallback) {
    // A missing attenuation and a missing curve are treated alike. The callers here pass 0 as
    // fallback, which as a level changes nothing and as a spread or low-pass value means none.
    const AuCurve* curve = attenuation != nullptr ? attenuation->CurveFor(use) : nullptr;
    if (curve == nullptr) return fallback;
    const float value = curve->Evaluate(x);
    if (use == AuAttenuationCurves::Spread || use == AuAttenuationCurves::LowPass)
        return AuBankValue::Percent(value);
    return AuBankValue::Decibels(value);
}

void Fill(AuSpeakerVector* vectors, uint32_t count, float value) {
    for (uint32_t i = 0; i < count; ++i)
        std::fill(std::begin(vectors[i].values), std::end(vectors[i].values), value);
}

// The panners' plane: the first and third rows of a listener's matrix.
void PlaneOf(const AuMath::Matrix3& rotation, const AuMath::Vector3& d, float& x, float& y) {
    // With an identity matrix x is d.x and y is d.z: the component along the second row, the
    // height, plays no part in panning.
    x = rotation.m[0][0] * d.x + rotation.m[0][1] * d.y + rotation.m[0][2] * d.z;
    y = rotation.m[2][0] * d.x + rotation.m[2][1] * d.y + rotation.m[2][2] * d.z;
}

AuMath::Vector3 ToVector(const AuVector& v) {
    return AuMath::Vector3{v.x, v.y, v.z};
}

// Sources heard without 3-D spatialisation sit in the middle of the 2-D
// matrix, in decibels (the fast logarithm, as every panner's).
void CentredMatrixDb(float center, AuChannelMask channelMask, AuSpeakerVector* rows,
                     uint32_t speakers) {
    // The rows hold gains until the loop below converts them, so this 0 means no signal and not 0
    // dB. A gain of 0.5 ends as about -6 dB.
    Fill(rows, speakers, 0.0f);
    CAuSpeakerPan::Pan2DMatrix(0.5f, 0.5f, center, true, channelMask, rows);
    for (uint32_t i = 0; i < speakers; ++i) {
        for (float& value : rows[i].values) value = 20.0f * AuMath::FastLog10(value);
    }
}

// Where one contribution goes: summed as gains (several sources) or kept as
// the loudest per entry (every other multi-position type).
struct Contribution {
    bool sum;
    AuSpeakerVector* out;          // dB
    // Touched only when sum is set, so ComputeRelative can pass null.
    AuSpeakerVector* accumulator;  // gains, in sum mode

    // Two contributions of -6 dB to one entry give a gain of about 1, or 0 dB, when summed;
    // otherwise the entry stays at -6 dB. In the second mode the output must already hold a floor
    // for the comparison.
    void Add(uint32_t channel, uint32_t lane, float decibels) const {
        if (sum) {
            accumulator[channel].values[lane] += AuMath::DbToLinear(decibels);
        } else {
            float& entry = out[channel].values[lane];
            entry = std::max(entry, decibels);
        }
    }
};

// Base volumes, dB to gains and the dry level: the last step of both forms.
void Finish(const AuBaseVolumes& base, AuSpeakerVector* dry, AuSpeakerVector* wet,
            uint32_t channels, float dryLevel) {
    for (AuSpeakerVector* vectors : {dry, wet}) {
        for (uint32_t c = 0; c < channels; ++c) {
            float* v = vectors[c].values;
            // Levels and base volume are both in decibels, so they add: -6 with a base of -6 is
            // -12 dB, a gain of about 0.25. After this loop the vectors hold gains, so this step
            // must run just once.
            for (uint32_t lane = 0; lane < kSpeakerLanes; ++lane)
                v[lane] = AuMath::DbToLinear(v[lane] + base.volume);
            v[AuSpeaker_Lfe] = AuMath::DbToLinear(v[AuSpeaker_Lfe] + base.lfe);
            // Nothing above converts these two lanes; left alone they would hand the decibel fill
            // value on as a gain.
            v[6] = v[7] = 0.0f;
        }
    }
    if (dryLevel == 1.0f) return;
    // The dry level is a factor and not decibels, hence applied after the conversion: 0.5 halves
    // the dry gains, the LFE lane included, and leaves the wet ones as they are.
    for (uint32_t c = 0; c < channels; ++c) {
        for (float& value : dry[c].values) value *= dryLevel;
    }
}

}  // namespace

//===-- [attenuate] -------------------------------------------------------===//

const AuAttenuationCurves* CAuVoiceVolumes::GetAttenuation(const AuVoicePositioning& positioning) {
    // Id 0 stands for no attenuation. The callers accept null and then use flat curves and no
    // cone.
    if (positioning.attenuationId == 0 || g_pNodeAttenuations == nullptr) return nullptr;
    return g_pNodeAttenuations->GetCurves(positioning.attenuationId);
}

void CAuVoiceVolumes::Attenuate(const AuVoicePositioning& positioning,
                                const AuAttenuationCurves* attenuation,
                                const AuSoundPosition& emitter, const AuMath::Vector3& listener,
                                float& coneFactor, float& distance, float& dryDb, float& wetDb,
                                float scaling) {
    const AuMath::Vector3 toListener{listener.x - emitter.position.x,
                                     listener.y - emitter.position.y,
                                     listener.z - emitter.position.z};
    // Scaling stretches the curves by shrinking the distance: 100 units at a scaling of 2 read the
    // curves at 50.
    distance = AuMath::Length(toListener) / scaling;
    dryDb = 0.0f;
    wetDb = 0.0f;
    coneFactor = 0.0f;
    if (attenuation == nullptr) return;
    dryDb = CurveOr(attenuation, AuAttenuationCurves::DryVolume, distance, 0.0f);
    // When both uses point to the same curve the dry value is reused and a second evaluation
    // saved. If neither has a curve both are 0 dB, so the shortcut still holds.
    const bool shared = attenuation->curveIndex[AuAttenuationCurves::WetVolume] ==
                        attenuation->curveIndex[AuAttenuationCurves::DryVolume];
    wetDb = shared ? dryDb : CurveOr(attenuation, AuAttenuationCurves::WetVolume, distance, 0.0f);
    // Other kind 2 voices are left out because their cone depends on the listener's rotation;
    // ComputeRelative applies it for each rotation it hears through. Adding it here as well would
    // count the loss twice.
    const bool coneHere =
        positioning.kind == 3 || (positioning.kind == 2 && positioning.fixedMatrix);
    if (attenuation->coneEnabled && coneHere) {
        // Cone keeps the smaller of this and its own result, so it has to start at the largest
        // value, 1.
        coneFactor = 1.0f;
        Cone(positioning, *attenuation, emitter, toListener, distance, coneFactor, dryDb);
    }
}

void CAuVoiceVolumes::Cone(const AuVoicePositioning& positioning,
                           const AuAttenuationCurves& attenuation, const AuSoundPosition& emitter,
                           const AuMath::Vector3& toListener, float distance, float& coneFactor,
                           float& dryDb) {
    // At distance 0 there is no direction to measure, so the listener counts as straight ahead,
    // and the division is skipped.
    float cosine = 1.0f;
    if (distance > 0.0f) {
        cosine = AuMath::Dot(ToVector(emitter.orientation), toListener) / distance;
        // Rounding can push the quotient just past 1, where acos would return NaN and spoil the
        // levels after it.
        cosine = std::clamp(cosine, -1.0f, 1.0f);
    }
    const float angle = std::acos(cosine);
    // 0 at the inside angle and 1 at the outside angle. With angles of 0.5 and 1.5, a listener at
    // 1.0 gets 0.5, and an outside volume of -12 then adds -6 dB.
    const float outside = AuMath::LinearMap(attenuation.coneInsideAngle, 0.0f,
                                            attenuation.coneOutsideAngle, 1.0f, angle);
    // The caller's value is only lowered, while the volume below uses this listener's own result.
    // Only the dry level pays for the cone; the wet level is not passed in.
    coneFactor = std::min(coneFactor, outside);
    dryDb += positioning.coneOutsideVolume * outside;
}

//===-- [compute] ---------------------------------------------------------===//

namespace {

// Which vectors a channel mask needs. When there is an LFE its vector is the last one, at index
// channels - 1, so the loops over speakers can stop before it.
struct Layout {
    uint32_t channels;  // vectors written
    uint32_t speakers;  // channels other than the LFE
    bool lfe;
};

Layout LayoutOf(AuChannelMask channelMask) {
    Layout layout{};
    // Only the low six bits count. The mask 0xC, as IsBelowThreshold builds it, gives two
    // channels, an LFE and one speaker. An empty mask gives 0 channels, and ComputeVolumes returns
    // before an index of channels - 1 could wrap.
    layout.channels = std::min<uint32_t>(static_cast<uint32_t>(std::popcount(channelMask & 0x3Fu)),
                                         CAuVoiceVolumes::kMaxChannels);
    layout.lfe = (channelMask & kLfeChannel) != 0;
    layout.speakers = layout.lfe ? layout.channels - 1 : layout.channels;
    return layout;
}

// Game-defined positions: every listener of the voice, every position.
void ComputeGameDefined(const CAuRegisteredObj* object, AuBaseVolumes& base,
                        const AuVoicePositioning& positioning,
                        const AuAttenuationCurves* attenuation, AuChannelMask channelMask,
                        const Layout& layout, AuSpeakerVector* dry, AuSpeakerVector* wet,
                        float& obstructionLowPass, float& coneFactor, bool motionOnly) {
    // The low three bits of the flags carry the multi-position type.
    const uint32_t type = positioning.positionFlags & 7u;
    const bool severalPositions =
        type == MultiPositionType_MultiSources || type == MultiPositionType_MultiDirections;
    const AuSoundPosition* positions = positioning.positions;
    uint32_t count = positioning.positionCount;
    if (severalPositions && (positions == nullptr || count == 0)) {
        // Nothing to hear: silence, and the voice's own levels stay as they are.
        Fill(dry, layout.channels, 0.0f);
        Fill(wet, layout.channels, 0.0f);
        obstructionLowPass = 0.0f;
        coneFactor = 0.0f;
        return;
    }
    if (!severalPositions) {
        // These types hear one position, the first, however many were set; without one the default
        // stands in.
        if (positions == nullptr || count == 0) positions = &kDefaultPosition;
        count = 1;
    }

    CAuEnvironmentsMgr& environments = CAuEnvironmentsMgr::Get();
    const bool sum = type == MultiPositionType_MultiSources;
    float lowPass = 100.0f;  // stays 100 when no listener hears the voice
    float largestOcclusion = 0.0f;
    float largestObstruction = 0.0f;
    // The voice's own mask picks the listeners to walk; this one tells which of them produce
    // sound.
    const uint32_t audioListeners = CAuListener::AudioListenerMask();
    const uint32_t lfeChannel = layout.channels - 1;

    for (uint32_t l = 0; l < AU_MAX_LISTENERS; ++l) {
        if ((positioning.listenerMask & (1u << l)) == 0) continue;
        const CAuListener::Record& listener = CAuListener::Get(l);
        const bool heard = (audioListeners & (1u << l)) != 0 && !motionOnly;
        // Object and listener scaling multiply: 2 and 0.5 cancel out and leave the distance as it
        // is.
        const float scaling =
            (object != nullptr ? object->AttenuationScaling() : 1.0f) * listener.scalingFactor;
        const float occlusion = object != nullptr ? object->Occlusion(l) : 0.0f;
        const float obstruction = object != nullptr ? object->Obstruction(l) : 0.0f;
        // Occlusion and obstruction are held as fractions while the curves are read in percent, so
        // 0.3 is looked up at 30.
        const float occlusionDb = environments.EvaluateCurve(
            CAuEnvironmentsMgr::Occlusion, CAuEnvironmentsMgr::Volume, occlusion * 100.0f);
        const float obstructionDb = environments.EvaluateCurve(
            CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::Volume, obstruction * 100.0f);
        // Levels are worked out per listener, but a voice has one low-pass value, so the largest
        // amounts are gathered for the lookups after the loop.
        largestOcclusion = std::max(largestOcclusion, occlusion);
        largestObstruction = std::max(largestObstruction, obstruction);

        // Fresh for each listener: gains add up over the positions one listener hears, and the
        // louder result is then kept between listeners. Outside sum mode they stay unset and
        // unread.
        AuSpeakerVector sumDry[CAuVoiceVolumes::kMaxChannels];
        AuSpeakerVector sumWet[CAuVoiceVolumes::kMaxChannels];
        if (sum) {
            Fill(sumDry, layout.channels, 0.0f);
            Fill(sumWet, layout.channels, 0.0f);
        }
        const Contribution toDry{sum, dry, sumDry};
        const Contribution toWet{sum, wet, sumWet};

        for (uint32_t i = 0; i < count; ++i) {
            const AuSoundPosition& emitter = positions[i];
            float factor = 0.0f;
            float distance = 0.0f;
            float dryDb = 0.0f;
            float wetDb = 0.0f;
            CAuVoiceVolumes::Attenuate(positioning, attenuation, emitter, listener.position, factor,
                                       distance, dryDb, wetDb, scaling);
            // The smallest factor wins, so a voice with several emitters is filtered by its cone
            // only as much as the one whose listener is furthest inside.
            coneFactor = std::min(coneFactor, factor);

            AuSpeakerVector pan[CAuVoiceVolumes::kMaxChannels];
            float lfeDb = 0.0f;
            // Each of the three branches leaves pan in decibels, so the code after them can add
            // the other levels without knowing which one ran.
            if (!listener.spatialized) {
                // The listener's fixed levels take the place of panning.
                for (uint32_t c = 0; c < layout.speakers; ++c)
                    std::copy(std::begin(listener.speakerVolumes),
                              std::end(listener.speakerVolumes), pan[c].values);
                lfeDb = listener.speakerVolumes[AuSpeaker_Lfe];
                // Zero wins every later minimum, so a single listener of this sort lifts the
                // distance low-pass from the voice, whatever the others ask for.
                lowPass = 0.0f;
            } else if (positioning.spatialized) {
                // Points from listener to emitter, the reverse of the vector Attenuate uses:
                // panning needs where the source lies, the cone where the listener lies.
                const AuMath::Vector3 relative{emitter.position.x - listener.position.x,
                                               emitter.position.y - listener.position.y,
                                               emitter.position.z - listener.position.z};
                float x = 0.0f;
                float y = 0.0f;
                PlaneOf(listener.rotation, relative, x, y);
                const float spread =
                    CurveOr(attenuation, AuAttenuationCurves::Spread, distance, 0.0f);
                // The least filtered path counts: values of 40 and 20 leave 20.
                lowPass = std::min(
                    lowPass, CurveOr(attenuation, AuAttenuationCurves::LowPass, distance, 0.0f));
                lfeDb = CurveOr(attenuation, AuAttenuationCurves::LFE, distance, 0.0f);
                // Only the speaker channels are panned; the LFE vector gets its level further
                // down.
                CAuSpeakerPan::PanSpread(x, y, positioning.centerPercent, spread, pan,
                                         layout.speakers);
            } else {
                CentredMatrixDb(positioning.centerPercent, channelMask, pan, layout.speakers);
                lfeDb = CurveOr(attenuation, AuAttenuationCurves::LFE, distance, 0.0f);
                lowPass = 0.0f;
            }
            // An unheard listener adds no level, yet its cone factor, low-pass, occlusion and
            // obstruction have already counted.
            if (!heard) continue;
            // Obstruction stands between emitter and listener only: the
            // environments' (wet) path goes round it.
            for (uint32_t c = 0; c < layout.speakers; ++c) {
                // A pan level of -3 with obstruction -6, occlusion -4 and a dry curve of -10 gives
                // -23 dB dry; with a wet curve of -8 the wet level is -15 dB.
                for (uint32_t lane = 0; lane < kSpeakerLanes; ++lane) {
                    const float level = pan[c].values[lane];
                    toDry.Add(c, lane, level + obstructionDb + occlusionDb + dryDb);
                    toWet.Add(c, lane, level + occlusionDb + wetDb);
                }
            }
            if (layout.lfe) {
                // The LFE has its own distance curve in place of the dry and wet ones, and panning
                // does not touch it.
                toDry.Add(lfeChannel, AuSpeaker_Lfe, obstructionDb + occlusionDb + lfeDb);
                toWet.Add(lfeChannel, AuSpeaker_Lfe, occlusionDb + lfeDb);
            }
        }
        // In the loudest mode Add has already written to the outputs, so only sums still have to
        // be carried over.
        if (!sum || !heard) continue;
        // The positions' gains added up go back to decibels exactly.
        for (uint32_t c = 0; c < layout.channels; ++c) {
            for (uint32_t lane = 0; lane <= AuSpeaker_Lfe; ++lane) {
                // An entry that received nothing has a sum of 0, whose logarithm is minus
                // infinity; the maximum then keeps what was there, be it the silence level or an
                // earlier listener's.
                dry[c].values[lane] =
                    std::max(dry[c].values[lane], 20.0f * std::log10(sumDry[c].values[lane]));
                wet[c].values[lane] =
                    std::max(wet[c].values[lane], 20.0f * std::log10(sumWet[c].values[lane]));
            }
        }
    }

    // The strongest filter wins and the values do not add: 30 from the voice, 50 from distance and
    // 20 from occlusion give 50.
    base.lowPass = std::max(base.lowPass, lowPass);
    base.lowPass = std::max(base.lowPass, environments.EvaluateCurve(CAuEnvironmentsMgr::Occlusion,
                                                                     CAuEnvironmentsMgr::LowPass,
                                                                     largestOcclusion * 100.0f));
    // Returned apart from base.lowPass, in line with the levels above, where obstruction lowers
    // the dry path alone.
    obstructionLowPass = environments.EvaluateCurve(
        CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::LowPass, largestObstruction * 100.0f);
}

// Positions relative to the listener (paths): the emitter against the origin,
// heard through each listener's frame or the fixed matrix.
void ComputeRelative(const CAuRegisteredObj* object, const AuVoicePositioning& positioning,
                     const AuAttenuationCurves* attenuation, AuChannelMask channelMask,
                     const Layout& layout, AuSpeakerVector* dry, AuSpeakerVector* wet,
                     float& coneFactor) {
    // Only the first position is used here, even when more are set.
    const AuSoundPosition& emitter =
        positioning.positions != nullptr && positioning.positionCount != 0
            ? positioning.positions[0]
            : kDefaultPosition;
    float factor = 0.0f;
    float distance = 0.0f;
    float dryDb = 0.0f;
    float wetDb = 0.0f;
    const float scaling = object != nullptr ? object->AttenuationScaling() : 1.0f;
    // With the listener at the origin the distance is the length of the emitter's position. Only
    // the object's scaling applies, as no single listener is involved yet.
    CAuVoiceVolumes::Attenuate(positioning, attenuation, emitter, AuMath::Vector3{0.0f, 0.0f, 0.0f},
                               factor, distance, dryDb, wetDb, scaling);
    coneFactor = std::min(coneFactor, factor);

    const Contribution toDry{false, dry, nullptr};
    const Contribution toWet{false, wet, nullptr};
    AuSpeakerVector pan[CAuVoiceVolumes::kMaxChannels];
    // Reads pan by reference, so pan must be filled just before each call. The wet level is the
    // same for every rotation, since a cone changes only the dry one.
    auto keepLoudest = [&](float listenerDryDb) {
        for (uint32_t c = 0; c < layout.speakers; ++c) {
            for (uint32_t lane = 0; lane < kSpeakerLanes; ++lane) {
                toDry.Add(c, lane, pan[c].values[lane] + listenerDryDb);
                toWet.Add(c, lane, pan[c].values[lane] + wetDb);
            }
        }
    };
    if (positioning.spatialized) {
        const AuMath::Vector3 at = ToVector(emitter.position);
        const float spread = CurveOr(attenuation, AuAttenuationCurves::Spread, distance, 0.0f);
        // With a fixed matrix Attenuate has dealt with the cone already, and applying it again
        // would double the loss.
        const bool coneHere =
            attenuation != nullptr && attenuation->coneEnabled && !positioning.fixedMatrix;
        auto hearThrough = [&](const AuMath::Matrix3& rotation) {
            float x = 0.0f;
            float y = 0.0f;
            PlaneOf(rotation, at, x, y);
            CAuSpeakerPan::PanSpread(x, y, positioning.centerPercent, spread, pan, layout.speakers);
            // A copy for each rotation, so that the cone loss of one listener does not pile up on
            // the next.
            float listenerDryDb = dryDb;
            if (coneHere) {
                float listenerFactor = 1.0f;
                // The vector back to the listener in the panners' plane, turned by 45 degrees with
                // its length kept and no height: x 0 and y 1 give about (0.707, 0, -0.707).
                const AuMath::Vector3 toListener{0.70710677f * (y - x), 0.0f,
                                                 -0.70710677f * (x + y)};
                CAuVoiceVolumes::Cone(positioning, *attenuation, emitter, toListener, distance,
                                      listenerFactor, listenerDryDb);
                coneFactor = std::min(coneFactor, listenerFactor);
            }
            keepLoudest(listenerDryDb);
        };
        // A voice without listeners is still heard here, once, through the base rotation.
        // ComputeGameDefined differs: with an empty mask it leaves the outputs at the silence
        // level.
        if (positioning.listenerMask == 0 || positioning.fixedMatrix) {
            hearThrough(CAuListener::BaseRotation());
        } else {
            for (uint32_t l = 0; l < AU_MAX_LISTENERS; ++l) {
                if ((positioning.listenerMask & (1u << l)) != 0)
                    hearThrough(CAuListener::Get(l).rotation);
            }
        }
    } else {
        // The centred matrix does not depend on a rotation, so one pass serves whatever listeners
        // there are.
        CentredMatrixDb(positioning.centerPercent, channelMask, pan, layout.speakers);
        keepLoudest(dryDb);
    }
    // Outside the listener loop because the LFE level depends on distance alone; dry and wet get
    // the same value.
    if (layout.lfe) {
        const float lfeDb = CurveOr(attenuation, AuAttenuationCurves::LFE, distance, 0.0f);
        toDry.Add(layout.channels - 1, AuSpeaker_Lfe, lfeDb);
        toWet.Add(layout.channels - 1, AuSpeaker_Lfe, lfeDb);
    }
}

void ComputeVolumes(const CAuRegisteredObj* object, AuBaseVolumes& base,
                    const AuVoicePositioning& positioning, AuChannelMask channelMask,
                    AuSpeakerVector* dry, AuSpeakerVector* wet, float& obstructionLowPass,
                    bool applyDryLevel, bool motionOnly) {
    const Layout layout = LayoutOf(channelMask);
    // Set before the early return so the caller gets a defined value. Voices that go through
    // ComputeRelative keep this 0.
    obstructionLowPass = 0.0f;
    // With no channels nothing is written to dry or wet.
    if (layout.channels == 0) return;
    const AuAttenuationCurves* attenuation = CAuVoiceVolumes::GetAttenuation(positioning);
    const uint32_t type = positioning.positionFlags & 7u;
    if (positioning.kind == 3 && type != MultiPositionType_SingleSource &&
        (positioning.positions == nullptr || positioning.positionCount == 0)) {
        float unused = 0.0f;
        ComputeGameDefined(object, base, positioning, attenuation, channelMask, layout, dry, wet,
                           obstructionLowPass, unused, motionOnly);
        // Leaving here keeps the base volumes uncapped and skips Finish, as the silent vectors
        // already hold gains.
        return;
    }

    // Base volumes can only lower the result: +3 dB is taken as 0, while -3 dB stays. The caller's
    // copy is changed too.
    base.volume = std::min(base.volume, 0.0f);
    base.lfe = std::min(base.lfe, 0.0f);
    // The contributions keep the larger value, so the outputs start from the floor; an entry that
    // nothing reaches stays there and Finish turns it into a gain.
    Fill(dry, layout.channels, CAuVoiceVolumes::kSilenceDb);
    Fill(wet, layout.channels, CAuVoiceVolumes::kSilenceDb);
    float coneFactor = 1.0f;  // the most inside of every cone met
    if (positioning.kind == 3) {
        ComputeGameDefined(object, base, positioning, attenuation, channelMask, layout, dry, wet,
                           obstructionLowPass, coneFactor, motionOnly);
    } else {
        ComputeRelative(object, positioning, attenuation, channelMask, layout, dry, wet,
                        coneFactor);
    }
    // The dry level needs both the request and an object; otherwise 1 makes Finish skip the
    // scaling.
    const float dryLevel = applyDryLevel && object != nullptr ? object->DryLevel() : 1.0f;
    Finish(base, dry, wet, layout.channels, dryLevel);

    if (attenuation != nullptr && attenuation->coneEnabled && positioning.coneLowPass > 0.0f) {
        // Scales the cone's low-pass by the factor: 40 at a factor of 0.5 asks for 20, which takes
        // effect only if the voice is filtered less than that already.
        base.lowPass = std::max(
            base.lowPass, AuMath::LinearMap(0.0f, 0.0f, 1.0f, positioning.coneLowPass, coneFactor));
    }
}

}  // namespace

void CAuVoiceVolumes::Compute(const CAuRegisteredObj* gameObject, AuBaseVolumes& base,
                              const AuVoicePositioning& positioning, AuChannelMask channelMask,
                              AuSpeakerVector* dry, AuSpeakerVector* wet, float& obstructionLowPass,
                              bool applyDryLevel) {
    // There is no instance to ask about motion here, so the audio listeners are counted as hearing
    // it.
    ComputeVolumes(gameObject, base, positioning, channelMask, dry, wet, obstructionLowPass,
                   applyDryLevel, false);
}

void CAuVoiceVolumes::Compute(CAuPlaybackInstance& instance, AuBaseVolumes& base,
                              const AuVoicePositioning& positioning, AuChannelMask channelMask,
                              AuSpeakerVector* dry, AuSpeakerVector* wet, float& obstructionLowPass,
                              bool applyDryLevel) {
    // For game-defined positions, the motion flag keeps levels from being added while the low-pass
    // values are still worked out.
    ComputeVolumes(instance.GameObject(), base, positioning, channelMask, dry, wet,
                   obstructionLowPass, applyDryLevel, instance.IsMotion());
}

//===-- [threshold] -------------------------------------------------------===//

bool CAuVoiceVolumes::IsBelowThreshold(CAuPlaybackInstance& instance, AuBaseVolumes& base) {
    const CAuPlaybackInstance::EffectiveParams params = instance.GetEffectiveParams();
    // The caller gets these parameters whatever the answer, so they can be used after the test.
    base.volume = params.volume;
    base.lfe = params.lfe;
    base.lowPass = params.lowPass;
    const bool lfe = (instance.ChannelMask() & kLfeChannel) != 0;
    AuVoicePositioning positioning;
    instance.GetVoicePositioning(positioning);
    // Voices of other kinds have no position to compute, so their own volumes are compared
    // directly, in decibels. With a threshold of -60, a volume of -70 and an LFE of -50 keep the
    // voice above it.
    if (positioning.kind != 2 && positioning.kind != 3) {
        const float threshold = AU::SoundEngine::GetVolumeThreshold();
        return threshold >= base.volume && (!lfe || threshold >= base.lfe);
    }
    // Compute adds no level for motion with game-defined positions, so the test below would take
    // such a voice for silent.
    if (instance.IsMotion()) return false;

    // One speaker channel stands in for the rest, with the LFE added when the voice has one. That
    // keeps the test cheap and is why two vectors are enough.
    const AuChannelMask mask = (1u << 2) | (lfe ? kLfeChannel : 0u);
    const uint32_t channels = lfe ? 2 : 1;
    const bool sends = instance.HasEnvironmentSends();
    AuSpeakerVector dry[2];
    AuSpeakerVector wet[2];
    // Compute caps the volumes and raises the low-pass in what it is given, so it works on a copy
    // and the caller keeps the plain parameters.
    AuBaseVolumes working = base;
    float obstructionLowPass = 0.0f;
    // The dry level is applied only when there are environment sends, the same condition under
    // which the wet gains are looked at below.
    Compute(instance, working, positioning, mask, dry, wet, obstructionLowPass, sends);
    // Compute returns gains, so the linear form of the threshold is needed here, unlike the
    // decibel one above.
    const float threshold = AU::SoundEngine::GetVolumeThresholdLinear();
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t lane = 0; lane <= AuSpeaker_Lfe; ++lane) {
            // One louder lane settles it. A gain equal to the threshold still counts as below, as
            // in the decibel comparison.
            if (dry[c].values[lane] > threshold) return false;
            if (sends && wet[c].values[lane] > threshold) return false;
        }
    }
    return true;
}

AURESULT CAuVoiceVolumes::SendSpeakerMatrix(AuPlayingID playingId, uint32_t channelCount,
                                            AuChannelMask channelMask, bool hasWet,
                                            AuSpeakerVector* dry, AuSpeakerVector* wet) {
    if (g_pPlayingMgr == nullptr) return AU_Fail;
    AuSpeakerMatrix matrix;
    // Capped before the loop, which uses the count to index the matrix's pointer arrays.
    matrix.channelCount = std::min(channelCount, kMaxChannels);
    matrix.channelMask = channelMask;
    for (uint32_t c = 0; c < matrix.channelCount; ++c) {
        // The matrix points into the caller's vectors and copies nothing, so they must stay valid
        // throughout the notification.
        matrix.dry[c] = dry[c].values;
        // Needs both the flag and the array, so a caller without wet levels can pass null.
        if (hasWet && wet != nullptr) matrix.wet[c] = wet[c].values;
    }
    g_pPlayingMgr->NotifySpeakerVolumes(playingId, matrix);
    return AU_Success;
}
