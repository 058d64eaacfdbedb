#include "tools/bankgen/MotionItems.h"

namespace bankgen {

namespace {
constexpr uint8_t kMotionBusItem = 16;
}  // namespace

Item MotionBusItem(const BusDescription& bus, bool motionData) {
    Item item = BusItem(bus, motionData);
    item.type = kMotionBusItem;
    return item;
}

}  // namespace bankgen
