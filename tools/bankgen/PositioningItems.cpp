// States, path positioning and the attenuated-sine bank.
#include "tools/bankgen/PositioningItems.h"

#include <string>

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/FirstSoundBank.h"

namespace bankgen {

Item StateItem(const StateDescription& state) {
    BankBytes body;
    body.F32(state.volume);
    body.F32(state.lfe);
    body.F32(state.pitch);
    body.F32(state.lowPass);
    return Item{AuBankItem_State, state.id, body.Take()};
}

Positioning PathPositioning(const std::vector<PathDescription>& paths, uint32_t pathMode, bool loop,
                            uint32_t transitionTimeMs) {
    Positioning positioning;
    positioning.overrideParent = true;
    positioning.threeD = true;
    positioning.kind = 2;
    positioning.pathMode = pathMode;
    positioning.loop = loop;
    positioning.transitionTimeMs = transitionTimeMs;
    for (const PathDescription& path : paths) {
        PathItem item;
        item.firstVertex = static_cast<uint32_t>(positioning.vertices.size());
        item.vertexCount = static_cast<uint32_t>(path.vertices.size());
        item.rangeX = path.rangeX;
        item.rangeY = path.rangeY;
        positioning.items.push_back(item);
        positioning.vertices.insert(positioning.vertices.end(), path.vertices.begin(),
                                    path.vertices.end());
    }
    return positioning;
}

void AddPositionedSine(BankDescription& bank, const std::string& name,
                       const Positioning& positioning) {
    SoundDescription sound;
    sound.id = BankIdFromName(name);
    sound.loopCount = 0;
    if (!InMemorySource(bank, kFirstSoundPcmMedia, sound.source)) return;
    ActorNodeBase base;
    base.positioning = positioning;
    const uint32_t master = BankIdFromName(kFirstSoundMasterBus);
    for (const Item& item : bank.items) {
        if (item.type == AuBankItem_Bus && item.id == master) base.outputBusId = master;
    }
    BankBytes block;
    AppendActorNodeBase(block, base, false);
    sound.nodeBlock = block.Take();
    bank.items.push_back(SoundItem(sound));
    ActionDescription action;
    action.id = BankIdFromName("Play_" + name + "_Action");
    action.target = sound.id;
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName("Play_" + name), {action.id}));
}

BankDescription MakeAttenuatedBank(const AttenuationDescription& attenuation) {
    FirstSoundOptions options;
    options.masterBus = true;  // so that stopping everything reaches the sounds
    BankDescription bank = MakeFirstSoundBank(options);
    bank.items.push_back(AttenuationItem(attenuation));
    Positioning positioning;
    positioning.overrideParent = true;
    positioning.threeD = true;
    positioning.kind = 3;
    positioning.attenuationId = attenuation.id;
    positioning.spatialized = true;
    positioning.updateEachFrame = true;
    AddPositionedSine(bank, kAttenuatedSound, positioning);
    return bank;
}

}  // namespace bankgen
