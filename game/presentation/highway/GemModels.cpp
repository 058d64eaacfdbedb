// The per-string models of the gems' pieces, by role.
#include "game/presentation/highway/GemModels.h"

#include "game/play/NoteClassification.h"

namespace {

constexpr uint32_t kRoleBase = 0x6E470000;
const char* const kSuffixes[6] = {"E", "A", "D", "G", "B", "E7"};
const char* const kRoleNames[kGemRoleCount] = {
    "LaneMarker", "LaneMarkerInverted", "OpenHead", "SlideHead", "SlideBody", "SlideEnd", "PalmMute",
    "Tremolo",    "PullOff",            "",         "",         "",          "",         "ChordString",
    "ChordOpenString"};

bool Valid(TQGemRole role, int32_t string) { return role < kGemRoleCount && string >= 0 && string < 6; }

}  // namespace

uint32_t TQGemModelId(TQGemRole role, int32_t string) {
    return Valid(role, string) ? kRoleBase + (uint32_t(role) << 8) + uint32_t(string) : 0;
}

const char* TQGemStringSuffix(int32_t string) { return string >= 0 && string < 6 ? kSuffixes[string] : nullptr; }

std::string TQGemModelName(TQGemRole role, int32_t string) {
    if (!Valid(role, string)) return std::string();
    switch (role) {
    case kGemNoteSlap: return TQGetBodyPartModelName(kBodyPartNoteSlap, string);
    case kGemPanelSlap: return TQGetBodyPartModelName(kBodyPartPanelSlap, string);
    case kGemNotePluck: return TQGetBodyPartModelName(kBodyPartNotePluck, string);
    case kGemPanelPluck: return TQGetBodyPartModelName(kBodyPartPanelPluck, string);
    default: return std::string("TQGem_") + kRoleNames[role] + "_" + kSuffixes[string];
    }
}
