// Container items, field by field in the order the engine reads them.
#include "tools/bankgen/ContainerItems.h"

#include "tools/bankgen/BankBytes.h"

namespace bankgen {

namespace {

// An empty list still writes its count of 0. Two ids take 4 + 8 = 12 bytes.
void AppendContainerIds(BankBytes& out, const std::vector<uint32_t>& ids) {
    out.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) out.U32(id);
}

// Leaves the count to the caller because its width differs: 16 bits before a game parameter's
// points, 32 bits before a child's crossfade.
void AppendContainerPoints(BankBytes& out, const std::vector<CurvePoint>& points) {
    for (const CurvePoint& point : points) {
        out.F32(point.x);
        out.F32(point.y);
        out.U32(point.shape);
    }
}

}  // namespace

// Type and id stay outside the body, since HierarchyBody writes them in front of it. For three
// children with three playlist entries, 24 + 16 + 17 = 57 bytes follow the node block.
Item RanSeqContainerItem(const RanSeqDescription& container) {
    BankBytes body;
    body.Bytes(container.nodeBlock);
    body.U16(container.loopCount);
    body.F32(container.transitionTimeMs);
    body.F32(container.transitionOffsetMinMs);
    body.F32(container.transitionOffsetMaxMs);
    body.U16(container.avoidRepeatCount);
    body.U8(container.transitionMode);
    body.U8(container.randomMode);
    body.U8(container.mode);
    // A fixed byte between the mode and the four flags. Dropping it would shift every flag and the
    // child list by one byte.
    body.U8(0);
    body.U8(container.resetAtEachPlay ? 1 : 0);
    body.U8(container.reverseAtEnd ? 1 : 0);
    body.U8(container.continuous ? 1 : 0);
    body.U8(container.globalState ? 1 : 0);
    AppendContainerIds(body, container.children);
    // The playlist count has 16 bits, unlike the 32-bit child count before it. The playlist
    // repeats child ids because each entry carries a weight.
    body.U16(static_cast<uint16_t>(container.playlist.size()));
    for (const PlaylistEntry& entry : container.playlist) {
        body.U32(entry.childId);
        body.U8(entry.weight);
    }
    return Item{AuBankItem_RanSeqContainer, container.id, body.Take()};
}

// Three counted lists follow the fixed fields: all children, the children of each value, and the
// settings of each child. With two children and two values of one child each, they take 12, 28 and
// 40 bytes.
Item SwitchContainerItem(const SwitchDescription& container) {
    BankBytes body;
    body.Bytes(container.nodeBlock);
    body.U32(container.groupType);
    body.U32(container.groupId);
    body.U32(container.defaultValue);
    body.U8(container.continuous ? 1 : 0);
    AppendContainerIds(body, container.children);
    body.U32(static_cast<uint32_t>(container.values.size()));
    for (const SwitchValueList& list : container.values) {
        body.U32(list.valueId);
        // Each value has its own counted list, so one value may select several children or none.
        AppendContainerIds(body, list.children);
    }
    body.U32(static_cast<uint32_t>(container.settings.size()));
    for (const SwitchChildSettings& settings : container.settings) {
        body.U32(settings.childId);
        body.U8(settings.playFirstOnly ? 1 : 0);
        body.U8(settings.continueAcrossSwitch ? 1 : 0);
        body.U32(settings.onSwitchAway);
        body.U32(settings.fadeOutMs);
        body.U32(settings.fadeInMs);
    }
    return Item{AuBankItem_SwitchContainer, container.id, body.Take()};
}

// The node block carries no length here or in the other containers, so a wrongly sized one
// displaces everything after it.
Item ActorMixerItem(const ActorMixerDescription& mixer) {
    BankBytes body;
    body.Bytes(mixer.nodeBlock);
    AppendContainerIds(body, mixer.children);
    return Item{AuBankItem_ActorMixer, mixer.id, body.Take()};
}

// The container's own child list comes before the layers, and each layer then names the children
// it acts on, so a child can be in the container without being in a layer.
Item LayerContainerItem(const LayerContainerDescription& container) {
    BankBytes body;
    body.Bytes(container.nodeBlock);
    AppendContainerIds(body, container.children);
    body.U32(static_cast<uint32_t>(container.layers.size()));
    for (const LayerDescription& layer : container.layers) {
        body.U32(layer.id);
        // This count and the point count below have 16 bits, while the layer and child counts have
        // 32.
        body.U16(static_cast<uint16_t>(layer.rtpcs.size()));
        for (const LayerRtpc& rtpc : layer.rtpcs) {
            body.U32(rtpc.effectId);
            body.U32(rtpc.rtpcId);
            body.U32(rtpc.paramId);
            body.U8(rtpc.scaling);
            body.U16(static_cast<uint16_t>(rtpc.points.size()));
            AppendContainerPoints(body, rtpc.points);
        }
        body.U32(layer.crossfadeRtpcId);
        body.F32(layer.defaultCrossfade);
        body.U32(static_cast<uint32_t>(layer.children.size()));
        for (const LayerChild& child : layer.children) {
            body.U32(child.childId);
            // An empty curve writes a count of 0 and no points, so the next child follows at once.
            body.U32(static_cast<uint32_t>(child.crossfade.size()));
            AppendContainerPoints(body, child.crossfade);
        }
    }
    return Item{AuBankItem_LayerContainer, container.id, body.Take()};
}

}  // namespace bankgen
