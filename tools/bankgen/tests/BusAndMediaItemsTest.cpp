// Bus, attenuation and sound items and the first-sound bank, read back field
// by field in the order the engine's item readers take them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// Little-endian fields, front to back; a read past the end fails the test.
class ItemFields {
public:
    // The reader keeps a reference to the bytes, so the vector passed in has to outlive it.
    explicit ItemFields(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint8_t U8() { return Take(1)[0]; }
    uint16_t U16() {
        // Take must run first and only once, because it moves the position. The bytes 0x34 0x12
        // then give 0x1234.
        const uint8_t* at = Take(2);
        return static_cast<uint16_t>(at[0] | (at[1] << 8));
    }
    uint32_t U32() {
        const uint8_t* at = Take(4);
        // The top byte is made unsigned before the shift: as a promoted int, a value of 0x80 or
        // more would be shifted into the sign bit.
        return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
    }
    float F32() {
        const uint32_t bits = U32();
        float value;
        // Copying the bits keeps the exact value, so the tests can compare floats such as -3.5f
        // with plain equality.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // Tests end by expecting 0 here, which catches a writer that adds fields the reader does not
    // take.
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    // Steps over count bytes and returns where they began. No caller may ask for more than four,
    // since that is all the zero buffer holds for a read that fails.
    const uint8_t* Take(size_t count) {
        static const uint8_t zeros[4] = {};
        // The position never passes the size, so this subtraction cannot wrap.
        if (m_bytes.size() - m_at < count) {
            ADD_FAILURE() << "read past the item at " << m_at;
            // The rest is given up as well: with two bytes left, a U32 fails, returns 0 and leaves
            // nothing. The failure is not fatal, so the test runs on and later reads fail too.
            m_at = m_bytes.size();
            return zeros;
        }
        m_at += count;
        return m_bytes.data() + m_at - count;
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

TEST(BankgenBusItem, CarriesParamsDucksEffectsAndTheTail) {
    // Both passes write the same description, feedback bus included. Without motion data the body
    // has to end after the state groups even though a feedback bus is set.
    for (bool motion : {false, true}) {
        SCOPED_TRACE(motion ? "motion data" : "no motion data");
        bankgen::BusDescription bus;
        bus.id = 40;
        bus.parentBusId = 41;
        bus.params.volume = -3.5f;
        bus.params.maxInstances = 12;
        bus.recoveryMs = 250;
        bus.maxDuckVolume = -24.0f;
        // The two ducks differ in every field. The first is checked value by value, the second
        // only by its width.
        bus.ducks = {{42, -12.0f, 100, 400, 9}, {43, -6.0f, 0, 0, 4}};
        bus.fx.bypass = 0x10;
        bus.fx.entries = {{1, 77, true, false}};
        bus.rtpcs.push_back({50, 0, 51, 2, {{0.0f, -6.0f, 4}, {100.0f, 0.0f, 4}}});
        bus.stateGroups.push_back({60, 3, {{61, 62}}});
        bus.feedback.busId = 70;
        const bankgen::Item item = bankgen::BusItem(bus, motion);
        EXPECT_EQ(item.type, 8);
        EXPECT_EQ(item.id, 40u);

        ItemFields fields(item.body);
        EXPECT_EQ(fields.U32(), 41u);
        EXPECT_EQ(fields.F32(), -3.5f);  // volume, LFE, pitch, low-pass
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fields.F32(), 0.0f);
        EXPECT_EQ(fields.U8(), 0);  // kill newest
        EXPECT_EQ(fields.U8(), 0);  // use virtual
        EXPECT_EQ(fields.U16(), 12);
        EXPECT_EQ(fields.U8(), 0);      // limit held here
        EXPECT_EQ(fields.U16(), 0x3F);  // channel mask
        // Read for its width only; the value is not checked.
        fields.U16();
        EXPECT_EQ(fields.U8(), 0);  // environment bus
        EXPECT_EQ(fields.U32(), 250u);
        EXPECT_EQ(fields.F32(), -24.0f);
        // Counts are asserted rather than expected, because a wrong one would shift every field
        // after it and bury the real cause under further failures.
        ASSERT_EQ(fields.U32(), 2u);
        EXPECT_EQ(fields.U32(), 42u);
        EXPECT_EQ(fields.F32(), -12.0f);
        EXPECT_EQ(fields.U32(), 100u);
        EXPECT_EQ(fields.U32(), 400u);
        EXPECT_EQ(fields.U8(), 9);
        // Steps over the second duck: four 4-byte fields and one byte make 17.
        for (int i = 0; i < 17; ++i) fields.U8();
        // Effects: count, bypass, 7-byte entries.
        ASSERT_EQ(fields.U8(), 1);
        EXPECT_EQ(fields.U8(), 0x10);
        EXPECT_EQ(fields.U8(), 1);
        EXPECT_EQ(fields.U32(), 77u);
        EXPECT_EQ(fields.U8(), 1);
        fields.U8();
        // Game parameters before states.
        ASSERT_EQ(fields.U16(), 1);
        EXPECT_EQ(fields.U32(), 50u);
        EXPECT_EQ(fields.U32(), 0u);
        EXPECT_EQ(fields.U32(), 51u);
        EXPECT_EQ(fields.U8(), 2);
        ASSERT_EQ(fields.U16(), 2);
        // Two curve points of three 4-byte fields each, 24 bytes in all.
        for (int i = 0; i < 6; ++i) fields.U32();
        ASSERT_EQ(fields.U32(), 1u);
        EXPECT_EQ(fields.U32(), 60u);
        EXPECT_EQ(fields.U8(), 3);
        ASSERT_EQ(fields.U16(), 1);
        EXPECT_EQ(fields.U32(), 61u);
        EXPECT_EQ(fields.U32(), 62u);
        if (motion) {
            EXPECT_EQ(fields.U32(), 70u);
            // The feedback tail is the bus id and six more 4-byte fields, of which only the id is
            // checked.
            for (int i = 0; i < 6; ++i) fields.F32();
        }
        EXPECT_EQ(fields.Left(), 0u);
    }
}

TEST(BankgenBusItem, EffectBlockIsOneByteOnlyWithoutEffectsOffEnvironments) {
    bankgen::BusDescription plain;
    bankgen::BusDescription environment;
    environment.params.environmentBus = true;
    // Only the body sizes are compared below, so this value itself is never read back here. The
    // plain body comes to 49 bytes and this one to 50.
    environment.fx.bypass = 0x11;
    // The environment bus writes its bypass byte even without entries.
    EXPECT_EQ(bankgen::BusItem(environment, false).body.size(),
              bankgen::BusItem(plain, false).body.size() + 1);
    // Parent, 26 bytes of parameters, recovery, duck floor, duck count, the
    // effect count, the game parameter count and the state group count.
    EXPECT_EQ(bankgen::BusItem(plain, false).body.size(), 4u + 26 + 4 + 4 + 4 + 1 + 2 + 4);
}

TEST(BankgenAttenuationItem, ConeAnglesOnlyWhenTheConeIsOn) {
    bankgen::AttenuationDescription attenuation = bankgen::LinearAttenuation(90, 50.0f);
    // One game parameter entry with a single point, so that the list behind the curves is not
    // empty.
    attenuation.entries.push_back({5, 6, 7, 0, {{0.0f, 1.0f, 4}}});
    // The cone adds four floats, 16 bytes, right after its flag. Everything behind them has to
    // read the same in both passes.
    for (bool cone : {false, true}) {
        SCOPED_TRACE(cone ? "cone" : "no cone");
        attenuation.coneEnabled = cone;
        const bankgen::Item item = bankgen::AttenuationItem(attenuation);
        EXPECT_EQ(item.type, 14);
        ItemFields fields(item.body);
        EXPECT_EQ(fields.U8(), cone ? 1 : 0);
        if (cone) {
            EXPECT_EQ(fields.F32(), 90.0f);
            EXPECT_EQ(fields.F32(), 180.0f);
            EXPECT_EQ(fields.F32(), -6.0f);
            EXPECT_EQ(fields.F32(), 0.0f);
        }
        // The first two uses share curve 0, the one curve in this item; 255 lies outside the list.
        const uint8_t uses[5] = {0, 0, 255, 255, 255};
        for (uint8_t use : uses) EXPECT_EQ(fields.U8(), use);
        ASSERT_EQ(fields.U8(), 1);
        EXPECT_EQ(fields.U8(), 0);
        // Each point takes 12 bytes: two floats and a 4-byte integer. The curve runs from 0 at 0
        // to -96.3 at 50, the distance given to LinearAttenuation.
        ASSERT_EQ(fields.U16(), 2);
        EXPECT_EQ(fields.F32(), 0.0f);
        EXPECT_EQ(fields.F32(), 0.0f);
        EXPECT_EQ(fields.U32(), 4u);
        EXPECT_EQ(fields.F32(), 50.0f);
        EXPECT_EQ(fields.F32(), -96.3f);
        EXPECT_EQ(fields.U32(), 4u);
        ASSERT_EQ(fields.U16(), 1);
        EXPECT_EQ(fields.U32(), 5u);
        EXPECT_EQ(fields.U32(), 6u);
        EXPECT_EQ(fields.U32(), 7u);
        EXPECT_EQ(fields.U8(), 0);
        ASSERT_EQ(fields.U16(), 1);
        for (int i = 0; i < 3; ++i) fields.U32();
        EXPECT_EQ(fields.Left(), 0u);
    }
}

TEST(BankgenMediaSources, CodecAndPlaceComeFromTheBanksMedia) {
    bankgen::BankDescription bank;
    bank.bankId = 500;
    bank.mediaAlignment = 16;
    bank.media.push_back({3, std::vector<uint8_t>(37, 1)});  // no WAVE at all
    bank.media.push_back({4, bankgen::MakeToneWave(440.0f, 10)});
    bank.media.push_back({5, bankgen::WriteWave(bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm,
                                                                      440.0f, 64, 44100, 2))});
    struct Row {
        uint32_t mediaId;
        uint32_t codec;
        uint32_t offset;
    };
    // Taken from the medium itself, so the third offset follows if the tone's length changes.
    const uint32_t toneSize = static_cast<uint32_t>(bank.media[1].bytes.size());
    // Each offset is the end of the medium before, rounded up to 16. The 37 bytes of medium 3 put
    // medium 4 at 48; a tone of 100 bytes would put medium 5 at (48 + 100 + 15) / 16 * 16 = 160.
    // Bytes without a WAVE header get codec 0.
    const Row rows[] = {{3, 0, 0},
                        {4, bankgen::kCodecPcm, 48},
                        {5, bankgen::kCodecAdpcm, (48 + toneSize + 15) / 16 * 16}};
    std::vector<uint8_t> index;
    std::vector<uint8_t> data;
    // InMemorySource is given the bank and not this index, so the loop checks that both arrive at
    // the same offsets.
    bankgen::MediaBodies(bank.media, bank.mediaAlignment, index, data);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "media " << rows[i].mediaId);
        bankgen::SourceDescription source;
        ASSERT_TRUE(bankgen::InMemorySource(bank, rows[i].mediaId, source));
        EXPECT_EQ(source.pluginKey, rows[i].codec);
        EXPECT_EQ(source.streamType, 0u);
        EXPECT_EQ(source.fileId, 500u);
        EXPECT_EQ(source.fileOffset, rows[i].offset);
        // The size excludes the alignment padding: 37 for the first medium, not 48.
        EXPECT_EQ(source.inMemorySize, bank.media[i].bytes.size());
        // Where the index puts it.
        uint32_t indexed = 0;
        // Index entries are 12 bytes long with the offset at byte 4, so the third entry's offset
        // is at byte 28.
        std::memcpy(&indexed, index.data() + 12 * i + 4, 4);
        EXPECT_EQ(indexed, source.fileOffset);
        EXPECT_EQ(std::memcmp(data.data() + source.fileOffset, bank.media[i].bytes.data(),
                              bank.media[i].bytes.size()),
                  0);
    }
    bankgen::SourceDescription missing;
    // No medium has id 6, and the lookup reports that by its result.
    EXPECT_FALSE(bankgen::InMemorySource(bank, 6, missing));

    // A streamed source has no offset and size in its block.
    bankgen::BankBytes streamed;
    // This block is 17 bytes: codec, stream type 1, the id twice and a last byte. An in-memory
    // block has two more 4-byte fields before that last byte.
    bankgen::AppendSourceDescription(streamed, bankgen::StreamedSource(77, bankgen::kCodecAdpcm));
    ItemFields fields(streamed.Data());
    EXPECT_EQ(fields.U32(), bankgen::kCodecAdpcm);
    EXPECT_EQ(fields.U32(), 1u);
    EXPECT_EQ(fields.U32(), 77u);
    EXPECT_EQ(fields.U32(), 77u);
    EXPECT_EQ(fields.U8(), 0);
    EXPECT_EQ(fields.Left(), 0u);
}

TEST(BankgenFirstSound, SoundsPlayTheirMediaThroughTheirEvents) {
    bankgen::FirstSoundOptions options;
    options.durationMs = 100;
    options.masterBus = true;
    const bankgen::BankDescription bank = bankgen::MakeFirstSoundBank(options);
    EXPECT_EQ(bank.bankId, AU::SoundEngine::GetIDFromString("FirstSound"));
    // Three sounds use these two media: both PCM sounds play the one PCM tone and differ in pitch.
    ASSERT_EQ(bank.media.size(), 2u);
    EXPECT_EQ(bankgen::CodecKeyOfWave(bank.media[0].bytes), bankgen::kCodecPcm);
    EXPECT_EQ(bankgen::CodecKeyOfWave(bank.media[1].bytes), bankgen::kCodecAdpcm);
    // 4800 frames of PCM; 4410 frames of ADPCM take 69 blocks.
    EXPECT_EQ(bank.media[0].bytes.size(), 12u + 48 + 8 + 9600);
    // The 32 is an 8-byte chunk head and 24 bytes of format; PCM has 40 bytes of format and so 48.
    // The last block is padded, as 4410 / 64 is just under 69.
    EXPECT_EQ(bank.media[1].bytes.size(), 12u + 32 + 8 + 69 * 36);

    // One bus, then three sounds, three actions and three events. The indexes below depend on this
    // grouping.
    ASSERT_EQ(bank.items.size(), 10u);
    EXPECT_EQ(bank.items[0].type, 8);
    const uint32_t busId = AU::SoundEngine::GetIDFromString("Master_Audio_Bus");
    EXPECT_EQ(bank.items[0].id, busId);
    struct Row {
        const char* sound;
        const char* event;
        uint32_t codec;
        float pitch;
    };
    const Row rows[] = {{"Sine_PCM", "Play_Sine_PCM", bankgen::kCodecPcm, 0.0f},
                        {"Sine_ADPCM", "Play_Sine_ADPCM", bankgen::kCodecAdpcm, 0.0f},
                        {"Sine_PCM_Octave", "Play_Sine_PCM_Octave", bankgen::kCodecPcm, 1200.0f}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].sound);
        // Row i finds its sound at 1 + i, its action at 4 + i and its event at 7 + i, so the last
        // row uses items 3, 6 and 9.
        const bankgen::Item& sound = bank.items[1 + i];
        const bankgen::Item& action = bank.items[4 + i];
        const bankgen::Item& event = bank.items[7 + i];
        EXPECT_EQ(sound.type, 2);
        EXPECT_EQ(sound.id, AU::SoundEngine::GetIDFromString(rows[i].sound));
        ItemFields fields(sound.body);
        EXPECT_EQ(fields.U32(), rows[i].codec);
        EXPECT_EQ(fields.U32(), 0u);  // in memory
        fields.U32();
        EXPECT_EQ(fields.U32(), bank.bankId);
        // The offset and size are only stepped over here; the media source test checks how they
        // are worked out.
        fields.U32();
        fields.U32();
        fields.U8();
        EXPECT_EQ(fields.U8(), 0);  // effect override
        EXPECT_EQ(fields.U8(), 0);  // no effects
        EXPECT_EQ(fields.U32(), busId);
        EXPECT_EQ(fields.U32(), 0u);  // parent
        // Four bytes and six floats lie between the parent and the pitch. They are read to reach
        // the pitch and not checked.
        for (int b = 0; b < 4; ++b) fields.U8();
        for (int p = 0; p < 6; ++p) fields.F32();
        EXPECT_EQ(fields.F32(), rows[i].pitch);

        EXPECT_EQ(action.type, 3);
        ItemFields actionFields(action.body);
        EXPECT_EQ(actionFields.U32(), 0x4011u);
        // The links are followed by id from both ends: the action names the sound, and the event
        // below names the action as its only one.
        EXPECT_EQ(actionFields.U32(), sound.id);
        EXPECT_EQ(event.type, 4);
        EXPECT_EQ(event.id, AU::SoundEngine::GetIDFromString(rows[i].event));
        ItemFields eventFields(event.body);
        EXPECT_EQ(eventFields.U32(), 1u);
        EXPECT_EQ(eventFields.U32(), action.id);
    }
}

}  // namespace
