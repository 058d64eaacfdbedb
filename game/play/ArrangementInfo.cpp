// Defaults of the arrangement record.
#include "game/play/ArrangementInfo.h"

TQArrangementInfo::TQArrangementInfo() {
    for (float& density : dynamicVisualDensity) density = 1.0f;
}
