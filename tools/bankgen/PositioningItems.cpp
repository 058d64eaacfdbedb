// States, path positioning and the attenuated-sine bank.
#include "tools/bankgen/PositioningItems.h"

#include <string>
#include <utility>

#include "audio/engine/objects/Path.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/FirstSoundBank.h"

namespace bankgen {

// Turns descriptions into bank items and positioning blocks, and builds small banks from them.
// AddPositionedSine is the shared step: it appends a sound and its play event to a bank that must
// already hold the media and, if wanted, the master bus. MakeAttenuatedBank calls it once on top
// of the first-sound bank, and MakePathSineBank extends that result with two sounds on paths.
// MakePositioningItemsBank stands apart and holds items without any sound.
Item StateItem(const StateDescription& state) {
    BankBytes body;
    body.F32(state.volume);
    body.F32(state.lfe);
    body.F32(state.pitch);
    body.F32(state.lowPass);
    return Item{AuBankItem_State, state.id, body.Take()};
}

// Joins the vertices of all paths into one list and gives each path an item that marks its span.
// The attenuation id stays 0 and spatialization off, so a caller that wants them sets them on the
// result, as MakePathSineBank does.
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
        // Taken before this path's vertices are appended, so it is the index of the first of them.
        // Paths of 2 and 3 vertices give the spans (0, 2) and (2, 3).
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
    // Without a source nothing is added, neither the sound nor its event, and the caller is not
    // told.
    if (!InMemorySource(bank, kFirstSoundPcmMedia, sound.source)) return;
    ActorNodeBase base;
    base.positioning = positioning;
    const uint32_t master = BankIdFromName(kFirstSoundMasterBus);
    // The sound is routed to the master bus only if the bank holds that bus; otherwise the output
    // bus stays 0 instead of naming an item that does not exist.
    for (const Item& item : bank.items) {
        if (item.type == AuBankItem_Bus && item.id == master) base.outputBusId = master;
    }
    sound.nodeBlock = ActorNodeBlock(base);
    bank.items.push_back(SoundItem(sound));
    AddOneActionEvent(bank, "Play_" + name, 0x4011, sound.id);
}

BankDescription MakeAttenuatedBank(const AttenuationDescription& attenuation,
                                   const std::string& name) {
    FirstSoundOptions options;
    options.name = name;
    options.masterBus = true;  // so that stopping everything reaches the sounds
    BankDescription bank = MakeFirstSoundBank(options);
    // The attenuation goes in before the sound that refers to it by id.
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

AttenuationDescription FalloffAttenuation() {
    AttenuationDescription attenuation;
    attenuation.id = BankIdFromName(kFalloffAttenuation);
    // The slot holds an index into `curves`, here the curve pushed next. Its points run by rising
    // distance: no change up to 0.5, then -6 dB at 2, -18 dB at 20 and -42 dB at 100.
    attenuation.curveUse[0] = 0;  // dry volume
    attenuation.curves.push_back(
        AttenuationCurve{0,
                         {CurvePoint{0.0f, 0.0f}, CurvePoint{0.5f, 0.0f}, CurvePoint{2.0f, -6.0f},
                          CurvePoint{20.0f, -18.0f}, CurvePoint{100.0f, -42.0f}}});
    return attenuation;
}

BankDescription MakePathSineBank(const std::string& name) {
    const AttenuationDescription falloff = FalloffAttenuation();
    // This bank already holds the falloff attenuation, so the path sounds below only need its id.
    BankDescription bank = MakeAttenuatedBank(falloff, name);
    auto onPath = [&](std::vector<PathVertex> vertices) {
        Positioning positioning = PathPositioning({PathDescription{std::move(vertices), 0, 0}},
                                                  AuPathMode_Continuous, false, 0);
        positioning.attenuationId = falloff.id;
        positioning.spatialized = true;
        return positioning;
    };
    // Event names are "Play_" and the sound's name.
    AddPositionedSine(bank, std::string(kNearPathEvent).substr(5), onPath({{0.0f, 0.0f, 0.5f, 0}}));
    // The 2000 ms stand on the first vertex, at z = 1, and the last one, at z = 50, carries 0.
    AddPositionedSine(bank, std::string(kAwayPathEvent).substr(5),
                      onPath({{0.0f, 0.0f, 1.0f, 2000}, {0.0f, 0.0f, 50.0f, 0}}));
    return bank;
}

BankDescription MakePositioningItemsBank(const std::string& name) {
    BankDescription bank;
    bank.bankId = BankIdFromName(name);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, name}}});
    // A copy of its own, so the cone and the additions below do not reach the banks that use the
    // plain falloff.
    AttenuationDescription attenuation = FalloffAttenuation();
    attenuation.coneEnabled = true;
    // Index 1 is the curve pushed next, because FalloffAttenuation has already filled index 0.
    // Another curve added there would shift this index.
    attenuation.curveUse[3] = 1;  // low-pass
    attenuation.curves.push_back(
        AttenuationCurve{0, {CurvePoint{0.0f, 0.0f}, CurvePoint{100.0f, 50.0f}}});
    attenuation.entries.push_back(
        AttenuationEntry{0,
                         BankIdFromName("Distance_Scale"),
                         13,
                         0,
                         {CurvePoint{0.0f, 0.0f}, CurvePoint{1.0f, -6.0f}}});
    bank.items.push_back(AttenuationItem(attenuation));
    bank.items.push_back(
        StateItem(StateDescription{BankIdFromName("Underwater"), -12.0f, 0.0f, -200.0f, 40.0f}));
    return bank;
}

}  // namespace bankgen
