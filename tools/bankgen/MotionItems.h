// Bank items of motion output: the motion bus (item 16), written in the
// bus layout.
#pragma once

#include "tools/bankgen/ItemWriter.h"

namespace bankgen {

// Type 16. The first motion bus a bank set loads becomes the master motion
// bus.
Item MotionBusItem(const BusDescription& bus, bool motionData);

}  // namespace bankgen
