/*
 * Builds bank items for motion output and a complete bank that uses them. The bus item reuses the
 * ordinary bus layout under another type, while the node item is serialized here field by field.
 * MakeMotionBank adds media first, because the sources are then described from the bank's own
 * media, and after that the buses, the nodes and the events that target them. Ids are derived from
 * the names in the header, except for the fixed media ids.
 */
#include "tools/bankgen/MotionItems.h"

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

namespace {
constexpr uint8_t kMotionBusItem = 16;
constexpr uint8_t kMotionNodeItem = 17;
}  // namespace

Item MotionBusItem(const BusDescription& bus, bool motionData) {
    Item item = BusItem(bus, motionData);
    item.type = kMotionBusItem;
    return item;
}

Item MotionNodeItem(const MotionNodeDescription& node) {
    BankBytes body;
    // The count precedes the sources because the reader has no other way to tell where they end
    // and the node block starts.
    body.U32(static_cast<uint32_t>(node.sources.size()));
    for (const MotionSource& source : node.sources) {
        body.U16(source.companyId);
        body.U16(source.deviceId);
        body.F32(source.volumeOffset);
        AppendSourceDescription(body, source.source);
    }
    // Copied as it is, with no length in front, so the block must already be complete.
    body.Bytes(node.nodeBlock);
    // The cast keeps the bits of a negative count: -1 is written as 0xFFFF.
    body.U16(static_cast<uint16_t>(node.loopCount));
    body.U16(node.loopMin);
    body.U16(node.loopMax);
    return Item{kMotionNodeItem, node.id, body.Take()};
}

BankDescription MakeMotionBank(uint16_t companyId, uint16_t deviceId, uint32_t durationMs) {
    BankDescription bank;
    bank.bankId = BankIdFromName(kMotionBankName);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, kMotionBankName}}});
    // Multiplied in 64 bits, as 375 x durationMs leaves 32 bits beyond about 11.4 million ms. 1000
    // ms gives 375 frames; 10 ms gives 3, the fraction being dropped.
    const auto frames = static_cast<uint32_t>(uint64_t{durationMs} * kMotionRate / 1000);
    bank.media.push_back(Media{kMotionMedia, WriteWave(MakeSineWave(WaveEncoding::Pcm16,
                                                                    kMotionHertz, frames,
                                                                    kMotionRate, 1, 0.5f))});
    bank.media.push_back(Media{kMotionToneMedia,
                               WriteWave(MakeSineWave(WaveEncoding::Pcm16, 440.0f,
                                                      static_cast<uint32_t>(uint64_t{durationMs} * 48),
                                                      48000, 1, 0.5f))});
    BusDescription audio;
    audio.id = BankIdFromName(kMotionAudioBus);
    bank.items.push_back(BusItem(audio, false));
    BusDescription motion;
    motion.id = BankIdFromName(kMotionMasterBus);
    bank.items.push_back(MotionBusItem(motion, false));

    MotionNodeDescription node;
    node.id = BankIdFromName(kMotionNode);
    MotionSource source;
    source.companyId = companyId;
    source.deviceId = deviceId;
    (void)InMemorySource(bank, kMotionMedia, source.source);
    node.sources.push_back(source);
    // 2-D without panning: a mono source drives both sides alike. No motion
    // bus named: the node joins the master motion bus when it first plays.
    node.nodeBlock = PlainNodeBlock(0);
    bank.items.push_back(MotionNodeItem(node));

    SoundDescription sound;
    sound.id = BankIdFromName(kMotionTone);
    (void)InMemorySource(bank, kMotionToneMedia, sound.source);
    // Unlike the motion node, the tone names its bus, the audio one written above.
    sound.nodeBlock = PlainNodeBlock(audio.id);
    bank.items.push_back(SoundItem(sound));

    // Each plays its target for the posting game object.
    AddOneActionEvent(bank, kMotionEvent, 0x4011, node.id);
    AddOneActionEvent(bank, kMotionToneEvent, 0x4011, sound.id);
    return bank;
}

}  // namespace bankgen
