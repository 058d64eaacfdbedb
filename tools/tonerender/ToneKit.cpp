/*
 * Builds the tone kit in memory and writes it below a content folder. One pedal table feeds both
 * the bank's effects and the pedal manifest, and the ids in the bank and in the node list agree
 * because both come from BankIdFromName on the same shared names. The four Make functions each
 * build one piece without calling one another; WriteToneKit gathers their results, writes them in
 * a fixed order and stops at the first failure. Making the bank parses the pedals' JSON settings,
 * so the JSON library must be running by then.
 */
#include "tools/tonerender/ToneKit.h"

#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/engine/plugin/AuPlugin.h"
#include "audio/tone/InstrumentInputSource.h"
#include "audio/tone/ToneDesignerFX.h"
#include "audio/tone/ToneDesignerFXParams.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/tonerender/TonePreset.h"

namespace tonekit {
namespace {

// The pedals' effects: a driven amplifier, a clean one and a cabinet. Each
// pedal's "Drive" knob is its own game parameter, bound to its effect's drive
// amount one to one, so a knob of one pedal never moves another's effect.
struct Pedal {
    // Also the prefix of the drive parameter's name, and the PedalKey that MakeTonePresets spells
    // out by hand.
    const char* key;
    // The bank turns this name into the effect's id, while the pedal manifest writes the name
    // itself.
    const char* effect;
    const char* preset;  // the effect's settings, as fv_tonerender reads them
};
// Row order is the order of the effects in the bank and of the entries in the pedal manifest.
// Renaming a key here means changing the text in MakeTonePresets too, which repeats the keys and
// "Amp_Crunch_Drive" literally.
const Pedal kPedals[] = {
    {"Amp_Crunch", "Tone_Amp_Crunch",
     R"({"cut": {"enabled": true, "highPassCutoff": 70, "lowPassCutoff": 9000},
        "drive": {"enabled": true, "type": 3, "amount": 65, "tone": 45, "asymmetry": 10},
        "levels": {"inputGain": 6, "outputLevel": -8, "mix": 100}})"},
    {"Amp_Clean", "Tone_Amp_Clean",
     R"({"eq": {"enabled": true, "type": 1, "frequency": 2500, "resonance": 20, "gain": 3},
        "levels": {"outputLevel": -3, "mix": 100}})"},
    {"Cab_Closed", "Tone_Cab_Closed",
     R"({"cut": {"enabled": true, "highPassCutoff": 90, "lowPassCutoff": 5500, "lowPassSlope": 1},
        "levels": {"mix": 100}})"},
};

// "Amp_Crunch" gives "Amp_Crunch_Drive". The bank's curve takes its id from this string and the
// manifest's knob names it, so both must go through this function to stay bound to each other.
std::string DriveParameter(const Pedal& pedal) { return std::string(pedal.key) + "_Drive"; }

// Starts from default-constructed parameters, so a setting the text leaves out, such as the whole
// drive group of "Amp_Clean", keeps its default in the block.
std::vector<uint8_t> PackedPreset(const char* text) {
    ToneDesignerFXParams params;
    std::string error;
    (void)ApplyTonePreset(text, params, error);
    // Sized in full beforehand because WritePackedBlock gets only a pointer and cannot grow the
    // vector.
    std::vector<uint8_t> block(ToneDesignerFXParams::kPackedBlockSize);
    params.WritePackedBlock(block.data());
    return block;
}


}  // namespace

bankgen::BankDescription MakeToneBank() {
    using namespace bankgen;
    BankDescription bank;
    bank.bankId = BankIdFromName(kBankName);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, "ToneDesigner"}}});

    // The master first: the first bus a bank brings is the master.
    BusDescription master;
    master.id = BankIdFromName(kMasterBus);
    bank.items.push_back(BusItem(master, false));
    // Carries the id of the bus made last, so each bus hangs below the one before: Post under the
    // master, Amp under Post, Pre under Amp. After the loop it holds the id of Tone_Chain_Pre,
    // which the input sound needs further down.
    uint32_t parent = master.id;
    for (const char* name : kChainBuses) {
        BusDescription bus;
        bus.id = BankIdFromName(name);
        bus.parentBusId = parent;
        bank.items.push_back(BusItem(bus, false));
        parent = bus.id;
    }

    const AuPluginID toneKey = AU::AuMakePluginKey(ToneDesignerFX::kPluginId,
                                                   ToneDesignerFX::kCompanyId,
                                                   AU::AuPluginTypeEffect);
    for (const Pedal& pedal : kPedals) {
        EffectDescription effect;
        effect.id = BankIdFromName(pedal.effect);
        effect.pluginKey = toneKey;
        effect.params = PackedPreset(pedal.preset);
        // The curve's end points map 0 to 0 and 100 to 100, so a game parameter of 70 asks for a
        // drive amount of 70, not the 65 packed into the crunch preset. The "_Curve" suffix gives
        // the curve a name apart from its parameter's.
        effect.curves.push_back(EffectCurve{BankIdFromName(DriveParameter(pedal)),
                                            kToneDriveAmount,
                                            BankIdFromName(DriveParameter(pedal) + "_Curve"),
                                            0,
                                            {CurvePoint{0.0f, 0.0f}, CurvePoint{100.0f, 100.0f}}});
        bank.items.push_back(EffectItem(effect));
    }

    // The cable: the input source of input 0, into the first bus of the chain.
    const AuPluginID inputKey = AU::AuMakePluginKey(TQInstrumentInputSource::kPluginId,
                                                    TQInstrumentInputSource::kCompanyId,
                                                    AU::AuPluginTypeSource);
    EffectDescription settings;
    // The settings are an item of their own with their own id; the sound below finds them through
    // that id and uses the same plug-in key.
    settings.id = BankIdFromName(std::string(kInputSound) + "_Settings");
    settings.pluginKey = inputKey;
    const float input = 0.0f;
    // The whole settings block is one float holding the input's number. It is copied as bytes
    // because params is a byte vector.
    settings.params.resize(sizeof input);
    std::memcpy(settings.params.data(), &input, sizeof input);
    bank.items.push_back(EffectItem(settings));

    SoundDescription sound;
    sound.id = BankIdFromName(kInputSound);
    sound.source.pluginKey = inputKey;
    sound.source.mediaId = settings.id;  // a plug-in source names its settings
    sound.loopCount = 0;
    // The parent is the last bus of the chain by now, so the sound enters at Tone_Chain_Pre and
    // passes Amp and Post on its way to the master.
    sound.nodeBlock = PlainNodeBlock(parent);
    bank.items.push_back(SoundItem(sound));

    // Play and stop for the posting game object.
    AddOneActionEvent(bank, kPlayEvent, 0x4011, sound.id);
    AddOneActionEvent(bank, kStopEvent, 0x1011, sound.id);
    return bank;
}

// Lists five nodes by id: the input sound, the master, then Post, Amp and Pre. The order carries
// meaning, since a node is told apart by its position and no role is written beside it.
std::string MakePlayerAudioNodes() {
    using bankgen::BankIdFromName;
    // The first two nodes carry no tone; the pedals fill the chain's slots
    // from the last node's first slot on, so the first pedal plays first.
    std::ostringstream text;
    text << "<PlayerAudioNodes>\n  <player>\n";
    text << "    <audio_node id=\"" << BankIdFromName(kInputSound) << "\"/>\n";
    text << "    <audio_node id=\"" << BankIdFromName(kMasterBus) << "\"/>\n";
    // Follows the same array as the bank's bus loop, so the last node is the bus the input feeds.
    // Reordering kChainBuses changes both together.
    for (const char* bus : kChainBuses)
        text << "    <audio_node id=\"" << BankIdFromName(bus) << "\"/>\n";
    text << "  </player>\n</PlayerAudioNodes>\n";
    return text.str();
}

// Fixed text, not built from the pedal table. "Crunch" uses two pedals and sets its drive knob to
// 70; "Clean" uses the amplifier alone and gives no knob value.
std::string MakeTonePresets() {
    return "{\n\t\"ModelName\" : \"TQTonePreset\",\n\t\"Entries\" : [\n"
           "\t\t{ \"Key\" : \"Crunch\", \"Name\" : \"Crunch\", \"PedalList\" : {\n"
           "\t\t\t\"Amp\" : { \"PedalKey\" : \"Amp_Crunch\", \"KnobValues\" : { \"Amp_Crunch_Drive\" : 70 } },\n"
           "\t\t\t\"Cabinet\" : { \"PedalKey\" : \"Cab_Closed\", \"KnobValues\" : {} } } },\n"
           "\t\t{ \"Key\" : \"Clean\", \"Name\" : \"Clean\", \"PedalList\" : {\n"
           "\t\t\t\"Amp\" : { \"PedalKey\" : \"Amp_Clean\", \"KnobValues\" : {} } } }\n"
           "\t]\n}\n";
}

std::string MakePedals() {
    std::ostringstream text;
    text << "{\n\t\"ModelName\" : \"TQPedal\",\n\t\"Entries\" : [\n";
    const size_t count = sizeof kPedals / sizeof kPedals[0];
    for (size_t i = 0; i < count; ++i) {
        // The comma goes after each entry but the last, as JSON allows no trailing one: with three
        // pedals, entries 0 and 1 get it and entry 2 does not.
        text << "\t\t{ \"Key\" : \"" << kPedals[i].key << "\", \"SoundBank\" : \"" << kBankName
             << "\", \"Effects\" : [ { \"Name\" : \"" << kPedals[i].effect
             << "\" } ], \"Knobs\" : [ { \"TonePedalRTPCName\" : \"" << DriveParameter(kPedals[i])
             << "\", \"Name\" : \"Drive\" } ] }" << (i + 1 < count ? "," : "") << "\n";
    }
    text << "\t]\n}\n";
    return text.str();
}

// Nothing is rolled back: when one file fails, those written before it stay, and `error` holds the
// failing path followed by the reason.
bool WriteToneKit(const std::string& folder, std::string& error) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    const std::vector<uint8_t> bank = bankgen::WriteBank(MakeToneBank());
    // The bytes travel in a string so that the bank fits the same write signature as the text
    // files. The string is built from a range, so zero bytes inside the bank do not cut it short.
    const std::string bankText(bank.begin(), bank.end());
    const std::filesystem::path list = data / "JSONLoadList.txt";
    // The manifests and the load list keep what the folder holds already.
    const struct {
        std::filesystem::path path;
        std::string text;
        // Chosen per row, which lets one loop handle both plain files and those merged with what
        // is there.
        bool (*write)(const std::string& path, const std::string& text, std::string* reason);
    } files[] = {{data / "Audio" / kBankName, bankText, &toolcli::WriteFile},
                 {data / "TQ" / "Media" / "Effects" / "PlayerAudioNodes.xml", MakePlayerAudioNodes(),
                  &toolcli::WriteFile},
                 {data / "Manifests" / "tone.manifest.json", MakeTonePresets(), &toolcli::WriteManifest},
                 {data / "Manifests" / "pedals.manifest.json", MakePedals(), &toolcli::WriteManifest},
                 {list, "Manifests\\pedals.manifest.json\nManifests\\tone.manifest.json\n",
                  &toolcli::WriteLoadList}};
    // The load list is the last row, so it is reached only once both manifests it names have been
    // written.
    for (const auto& file : files) {
        std::string reason;
        if (!file.write(file.path.string(), file.text, &reason)) {
            error = file.path.string() + ": " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace tonekit
