// Hierarchy item bodies, field by field as the engine's readers take them.
#include "tools/bankgen/ItemWriter.h"

#include "tools/bankgen/BankBytes.h"

namespace bankgen {

namespace {

// The count is a 32-bit word, so an empty list still takes four bytes.
void AppendIds(BankBytes& out, const std::vector<uint32_t>& ids) {
    out.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) out.U32(id);
}

// Takes 13 bytes: three 32-bit times and the curve byte.
void AppendFade(BankBytes& out, const ActionDescription& action) {
    out.U32(action.fadeMs);
    out.U32(action.fadeMinMs);
    out.U32(action.fadeMaxMs);
    out.U8(action.curve);
}

// Takes 16 bytes, the same room that the stop, pause, resume, play and mute kinds fill with zeros
// or a flag.
void AppendValueBlock(BankBytes& out, const ActionDescription& action) {
    out.U32(action.valueMeaning);
    out.F32(action.value);
    out.F32(action.valueMin);
    out.F32(action.valueMax);
}

// The mask keeps bits 12 to 19, so 0x4011 gives 0x04000 and takes the play case. The low twelve
// bits don't affect the layout. Each case must write exactly its fields, as nothing in the body
// marks where one ends.
void AppendActionParams(BankBytes& out, const ActionDescription& action) {
    const uint32_t kind = action.typeWord & 0xFF000;
    switch (kind) {
        case 0x01000:  // stop
            AppendFade(out, action);
            // Fills the place of the value block, so the exception count starts 29 bytes into the
            // parameters, as it does for the value kinds.
            out.Zeros(16);
            AppendIds(out, action.exceptions);
            break;
        case 0x02000:  // pause
        case 0x03000:  // resume
            AppendFade(out, action);
            // The flag and the 12 zeros together take the same 16 bytes as the value block.
            out.U32(action.flag);
            out.Zeros(12);
            AppendIds(out, action.exceptions);
            break;
        case 0x04000:  // play
            AppendFade(out, action);
            out.Zeros(16);
            AppendIds(out, action.exceptions);
            // Play alone carries the bank id, after the exceptions, so an empty exception list
            // still has to be written before it.
            out.U32(action.bankId);
            break;
        case 0x06000:  // mute
        case 0x07000:  // unmute
            AppendFade(out, action);
            out.Zeros(16);
            AppendIds(out, action.exceptions);
            break;
        case 0x12000:  // set state
        case 0x60000:  // set switch
            // These kinds have neither a fade nor exceptions: the parameters are just two ids.
            out.U32(action.groupId);
            out.U32(action.valueId);
            break;
        case 0x70000:  // bypass effects
        case 0x80000:  // reset effect bypass
            out.U8(action.bypass);
            out.U8(action.effectMask);
            AppendIds(out, action.exceptions);
            break;
        case 0xB0000:  // seek
            // There is no fade here; 14 bytes come before the exception count.
            out.U8(action.seekRelative);
            out.F32(action.seek);
            out.F32(action.seekMin);
            out.F32(action.seekMax);
            out.U8(action.snapToMarker);
            AppendIds(out, action.exceptions);
            break;
        case 0x10000:  // use state
        case 0x11000:  // stop using state
        case 0x90000:  // break
        case 0xA0000:  // trigger
            // These kinds have no parameters, so the body ends after ActionItem's fixed words even
            // when hasParams is set.
            break;
        default:  // pitch, volume, LFE, low-pass, game parameters (and unknown kinds)
            AppendFade(out, action);
            AppendValueBlock(out, action);
            AppendIds(out, action.exceptions);
            break;
    }
}

}  // namespace

// An event with no actions is valid and has a body of just the zero count.
Item EventItem(uint32_t id, const std::vector<uint32_t>& actionIds) {
    BankBytes body;
    AppendIds(body, actionIds);
    return Item{AuBankItem_Event, id, body.Take()};
}

// The six fixed words take 24 bytes. The last one, written as a full 32-bit word, tells whether
// parameters follow.
Item ActionItem(const ActionDescription& action) {
    BankBytes body;
    body.U32(action.typeWord);
    body.U32(action.target);
    body.U32(action.delayMs);
    body.U32(action.delayMinMs);
    body.U32(action.delayMaxMs);
    body.U32(action.hasParams ? 1 : 0);
    if (action.hasParams) AppendActionParams(body, action);
    return Item{AuBankItem_Action, action.id, body.Take()};
}

void AddOneActionEvent(BankDescription& bank, const std::string& event, uint32_t typeWord,
                       uint32_t target) {
    ActionDescription action;
    action.typeWord = typeWord;
    action.target = target;
    AddOneActionEvent(bank, event, action);
}

// The bank's id must be set before the call, because it is copied into the action. The action
// comes by value, so the caller's copy keeps its own id and bank. The action item goes in ahead of
// the event that names it.
void AddOneActionEvent(BankDescription& bank, const std::string& event, ActionDescription action) {
    action.id = BankIdFromName(event + "_Action");
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName(event), {action.id}));
}

// The counts differ in width: 32 bits for parameter bytes, 8 for media, 16 for curves and for
// points. The environment flag changes only the item type, not the body.
Item EffectItem(const EffectDescription& effect, bool environment) {
    BankBytes body;
    body.U32(effect.pluginKey);
    body.U32(static_cast<uint32_t>(effect.params.size()));
    body.Bytes(effect.params);
    body.U8(static_cast<uint8_t>(effect.media.size()));
    for (const auto& [index, mediaId] : effect.media) {
        body.U8(index);
        body.U32(mediaId);
    }
    body.U16(static_cast<uint16_t>(effect.curves.size()));
    for (const EffectCurve& curve : effect.curves) {
        body.U32(curve.rtpcId);
        body.U32(curve.paramId);
        body.U32(curve.curveId);
        body.U8(curve.scaling);
        body.U16(static_cast<uint16_t>(curve.points.size()));
        for (const CurvePoint& point : curve.points) {
            body.F32(point.x);
            body.F32(point.y);
            body.U32(point.shape);
        }
    }
    return Item{static_cast<uint8_t>(environment ? AuBankItem_Environment : AuBankItem_Effect),
                effect.id, body.Take()};
}

// The size is in bytes, not nodes: a tree of three nodes writes 36. It stands before the
// probability and mode, while the tree itself comes after them.
Item DialogueEventItem(const DialogueEventDescription& event) {
    BankBytes body;
    AppendIds(body, event.arguments);
    body.U32(static_cast<uint32_t>(event.tree.size()));
    body.U8(event.probability);
    body.U8(event.mode);
    body.Bytes(event.tree);
    return Item{AuBankItem_DialogueEvent, event.id, body.Take()};
}

// The node block goes in as it is, with no length before it, so it must already be complete. The
// cast of the loop count keeps its bits.
Item SoundItem(const SoundDescription& sound) {
    BankBytes body;
    AppendSourceDescription(body, sound.source);
    body.Bytes(sound.nodeBlock);
    body.U16(static_cast<uint16_t>(sound.loopCount));
    body.U16(sound.loopMin);
    body.U16(sound.loopMax);
    return Item{AuBankItem_Sound, sound.id, body.Take()};
}

// The caller's motionData must match what the bank declares, since the feedback block at the end
// is present only then and nothing in the item marks it.
Item BusItem(const BusDescription& bus, bool motionData) {
    BankBytes body;
    body.U32(bus.parentBusId);
    AppendBusParams(body, bus.params);
    body.U32(bus.recoveryMs);
    body.F32(bus.maxDuckVolume);
    body.U32(static_cast<uint32_t>(bus.ducks.size()));
    for (const Duck& duck : bus.ducks) {
        body.U32(duck.targetBusId);
        body.F32(duck.volume);
        body.U32(static_cast<uint32_t>(duck.fadeOutMs));
        body.U32(static_cast<uint32_t>(duck.fadeInMs));
        body.U8(duck.curve);
    }
    AppendBusFx(body, bus.fx, bus.params.environmentBus);
    // Buses read their game parameters before their states, unlike actors.
    AppendRtpcs(body, bus.rtpcs);
    AppendStateGroups(body, bus.stateGroups);
    if (motionData) AppendFeedback(body, bus.feedback);
    return Item{AuBankItem_Bus, bus.id, body.Take()};
}

namespace {

// Takes 3 bytes plus 12 for each point, so a curve of two points is 27 bytes.
void AppendPoints(BankBytes& out, uint8_t scaling, const std::vector<CurvePoint>& points) {
    out.U8(scaling);
    out.U16(static_cast<uint16_t>(points.size()));
    for (const CurvePoint& point : points) {
        out.F32(point.x);
        out.F32(point.y);
        out.U32(point.shape);
    }
}

}  // namespace

Item AttenuationItem(const AttenuationDescription& attenuation) {
    BankBytes body;
    body.U8(attenuation.coneEnabled ? 1 : 0);
    // The four cone values are left out, not zeroed, when the cone is off, so the curve uses start
    // at byte 1 or at byte 17.
    if (attenuation.coneEnabled) {
        body.F32(attenuation.coneInsideDegrees);
        body.F32(attenuation.coneOutsideDegrees);
        body.F32(attenuation.coneOutsideVolume);
        body.F32(attenuation.coneOutsideLowPass);
    }
    // All five uses are written, however many curves follow; each is an index into the curve list
    // or 255.
    for (uint8_t use : attenuation.curveUse) body.U8(use);
    body.U8(static_cast<uint8_t>(attenuation.curves.size()));
    for (const AttenuationCurve& curve : attenuation.curves)
        AppendPoints(body, curve.scaling, curve.points);
    body.U16(static_cast<uint16_t>(attenuation.entries.size()));
    for (const AttenuationEntry& entry : attenuation.entries) {
        body.U32(entry.effectId);
        body.U32(entry.rtpcId);
        body.U32(entry.paramId);
        AppendPoints(body, entry.scaling, entry.points);
    }
    return Item{AuBankItem_Attenuation, attenuation.id, body.Take()};
}

AttenuationDescription LinearAttenuation(uint32_t id, float maxDistance) {
    AttenuationDescription attenuation;
    attenuation.id = id;
    // Both volumes name curve 0, so a single curve serves them; the other three uses keep their
    // default of 255.
    attenuation.curveUse[0] = 0;  // dry volume
    attenuation.curveUse[1] = 0;  // wet volume: the same curve
    attenuation.curves.push_back(
        AttenuationCurve{0, {CurvePoint{0.0f, 0.0f}, CurvePoint{maxDistance, -96.3f}}});
    return attenuation;
}

BankDescription MakeEventBank(const std::string& name) {
    BankDescription bank;
    bank.bankId = BankIdFromName(name);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, name}}});
    // Each word has a different kind in bits 12 to 19, and the low bits vary too. The play action
    // must stay at index 3, because the "Play_" event below picks it by position.
    const uint32_t typeWords[] = {0x1010,  0x2011,  0x3040,  0x4011,  0x6010,  0x7020,  0x8011,
                                  0x9010,  0xA010,  0xB021,  0xC010,  0xD040,  0xE011,  0xF010,
                                  0x10010, 0x11010, 0x12010, 0x13011, 0x14010, 0x60011, 0x70010,
                                  0x80040, 0x90011, 0xA0011, 0xB0010};
    std::vector<uint32_t> actionIds;
    for (uint32_t typeWord : typeWords) {
        ActionDescription action;
        // The type word goes into the name in decimal: 0x4011 gives "_Action_16401". The words
        // differ, so the names do as well.
        action.id = BankIdFromName(name + "_Action_" + std::to_string(typeWord));
        action.typeWord = typeWord;
        action.target = BankIdFromName(name + "_Sound");
        // Every action gets the same values, whatever its kind; AppendActionParams writes those
        // that the kind has.
        action.delayMs = 10;
        action.fadeMs = 100;
        action.value = -3.0f;
        action.valueMin = -1.0f;
        action.valueMax = 1.0f;
        action.groupId = BankIdFromName("Music_State");
        action.valueId = BankIdFromName("Song");
        action.exceptions = {BankIdFromName(name + "_Other")};
        action.bankId = bank.bankId;
        bank.items.push_back(ActionItem(action));
        actionIds.push_back(action.id);
    }
    // The three events cover one action, the whole list and an empty list.
    bank.items.push_back(EventItem(BankIdFromName("Play_" + name), {actionIds[3]}));
    bank.items.push_back(EventItem(BankIdFromName("All_" + name), actionIds));
    bank.items.push_back(EventItem(BankIdFromName("Nothing_" + name), {}));

    EffectDescription effect;
    effect.id = BankIdFromName(name + "_Effect");
    effect.media = {{0, 77}};
    effect.curves.push_back(EffectCurve{BankIdFromName("Crowd_Excitement"),
                                        1,
                                        2,
                                        0,
                                        {CurvePoint{0.0f, 0.0f}, CurvePoint{100.0f, 1.0f}}});
    bank.items.push_back(EffectItem(effect));
    // The same description is written again under a new id as an environment, so both items have
    // equal bodies.
    effect.id = BankIdFromName(name + "_Room");
    bank.items.push_back(EffectItem(effect, true));

    DialogueEventDescription dialogue;
    dialogue.id = BankIdFromName(name + "_Dialogue");
    dialogue.arguments = {BankIdFromName("Music_State")};
    // Room for two 12-byte nodes, which keeps the tree a whole number of nodes.
    dialogue.tree.assign(24, 0);
    bank.items.push_back(DialogueEventItem(dialogue));
    return bank;
}

}  // namespace bankgen
