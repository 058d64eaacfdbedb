// Node blocks of generated banks.
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

// Writes the settings of a node field by field into a BankBytes buffer, so the order of the calls
// is the layout and moving one shifts everything behind it. Lists are preceded by their count, and
// some blocks stop early when a leading flag, count or id says that nothing follows.
// AppendActorNodeBase chains the actor blocks, ActorNodeBlock runs it on a fresh buffer and
// returns the bytes, and PlainNodeBlock feeds that with a mostly default base. The two bus
// functions stand outside this chain.
void AppendFxEntries(BankBytes& out, const FxBlock& fx) {
    for (const FxSlotEntry& entry : fx.entries) {
        out.U8(entry.slot);
        out.U32(entry.fxId);
        out.U8(entry.shared ? 1 : 0);
        out.U8(entry.rendered ? 1 : 0);
    }
}

void AppendRanged(BankBytes& out, const RangedValue& value) {
    out.F32(value.value);
    out.F32(value.minimum);
    out.F32(value.maximum);
}

}  // namespace

// An empty list gives two bytes, the override flag and a count of 0, and the bypass bits are not
// written. Each entry takes 7 bytes, so two entries make 2 + 1 + 14 = 17. The count is one byte,
// which limits a block to 255 entries.
void AppendActorFx(BankBytes& out, const FxBlock& fx) {
    out.U8(fx.overrideParent ? 1 : 0);
    out.U8(static_cast<uint8_t>(fx.entries.size()));
    if (fx.entries.empty()) return;
    out.U8(fx.bypass);
    AppendFxEntries(out, fx);
}

void AppendBusFx(BankBytes& out, const FxBlock& fx, bool environmentBus) {
    out.U8(static_cast<uint8_t>(fx.entries.size()));
    // Unlike an actor, an environment bus keeps its bypass byte even without effects. The flag
    // comes in apart from BusParams::environmentBus, so the caller has to keep the two in step.
    if (fx.entries.empty() && !environmentBus) return;
    out.U8(fx.bypass);
    AppendFxEntries(out, fx);
}

void AppendActorParams(BankBytes& out, const ActorParams& params) {
    AppendRanged(out, params.volume);
    AppendRanged(out, params.lfe);
    AppendRanged(out, params.pitch);
    AppendRanged(out, params.lowPass);
}

void AppendBusParams(BankBytes& out, const BusParams& params) {
    out.F32(params.volume);
    out.F32(params.lfe);
    out.F32(params.pitch);
    out.F32(params.lowPass);
    out.U8(params.killNewest ? 1 : 0);
    out.U8(params.useVirtual ? 1 : 0);
    out.U16(params.maxInstances);
    out.U8(params.limitHeldHere ? 1 : 0);
    out.U16(params.channelMask);
    // No field of BusParams feeds these two bytes, but they hold their place in the layout:
    // without them the environment flag would move forward.
    out.U16(0);
    out.U8(params.environmentBus ? 1 : 0);
}

void AppendPositioning(BankBytes& out, const Positioning& positioning) {
    out.U8(positioning.overrideParent ? 1 : 0);
    if (!positioning.overrideParent) return;
    out.U32(positioning.centerPercent);
    out.F32(positioning.panX);
    out.F32(positioning.panY);
    out.U8(positioning.threeD ? 1 : 0);
    // A 2-D node ends after the panner flag, 15 bytes in all; its kind, attenuation and path
    // fields are dropped even when set.
    if (!positioning.threeD) {
        out.U8(positioning.pannerEnabled ? 1 : 0);
        return;
    }
    out.U32(positioning.kind);
    out.U32(positioning.attenuationId);
    out.U8(positioning.spatialized ? 1 : 0);
    // Kinds other than 2 and 3 add nothing after the spatialized flag.
    if (positioning.kind == 3) {
        out.U8(positioning.updateEachFrame ? 1 : 0);
    } else if (positioning.kind == 2) {
        out.U32(positioning.pathMode);
        out.U8(positioning.loop ? 1 : 0);
        out.U32(positioning.transitionTimeMs);
        out.U8(positioning.pathFlag ? 1 : 0);
        out.U32(static_cast<uint32_t>(positioning.vertices.size()));
        for (const PathVertex& vertex : positioning.vertices) {
            out.F32(vertex.x);
            out.F32(vertex.y);
            out.F32(vertex.z);
            out.U32(static_cast<uint32_t>(vertex.durationMs));
        }
        out.U32(static_cast<uint32_t>(positioning.items.size()));
        for (const PathItem& item : positioning.items) {
            out.U32(item.firstVertex);
            out.U32(item.vertexCount);
        }
        // The ranges follow in a second pass, after the vertex spans of all items. Two items give
        // span, span, range, range under the one count above, so both loops must walk the same
        // list in the same order.
        for (const PathItem& item : positioning.items) {
            out.U32(item.rangeX);
            out.U32(item.rangeY);
        }
    }
}

void AppendAdvancedSettings(BankBytes& out, const AdvancedSettings& settings) {
    out.U8(settings.virtualBehaviour);
    out.U8(settings.killNewest ? 1 : 0);
    out.U8(settings.useVirtual ? 1 : 0);
    out.U16(settings.maxInstances);
    out.U8(settings.allObjects ? 1 : 0);
    out.U8(settings.behaviourOnReturn);
    out.U8(settings.limitHeldHere ? 1 : 0);
    out.U8(settings.overrideVirtual ? 1 : 0);
}

void AppendStateGroups(BankBytes& out, const std::vector<NodeStateGroup>& groups) {
    out.U32(static_cast<uint32_t>(groups.size()));
    for (const NodeStateGroup& group : groups) {
        out.U32(group.groupId);
        out.U8(group.syncKind);
        // The state count has 16 bits while the group count has 32. A group with two states takes
        // 4 + 1 + 2 + 16 = 23 bytes.
        out.U16(static_cast<uint16_t>(group.states.size()));
        for (const StateMapping& state : group.states) {
            out.U32(state.stateId);
            out.U32(state.stateObjectId);
        }
    }
}

void AppendRtpcs(BankBytes& out, const std::vector<NodeRtpc>& rtpcs) {
    out.U16(static_cast<uint16_t>(rtpcs.size()));
    for (const NodeRtpc& rtpc : rtpcs) {
        out.U32(rtpc.rtpcId);
        out.U32(rtpc.paramId);
        out.U32(rtpc.curveId);
        out.U8(rtpc.scaling);
        out.U16(static_cast<uint16_t>(rtpc.points.size()));
        for (const CurvePoint& point : rtpc.points) {
            out.F32(point.x);
            out.F32(point.y);
            out.U32(point.shape);
        }
    }
}

void AppendFeedback(BankBytes& out, const Feedback& feedback) {
    out.U32(feedback.busId);
    if (feedback.busId == 0) return;
    AppendRanged(out, feedback.volume);
    AppendRanged(out, feedback.lowPass);
}

void AppendActorNodeBase(BankBytes& out, const ActorNodeBase& base, bool motionData) {
    AppendActorFx(out, base.fx);
    out.U32(base.outputBusId);
    out.U32(base.parentId);
    out.U8(static_cast<uint8_t>(base.priority));
    out.U8(base.overridePriority ? 1 : 0);
    out.U8(base.applyDistanceOffset ? 1 : 0);
    // The cast keeps the bits of a negative offset: -10 is written as 246.
    out.U8(static_cast<uint8_t>(base.distanceOffset));
    AppendActorParams(out, base.params);
    AppendPositioning(out, base.positioning);
    AppendAdvancedSettings(out, base.advanced);
    AppendStateGroups(out, base.stateGroups);
    AppendRtpcs(out, base.rtpcs);
    // Even an empty feedback block writes its bus id, so `motionData` decides whether those bytes
    // exist at all and has to match what the bank declares.
    if (motionData) AppendFeedback(out, base.feedback);
}

std::vector<uint8_t> ActorNodeBlock(const ActorNodeBase& base) {
    BankBytes block;
    AppendActorNodeBase(block, base, false);
    return block.Take();
}

// With positioning of its own the block is 92 bytes, 15 of them positioning. Without, positioning
// shrinks to its override byte and the block to 78, and the 2-D setting below has no effect. The
// parent id stays 0 either way.
std::vector<uint8_t> PlainNodeBlock(uint32_t busId, bool ownPositioning) {
    ActorNodeBase base;
    base.outputBusId = busId;
    base.positioning.overrideParent = ownPositioning;
    base.positioning.threeD = false;
    return ActorNodeBlock(base);
}

}  // namespace bankgen
