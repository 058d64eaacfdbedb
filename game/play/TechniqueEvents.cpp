/*
 * Turns the state of a played gem's technique into game entity events and string effects.
 * UpdateTechniqueEvents reports progress through the sustain and keeps the string display in step
 * with what is detected, and EndTechniqueEvents sends one closing event after the note's end and
 * clears the gem's effect flag. Both take their measurements from Read, which asks the note
 * detection view or, in auto play, makes up a perfect result. The gem itself carries the state
 * between calls: sustainEffectActive and techniqueEnded.
 */
#include "game/play/TechniqueEvents.h"

#include <algorithm>
#include <cstdio>

#include "game/play/NoteClassification.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/PlayPorts.h"

namespace {

// A gem without a chart record has no technique, which lets the callers leave before they use the
// record.
int32_t TechniqueKindOfGem(const TQGem& gem) {
    return gem.noteRecord != nullptr ? TQClassifyTechnique(*gem.noteRecord) : kTechniqueNone;
}

// Truncates toward zero: 0.999 gives 99 and -0.505 gives -50.
int32_t Percent(float fraction) {
    return int32_t(fraction * 100.0f);
}

}  // namespace

// Writes the fret and one slash per bend unit: fret 7 with 2 units gives "7//". The loop leaves
// room for the terminator, so fret 12 with 3 units in a buffer of 4 becomes "12/". When the fret
// alone does not fit, snprintf has already cut and ended the text, and nothing more is written.
void TQBendText(int32_t fret, int32_t bendUnits, char* text, size_t size) {
    int32_t written = std::snprintf(text, size, "%d", fret);
    for (int32_t unit = 0; unit < bendUnits && written >= 0 && size_t(written) + 1 < size; ++unit)
        text[written++] = '/';
    if (written >= 0 && size_t(written) < size) text[written] = '\0';
}

TQTechniqueEvents::TQTechniqueEvents(ITQGameEntityPort& entity, ITQStringEffectsPort& strings)
    : m_entity(entity), m_strings(strings) {}

// The remainder runs from 0 to 32767, so both 0 and 1 can come out.
float TQTechniqueEvents::Random01() {
    return float(m_random() % 32768u) / 32767.0f;
}

TQTechniqueEvents::Reading TQTechniqueEvents::Read(const TQGem& gem) {
    Reading reading;
    // Auto play never asks the detection view. The bend progress is random between -1 and 1, and
    // the intensity is not set, so the sustain effect draws its own random value.
    if (autoPlay) {
        reading.detected = true;
        reading.quality = 1.0f;
        reading.bendProgress = Random01() * 2.0f - 1.0f;
        return reading;
    }
    INoteDetectionView* view = GetNoteDetectionView();
    const int32_t record = gem.matcherRecordIndex;
    // Without a view, a matcher record or an active record, the caller gets the reading as it was
    // constructed.
    if (view == nullptr || record < 0 || !view->IsRecordActive(inputCode, record)) return reading;
    reading.detected = view->GetTechniqueFlag(inputCode, record);
    reading.quality = view->GetTechniqueQuality(inputCode, record);
    if (TechniqueKindOfGem(gem) == kTechniqueTremolo)
        reading.tremoloCount = view->GetTremoloCount(inputCode, record);
    reading.intensity = reading.detected ? view->GetTechniqueIntensity(inputCode, record) : 0.0f;
    reading.bendProgress = view->GetBendProgress(inputCode, record);
    return reading;
}

void TQTechniqueEvents::UpdateTechniqueEvents(TQGem& gem, float T) {
    const TQChartNote* note = gem.noteRecord;
    if (note == nullptr) return;
    const float S = note->sustain;
    // Without a sustain there is no progress to report (and nothing to
    // divide by).
    if (!(S > 0.0f)) return;
    // Runs from 1 at the note's time down to 0 at its end. For a note at 10 s with a sustain of 2
    // s, T = 10.5 gives 0.75 and so 25 percent elapsed.
    float progress = (gem.noteTime + S - T) / S;
    // Has to be taken before the clamp, which would make it true at all times. At T = 9 in the
    // same example the progress is 1.5, so the note reports 0 percent elapsed but does not count
    // as held.
    const bool inRange = progress >= 0.0f && progress <= 1.0f;
    progress = std::clamp(progress, 0.0f, 1.0f);
    const int32_t elapsed = int32_t((1.0f - progress) * 100.0f);

    const int32_t kind = TechniqueKindOfGem(gem);
    // Other techniques have no running update; they only get their end event from
    // EndTechniqueEvents.
    if (kind != kTechniqueTremolo && kind != kTechniqueSlide && kind != kTechniqueBend &&
        kind != kTechniqueSustain && kind != kTechniqueHammerOn && kind != kTechniquePullOff)
        return;
    const Reading reading = Read(gem);
    const int32_t quality = Percent(reading.quality);
    const int32_t fret = gem.isOpenString ? 0 : note->fret;

    TQEventArgs arguments;
    switch (kind) {
        case kTechniqueTremolo:
            arguments.String("Tremolo").Float(S).Int(elapsed);
            // Auto play sends 100 in place of the counted strokes, since Read leaves the count
            // alone there.
            arguments.Int(autoPlay ? 100 : reading.tremoloCount).Bool(reading.detected);
            m_entity.SendEvent("OnTremoloUpdate", &arguments);
            break;
        case kTechniqueSlide:
            arguments.String("Sliding").Float(S).Int(elapsed).Int(quality);
            m_entity.SendEvent("OnSlideToUpdate", &arguments);
            break;
        case kTechniqueBend: {
            char text[64];
            TQBendText(fret, note->bend, text, sizeof(text));
            arguments.String("B").String(text).Float(S).Int(elapsed).Int(quality);
            arguments.Int(Percent(reading.bendProgress));
            m_entity.SendEvent("OnBendUpdate", &arguments);
            break;
        }
        default: {
            const char* label = kind == kTechniqueSustain    ? "Sustaining"
                                : kind == kTechniqueHammerOn ? "Hammer'ing-On"
                                                             : "Pull'ing-Off";
            arguments.String(label).Float(S).Int(elapsed).Int(quality).Bool(reading.detected);
            m_entity.SendEvent("OnSustainUpdate", &arguments);
            break;
        }
    }

    // Detection alone is not enough: outside the note's time span the effects below are taken down
    // even if the technique is still heard.
    const bool held = reading.detected && inRange;
    switch (kind) {
        case kTechniqueSlide:
            gem.sustainEffectActive = held;
            break;
        case kTechniqueBend: {
            // Three bend units or more fill the display: 1 unit gives about 0.33 and 3 units give
            // 1. This target is shown whether or not the player holds the bend.
            const float target = std::clamp(float(note->bend) / 3.0f, 0.0f, 1.0f);
            m_strings.ShowBend(note->string, fret, target, 1, 1.0f);
            if (held) {
                // The player's progress is scaled to the target and then to 70 percent of it: with
                // 3 units and a progress of 0.5, 0.5 * 1 * 0.7 gives 0.35. Negative progress is
                // shown as 0.
                const float shown = std::clamp(
                    float(Percent(reading.bendProgress)) / 100.0f * target * 0.7f, 0.0f, 1.0f);
                m_strings.ShowBend(note->string, fret, shown, 0, 5.0f);
                gem.sustainEffectActive = true;
            } else {
                if (m_strings.IsBendDisplayActive(note->string))
                    m_strings.SetBendDisplay(note->string, 0.0f, 5.0f);
                gem.sustainEffectActive = false;
            }
            break;
        }
        default:
            if (held) {
                // The reported intensity is divided by 100 and kept at 0.1 or more, so a faint but
                // detected note still has a visible effect: 50 gives 0.5 and 5 gives 0.1.
                const float intensity =
                    autoPlay ? Random01() : std::max(0.1f, reading.intensity / 100.0f);
                m_strings.StartSustainEffect(note->string, intensity);
                gem.sustainEffectActive = true;
            } else {
                m_strings.ResetSustainEffect(note->string);
                gem.sustainEffectActive = false;
            }
            break;
    }
}

void TQTechniqueEvents::EndTechniqueEvents(TQGem& gem, float T) {
    const TQChartNote* note = gem.noteRecord;
    const float end = gem.noteTime + (note != nullptr ? note->sustain : 0.0f);
    // The end must be strictly past, and the flag lets the rest run once per gem, however often
    // this is called afterwards.
    if (!(T > end) || gem.techniqueEnded) return;
    gem.techniqueEnded = true;
    const int32_t kind = TechniqueKindOfGem(gem);
    // A gem without a chart record leaves here too, as its kind is none, so the code below can use
    // note without a test.
    if (kind == kTechniqueNone || kind == kTechniqueFretHandMute) {
        gem.sustainEffectActive = false;
        return;
    }
    int32_t quality = 0;
    // Only these four kinds carry a quality in their end event; the others send just the hit
    // result.
    if (kind == kTechniqueTremolo || kind == kTechniqueSlide || kind == kTechniqueBend ||
        kind == kTechniqueSustain)
        quality = autoPlay ? 100 : Percent(Read(gem).quality);

    TQEventArgs arguments;
    const char* name = nullptr;
    switch (kind) {
        case kTechniqueTremolo:
            name = "OnTremoloEnd";
            break;
        case kTechniqueSlide:
            name = "OnSlideToEnd";
            break;
        case kTechniqueBend:
            name = "OnBendEnd";
            break;
        case kTechniqueSustain:
            name = "OnSustainEnd";
            break;
        case kTechniqueHarmonic:
            name = "OnHarmonicEnd";
            break;
        case kTechniquePalmMute:
            name = "OnPalmMuteEnd";
            break;
        case kTechniqueHammerOn:
            name = "OnHammerOnEnd";
            break;
        case kTechniquePullOff:
            name = "OnPullOffEnd";
            break;
        case kTechniqueSlap:
            name = "OnSlapEnd";
            break;
        default:
            name = "OnPluckEnd";
            break;
    }
    if (kind == kTechniqueTremolo || kind == kTechniqueSlide || kind == kTechniqueBend ||
        kind == kTechniqueSustain)
        arguments.Int(quality);
    arguments.Bool(gem.hitResult);
    m_entity.SendEvent(name, &arguments);

    // Takes down what the updates put on the string; for a bend both the target and the player's
    // own display go back to 0.
    if (kind == kTechniqueTremolo || kind == kTechniqueSustain) {
        m_strings.ResetSustainEffect(note->string);
    } else if (kind == kTechniqueBend) {
        const int32_t fret = gem.isOpenString ? 0 : note->fret;
        m_strings.ShowBend(note->string, fret, 0.0f, 0, 5.0f);
        m_strings.ShowBend(note->string, fret, 0.0f, 1, 1.0f);
    }
    gem.sustainEffectActive = false;
}
