// The clips of the highway kit's actors: each sequence the actor files name
// is a clip of its length, cycle and "end" key whose evaluators move the
// parts it plays on. The loops pulse (scale 1 -> 1.15 -> 1), FX_Hit grows
// the look (0.6 -> 1.4), FX_Success_Single and FX_Fail_Single flash the
// marker, Shape_Fret_NN stretches the marker's shape towards fret NN,
// String_Vibrato shakes and String_Bend lifts the string, FingerBar_0N lays
// the bar across N strings, Arrow_Spin turns the arrow and the pegs; the
// "_reset" clips put the shape back. The other clips pose nothing.
#pragma once

#include <string>

#include "engine/animation/sequences/KySequenceData.h"

namespace highwaykit {

KyPointer<KySequenceData> BuildClip(const std::string& name);
// The clip's line ("sequence "<name>": <s> s, end key "end", LOOP") and one
// line per evaluator: its target and the keys of each channel.
std::string DescribeClip(const KySequenceData& clip);

}  // namespace highwaykit
