// The builds of single-note gems: the item's set-up from its chart note,
// the lane marker, and the shapes a note takes (a plain head, an open-string
// bar over the anchor, a sustain with its segmented tail, a slide, a bend)
// with the small technique pieces on the head.
//
// Index: [SECTION] helpers - the note - sustain - slide and bend - pieces.
#include <algorithm>
#include <cmath>

#include "game/play/NoteClassification.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/BeatItem.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

namespace {

constexpr float kTailLead = 80.0f;        // the head covers this much of a tail
constexpr float kSegmentLength = 100.0f;  // a tail segment without a readable length
constexpr float kMutedDepth = -480.0f;    // x of a fraction while input is muted
constexpr double kFlashTime = 0.1;        // a head's look plays this long
constexpr int32_t kMaxSegments = 256;     // bounds a tail against a broken model

const char* const kTremoloLooks[6] = {"color_red",    "color_yellow", "color_blue",
                                      "color_orange", "color_green",  "color_purple"};

bool InvertedLayout(const TQNotewayLayout& layout) {
    return layout.invertedStrings != 0 && layout.orientationFlag != 0;
}

// The head of a sustained fretted note by the first technique it has.
uint32_t SustainHeadModel(const TQChartNote& note) {
    int32_t look = kNoteLookPlain;
    if (note.palmMute != 0)
        look = kNoteLookPalmMute;
    else if (note.harmonic != 0)
        look = kNoteLookHarmonic;
    else if (note.tremolo != 0)
        look = kNoteLookTremolo;
    else if (note.hammerOn != 0)
        look = kNoteLookHammerOn;
    else if (note.pullOff != 0)
        look = kNoteLookPullOff;
    return TQGetNoteLookModelId(look, note.string);
}

std::string LitLook(int32_t string) {
    const char* colour = TQGetStringColorName(string);
    return colour != nullptr ? tqhighway::Format("color_%s", colour, 0) : std::string();
}

std::string UnlitLook(int32_t string) {
    const char* colour = TQGetStringColorName(string);
    return colour != nullptr ? tqhighway::Format("color_%s_off", colour, 0) : std::string();
}

}  // namespace

//===--- [SECTION] helpers ------------------------------------------------===//

namespace tqgems {

// Plays a look on a part at a speed; with `channel` it is stopped again after
// the flash time.
void PlayOnPart(TQBeatItem& item, TQGemPart& part, const std::string& look, float speed,
                char channel) {
    ITQHighwayWorld& world = *item.Game()->world;
    const int32_t sequence = TQPlayEntitySequence(world, part.entity, look, speed, false);
    if (sequence == kTQNoSequence) {
        item.Warn(TQBeatItem::kWarnSequence);
        return;
    }
    if (channel == 'A') {
        part.sequenceA = sequence;
        part.stopAPending = true;
        part.timeLeftA = kFlashTime;
    } else if (channel == 'B') {
        part.sequenceB = sequence;
        part.stopBPending = true;
        part.timeLeftB = kFlashTime;
    }
}

// The lit and unlit looks of a part; the colour switch when it has both.
void SetLooks(TQBeatItem& item, TQGemPart& part, int32_t string) {
    ITQHighwayWorld& world = *item.Game()->world;
    part.litSequence = TQGetEntitySequenceID(world, part.entity, LitLook(string));
    part.unlitSequence = TQGetEntitySequenceID(world, part.entity, UnlitLook(string));
    if (part.litSequence == kTQNoSequence || part.unlitSequence == kTQNoSequence)
        item.Warn(TQBeatItem::kWarnSequence);
    part.colourSwitch = part.litSequence != kTQNoSequence && part.unlitSequence != kTQNoSequence;
}

// The part's offset: its entity's offset property plus the item's jitter.
void OffsetPart(TQBeatItem& item, TQGemPart& part) {
    tov::Point3 own;
    item.Game()->world->ReadPoint3(part.entity, TQBeatItem::kOffsetProperty, own);
    part.offset = tqhighway::Plus(own, item.presentation.partOffset);
}

// How far towards the spawn row a piece reaches from the near row at the
// fraction: the depths of the column's point there and of its near row
// apart, not their distance, so a lane that rises or narrows on its way
// does not lengthen the piece; 480 units a span while input is muted.
float DepthLength(TQBeatGame& game, int32_t column, float fraction) {
    if (game.inputMuted) return -kMutedDepth * fraction;
    if (game.lanes == nullptr) return 0.0f;
    return TQNotewayLanes::DepthOf(game.lanes->GetDepthPoint(column, fraction)) -
           TQNotewayLanes::DepthOf(game.lanes->GetLanePoint(column, TQNotewayLanes::kEnd));
}

tov::Point3 NearRow(TQBeatGame& game, int32_t column) {
    return game.lanes != nullptr ? game.lanes->GetLanePoint(column, TQNotewayLanes::kEnd)
                                 : tov::Point3();
}

bool ValidFret(int32_t fret) {
    return fret >= 1 && fret <= 26;
}

// The fret column a note is played in; an open string has none on the
// highway and is played over its anchor's, the item's fret.
int32_t NoteColumn(const TQChartNote& note, int32_t itemFret) {
    return note.fret > 0 ? note.fret : itemFret;
}

// A body's "bone_1" moved in the world to a depth and a place on the fret
// axis, its height kept.
bool SetFarBone(KyNode* root, float depth, float fretAxis) {
    tov::Point3 at;
    if (!TQGetNodeWorldPosition(root, "bone_1", at)) return false;
    at.x = -depth;
    at.y = fretAxis;
    return TQSetNodeWorldPosition(root, "bone_1", at);
}

}  // namespace tqgems

using namespace tqgems;

//===--- [SECTION] the note -----------------------------------------------===//

bool TQBeatItem::BuildNote(TQBeatGame& game, const TQChartNote& chartNote) {
    SetupNote(game, {chartNote.time, chartNote.string, chartNote.fret, -1, false});
    if (!std::isfinite(chartNote.time) || !std::isfinite(chartNote.sustain) ||
        !(game.highwaySpan > 0.0f)) {
        Warn(kWarnBadInput);
        return false;
    }
    AttachChartNote(&chartNote, nullptr);
    looks.ChooseResultLooks(LookView());
    const int32_t level =
        chartNote.iteration <= 256 ? game.LevelOfIteration(chartNote.iteration) : game.defaultLevel;
    if (level == -1) Warn(kWarnLevel);
    presentation.level = level;
    if (chartNote.fret == 0) {
        // An iteration without a level (warned above) has no anchors to ask.
        int32_t anchor = -1;
        if (game.chart != nullptr && level >= 0 && size_t(level) < game.chart->levels.size() &&
            game.chart->FindIndexAtTime(chartNote.time, level, anchor))
            fret = game.chart->levels[size_t(level)].anchors[size_t(anchor)].fret;
        else
            fret = game.defaultAnchorFret;
        if (fret <= 0) fret = 1;
    } else {
        const uint16_t beats = presentation.approachBeats;
        presentation.approachDuration = ApproachDuration(beats == 0xFFFF ? 4.0f : float(beats));
        presentation.tiltOn = true;
        if (laneMarkers.empty()) SpawnLaneMarker(chartNote.string, fret);
    }
    if (chartNote.bend != 0) {
        BuildBend(level, chartNote);
        return true;
    }
    if (chartNote.slideTarget != -1) {
        BuildSlide(level, chartNote);
        return true;
    }
    if (chartNote.sustain > 0.0f) {
        rebuild = std::make_unique<TQItemRebuild>();
        rebuild->kind = TQItemRebuild::kNote;
        rebuild->level = level;
        rebuild->note = &chartNote;
        BuildSustain(level, chartNote);
        return true;
    }
    ITQHighwayWorld& world = *game.world;
    if (chartNote.fret == 0) {
        TQStretchOverAnchor(game, level, chartNote, GetEntityID());
        AddTechniqueParts(chartNote, chartNote.string, fret);
        return true;
    }
    if (chartNote.tremolo != 0) {
        TQResetEntityAnimation(world, GetEntityID());
        if (chartNote.string >= 0 && chartNote.string < 6)
            RequestAnimationA(kTremoloLooks[chartNote.string]);
        RequestAnimationB("NoteBase");
        return true;
    }
    if (chartNote.slap != -1) {
        AddSlapPart(chartNote.string, chartNote, chartNote.fret, nullptr, true, false);
        return true;
    }
    if (chartNote.pluck != -1) {
        AddPluckPart(chartNote.string, chartNote, chartNote.fret, nullptr, true, false);
        return true;
    }
    if (chartNote.palmMute != 0 || chartNote.harmonic != 0 || chartNote.hammerOn != 0 ||
        chartNote.pullOff != 0)
        return true;
    TQResetEntityAnimation(world, GetEntityID());
    RequestAnimationB("NoteBase");
    return true;
}

void TQBeatItem::SpawnLaneMarker(int32_t string, int32_t markerFret) {
    const TQGemRole role =
        InvertedLayout(m_game->Layout()) ? kGemLaneMarkerInverted : kGemLaneMarker;
    const uint32_t model = TQGemModelId(role, string);
    if (model == 0) {
        Warn(kWarnString);
        return;
    }
    const tun::EntityID entity = m_game->world->SpawnFromPool(model);
    if (entity == tun::kInvalidEntityID) {
        Warn(kWarnSpawn);
        return;
    }
    if (string == -1 || markerFret == -1) {
        m_game->world->Despawn(entity);
        return;
    }
    m_game->world->PrepareFadeMeshes(entity);
    laneMarkers.push_back({false, string, markerFret, entity, time});
}

//===--- [SECTION] sustain ------------------------------------------------===//

bool TQBeatItem::StartPieces(int32_t level, const TQChartNote& chartNote) {
    presentation.spanCopy = m_game->highwaySpan;
    presentation.level = level;
    if (chartNote.string < 0 || chartNote.string > 5) Warn(kWarnString);
    if (ValidFret(fret)) return true;
    Warn(kWarnFret);
    return false;
}

void TQBeatItem::BuildSustain(int32_t level, const TQChartNote& chartNote) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    if (!StartPieces(level, chartNote)) return;
    const int32_t string = chartNote.string;
    const bool open = chartNote.fret == 0;
    const bool tremolo = chartNote.tremolo != 0;
    const std::string unlit = UnlitLook(string);
    const float sustain = chartNote.sustain;
    const float f = sustain / game.highwaySpan;
    const float tail = DepthLength(game, fret, f);

    const uint32_t head = open ? TQGemModelId(kGemOpenHead, string) : SustainHeadModel(chartNote);
    MarkPartsOfModel(head);
    {
        TQGemPart& part = GetOrCreateLanePart(head, true, chartNote.time, string, fret);
        part.tiltOn = !open;
        part.length = 0.0f;
        if (part.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, part);
            if (open) {
                TQStretchOverAnchor(game, level, chartNote, part.entity);
            } else {
                PlayOnPart(*this, part, "NoteBase", 2.0f, 'B');
                if (tremolo && string >= 0 && string < 6)
                    PlayOnPart(*this, part, kTremoloLooks[string], 2.0f, 'A');
            }
        }
    }
    if (open) AddTechniqueParts(chartNote, string, fret);

    const float limit = std::max(tail - kTailLead, 0.0f);
    const uint32_t segmentModel = open ? (tremolo ? kTQTailSegmentOpenTremolo : kTQTailSegmentOpen)
                                       : (tremolo ? kTQTailSegmentTremolo : kTQTailSegment);
    MarkPartsOfModel(segmentModel);
    float pos = 0.0f;
    for (int32_t count = 0; pos < limit && count < kMaxSegments; ++count) {
        TQGemPart& segment = GetOrCreatePart(segmentModel, true);
        float s = kSegmentLength;
        if (segment.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, segment);
            KyNode* root = TQGetEntityActorRoot(world, segment.entity);
            if (root == nullptr) {
                Warn(kWarnActor);
                pos += s;
                continue;
            }
            tov::Point3 at;
            if (open) {
                if (TQGetNodeWorldPosition(root, "Bone_LeftBack", at)) {
                    const float length = std::fabs(tqhighway::WorldOf(root).x - at.x);
                    if (length > 1.0f && std::isfinite(length)) s = length;
                }
                TQRigBox(*this, fret, nullptr, segment.entity);
            } else if (TQGetBoneTailPosition(root, at)) {
                const float length = std::fabs(at.z);
                if (length > 1.0f && std::isfinite(length)) s = length;
            }
            segment.time = pos / tail * sustain + chartNote.time;
            segment.length = s / tail * sustain;
            segment.string = string;
            segment.fret = fret;
            segment.placement = TQGemPart::kLaneAndLocator;
            SetLooks(*this, segment, string);
            PlayOnPart(*this, segment, unlit, 2.0f, 0);
        }
        pos += s;
    }

    const uint32_t endModel = open ? (tremolo ? kTQTailEndOpenTremolo : kTQTailEndOpen)
                                   : (tremolo ? kTQTailEndTremolo : kTQTailEnd);
    MarkPartsOfModel(endModel);
    if (pos < tail) {
        TQGemPart& end = GetOrCreateLanePart(endModel, true, pos / tail * sustain + chartNote.time,
                                             string, fret);
        end.length = sustain;
        if (end.entity != tun::kInvalidEntityID) {
            SetLooks(*this, end, string);
            OffsetPart(*this, end);
            const float rest = tail - pos;
            if (open) {
                TQRigBox(*this, fret, &rest, end.entity);
            } else {
                KyNode* root = TQGetEntityActorRoot(world, end.entity);
                if (root == nullptr) {
                    // The tail cannot be laid out; what is marked stays.
                    Warn(kWarnActor);
                    return;
                }
                TQSetNodeLocalPosition(root, "bone_tail", {0.0f, 0.0f, rest});
            }
            PlayOnPart(*this, end, unlit, 2.0f, 0);
        }
    }
    RemoveMarkedParts();
}

//===--- [SECTION] slide and bend -----------------------------------------===//

// The head of a slide or a bend: placed on its lane, tilting in over its
// approach beats, stretched over the anchor when open, else lit.
void TQBeatItem::PlaceLitHead(uint32_t headModel, int32_t level, const TQChartNote& chartNote,
                              bool open, const std::string& lit, const std::string& unlit) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    TQGemPart& head = GetOrCreateLanePart(headModel, true, chartNote.time, chartNote.string, fret);
    if (head.entity == tun::kInvalidEntityID) return;
    uint16_t beats = 4;
    world.ReadUInt16(head.entity, kApproachBeatsProperty, beats);
    head.tiltOn = true;
    head.approachDuration = ApproachDuration(float(beats));
    OffsetPart(*this, head);
    if (open) {
        TQStretchOverAnchor(game, level, chartNote, head.entity);
    } else {
        PlayOnPart(*this, head, unlit, 2.0f, 'A');
        PlayOnPart(*this, head, "NoteBase", 2.0f, 'B');
        PlayOnPart(*this, head, lit, 2.0f, 0);
    }
}

void TQBeatItem::BuildSlide(int32_t level, const TQChartNote& chartNote) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    if (!StartPieces(level, chartNote)) return;
    const int32_t string = chartNote.string;
    const bool open = chartNote.fret == 0;
    const int32_t target = chartNote.slideTarget == 0 ? 1 : chartNote.slideTarget;
    const float sustain = chartNote.sustain;
    presentation.partsDuration = sustain;
    const std::string lit = LitLook(string), unlit = UnlitLook(string);
    // Rebuilt in place: the three pieces revive their entities.
    const uint32_t headModel = TQGemModelId(open ? kGemOpenHead : kGemSlideHead, string);
    const uint32_t bodyModel = TQGemModelId(kGemSlideBody, string);
    const uint32_t endModel = TQGemModelId(kGemSlideEnd, string);
    MarkPartsOfModel(headModel);
    MarkPartsOfModel(bodyModel);
    MarkPartsOfModel(endModel);
    PlaceLitHead(headModel, level, chartNote, open, lit, unlit);
    {
        TQGemPart& body = GetOrCreateLanePart(bodyModel, true, chartNote.time, string, fret);
        body.length = sustain;
        // A body that did not spawn has nothing to rig; the end piece still
        // comes. A body without its actor stops the build.
        if (body.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, body);
            KyNode* root = TQGetEntityActorRoot(world, body.entity);
            if (root == nullptr) {
                Warn(kWarnActor);
                RemoveMarkedParts();
                return;
            }
            // The body's far bone goes as deep as the slide lasts, over to
            // the target's column from the note's own.
            const float f = sustain / game.highwaySpan;
            const float t = DepthLength(game, target, f);
            const float q = TQNotewayLanes::FretAxisOf(NearRow(game, target)) -
                            TQNotewayLanes::FretAxisOf(NearRow(game, NoteColumn(chartNote, fret)));
            SetLooks(*this, body, string);
            if (!SetFarBone(root, TQNotewayLanes::DepthOf(tqhighway::WorldOf(root)) + t,
                            TQNotewayLanes::FretAxisOf(tqhighway::WorldOf(root)) + q))
                Warn(kWarnNode);
            PlayOnPart(*this, body, unlit, 2.0f, 0);
        }
    }
    {
        TQGemPart& end =
            GetOrCreateLanePart(endModel, true, chartNote.time + sustain, string, target);
        if (end.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, end);
            PlayOnPart(*this, end, lit, 2.0f, 0);
        }
    }
    RemoveMarkedParts();
}

void TQBeatItem::BuildBend(int32_t level, const TQChartNote& chartNote) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    if (!StartPieces(level, chartNote)) return;
    const int32_t string = chartNote.string;
    const bool open = chartNote.fret == 0;
    const float sustain = chartNote.sustain;
    presentation.partsDuration = sustain;
    const std::string lit = LitLook(string), unlit = UnlitLook(string);
    const bool lowHalf = (string <= 2) != InvertedLayout(game.Layout());
    const uint32_t headModel =
        open ? TQGemModelId(kGemOpenHead, string) : (lowHalf ? kTQBendHeadLow : kTQBendHeadHigh);
    const uint32_t bodyModel = lowHalf ? kTQBendBodyLow : kTQBendBodyHigh;
    MarkPartsOfModel(headModel);
    MarkPartsOfModel(bodyModel);
    PlaceLitHead(headModel, level, chartNote, open, lit, unlit);
    {
        TQGemPart& body = GetOrCreateLanePart(bodyModel, true, chartNote.time, string, fret);
        body.length = sustain;
        if (body.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, body);
            KyNode* root = TQGetEntityActorRoot(world, body.entity);
            if (root == nullptr) {
                Warn(kWarnActor);
                RemoveMarkedParts();
                return;
            }
            // Along the body's own depth (its z, as the tail's) as far as the
            // bend lasts, across by the item's column from the note's.
            const float f = sustain / game.highwaySpan;
            const float across =
                TQNotewayLanes::FretAxisOf(NearRow(game, fret)) -
                TQNotewayLanes::FretAxisOf(NearRow(game, NoteColumn(chartNote, fret)));
            SetLooks(*this, body, string);
            TQSetNodeLocalPosition(root, "bone_1", {across, 0.0f, DepthLength(game, fret, f)});
            PlayOnPart(*this, body, unlit, 2.0f, 0);
        }
    }
    RemoveMarkedParts();
}

//===--- [SECTION] pieces -------------------------------------------------===//

void TQBeatItem::AddTechniqueParts(const TQChartNote& chartNote, int32_t string,
                                   int32_t pieceFret) {
    if (chartNote.slap != -1) {
        if (AddSlapPart(string, chartNote, pieceFret, &presentation.partOffset, false, true))
            return;
    } else if (chartNote.pluck != -1) {
        if (AddPluckPart(string, chartNote, pieceFret, &presentation.partOffset, false, true))
            return;
    }
    uint32_t model = 0;
    if (chartNote.palmMute != 0)
        model = TQGemModelId(kGemPalmMutePiece, string);
    else if (chartNote.tremolo != 0)
        model = TQGemModelId(kGemTremoloPiece, string);
    else if (chartNote.pullOff != 0)
        model = TQGemModelId(kGemPullOffPiece, string);
    if (model == 0) return;
    MarkPartsOfModel(model);
    TQGemPart& part = GetOrCreateLanePart(model, true, chartNote.time, string, pieceFret);
    part.length = 0.0f;
    part.tiltOn = false;
    if (part.entity == tun::kInvalidEntityID) return;
    OffsetPart(*this, part);
    // The piece sits on the next fret bar; without that bar it keeps its
    // offset.
    tov::Point3 bar, locator;
    if (m_game->strings != nullptr && pieceFret + 1 >= 1 &&
        m_game->strings->GetFretBarPosition(pieceFret + 1, true, bar) &&
        m_game->strings->GetStringFretPosition(pieceFret, string + 1, 1, locator))
        part.offset.y += bar.y - locator.y;
}

namespace {

bool AddBodyPart(TQBeatItem& item, TQGemRole role, int32_t string, const TQChartNote& note,
                 int32_t fret, const tov::Point3* extraOffset, bool tilt) {
    const std::string name = TQGemModelName(role, string);
    const uint32_t model = TQGemModelId(role, string);
    if (name.empty() || model == 0) {
        item.Warn(TQBeatItem::kWarnModel);
        return false;
    }
    TQGemPart& part = item.GetOrCreateLanePart(model, false, note.time, string, fret);
    part.tasks = std::make_unique<TQPartTaskList>();
    part.tasks->Add(std::make_unique<TQPartModelTask>(item, model, name));
    if (extraOffset != nullptr)
        part.tasks->Add(std::make_unique<TQPartOffsetTask>(item, *extraOffset));
    if (tilt) part.tasks->Add(std::make_unique<TQPartTiltTask>(item));
    return true;
}

}  // namespace

bool TQBeatItem::AddSlapPart(int32_t string, const TQChartNote& chartNote, int32_t pieceFret,
                             const tov::Point3* extraOffset, bool tilt, bool panel) {
    return AddBodyPart(*this, panel ? kGemPanelSlap : kGemNoteSlap, string, chartNote, pieceFret,
                       extraOffset, tilt);
}

bool TQBeatItem::AddPluckPart(int32_t string, const TQChartNote& chartNote, int32_t pieceFret,
                              const tov::Point3* extraOffset, bool tilt, bool panel) {
    return AddBodyPart(*this, panel ? kGemPanelPluck : kGemNotePluck, string, chartNote, pieceFret,
                       extraOffset, tilt);
}
