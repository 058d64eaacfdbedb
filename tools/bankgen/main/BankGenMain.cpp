// fv_bankgen: writes sound banks of our own (tone media, bank names, game
// syncs, hierarchy items), the sample bank with every chunk, the damaged
// banks of the reader's tests and a fuzz corpus; lists what a bank holds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerBank.h"
#include "tools/bankgen/DialogueTree.h"
#include "tools/bankgen/ExternalSourceSound.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MalformedBanks.h"
#include "tools/bankgen/MotionItems.h"
#include "tools/bankgen/MusicBank.h"
#include "tools/bankgen/MusicSwitchBank.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/PositioningItems.h"
#include "tools/bankgen/WaveWriter.h"
#include "tools/motiondevice/PrintingMotionDevice.h"
#include "tools/common/ToolCli.h"

namespace {

// The usage: the tool's own text and the dialogue options'.
std::string UsageText() {
    // The literals join into one, and making it a std::string lets the dialogue options' text be
    // appended with +.
    return std::string(
        "usage: fv_bankgen [options] <out.bnk>          write a bank\n"
        "       fv_bankgen sample <name> <out.bnk>       write the sample bank: every chunk,\n"
        "                                                two tone media and three items\n"
        "       fv_bankgen dump <bank.bnk>               list a bank's chunks, media and items\n"
        "       fv_bankgen malformed <folder>            write the damaged banks of the reader's\n"
        "                                                tests, each named with the result a\n"
        "                                                load must give, and WAVE media, good\n"
        "                                                and damaged, named with the result a\n"
        "                                                source's start must give\n"
        "       fv_bankgen corpus <folder> [seed] [n]    write a fuzz corpus: sample banks and\n"
        "                                                n (40) damaged copies\n"
        "       fv_bankgen hash <name>...                print the ids the engine gives names\n"
        "       fv_bankgen first-sound [--master-bus] <out.bnk>\n"
        "                                                the first-sound bank: 440 Hz sines as\n"
        "                                                48 kHz PCM and 44.1 kHz ADPCM played by\n"
        "                                                Play_Sine_PCM and Play_Sine_ADPCM, and\n"
        "                                                Play_Sine_PCM_Octave (+1200 cents);\n"
        "                                                with a master bus all sounds go to\n"
        "                                                the bus Master_Audio_Bus\n"
        "       fv_bankgen containers <out.bnk>          the container bank: tones under random,\n"
        "                                                sequence, continuous sequence, layer and\n"
        "                                                switch containers, played by Play_Strum,\n"
        "                                                Play_Steps, Play_Arpeggio, Play_Chord and\n"
        "                                                Play_Footsteps (switch group Surface:\n"
        "                                                Grass, Stone)\n"
        "       fv_bankgen music <out.bnk>               the music bank: a music switch Mood\n"
        "                                                (switch group Intensity: Calm, Tense)\n"
        "                                                and a playlist container Song over\n"
        "                                                one-bar segments of tones\n"
        "       fv_bankgen music-switch <out.bnk>        a music switch to hear a change land\n"
        "                                                on the next bar: Play_Moods (switch\n"
        "                                                group Mood: Calm 220 Hz, Tense 330 Hz;\n"
        "                                                120 bpm in 4/4, four bars each)\n"
        "       fv_bankgen motion <out.bnk>              the motion bank \"Motion\": a master\n"
        "                                                motion bus and a 25 Hz rumble for the\n"
        "                                                tools' motion device (fv_soundplay\n"
        "                                                --motion) played by Play_Motion_Rumble,\n"
        "                                                and a 440 Hz tone, Play_Motion_Tone\n"
        "       fv_bankgen path-sine <out.bnk>           the sine looping in 3-D behind a\n"
        "                                                distance falloff: Play_Sine_Attenuated\n"
        "                                                (where the game object stands),\n"
        "                                                Play_Sine_Near_Path (half a metre\n"
        "                                                ahead), Play_Sine_Away_Path (one metre\n"
        "                                                to fifty in two seconds)\n"
        "\n"
        "A bank is the engine's sound bank file (version 56): a header, bank names (STID),\n"
        "game syncs (STMG), obstruction curves (ENVS), a media index and data (DIDX, DATA)\n"
        "and hierarchy items (HIRC). Ids are the hashes of names; the bank's id is the hash\n"
        "of its name, which the engine takes from the file name cut at its first '.'.\n"
        "\n"
        "options of a written bank:\n"
        "  --name NAME              the bank's name (default: the output's file name)\n"
        "  --bank-version N         the format version written (56)\n"
        "  --motion                 mark the bank's objects as carrying motion data\n"
        "  --tone ID:HZ:MS          a media of that id: a mono 16-bit 48 kHz WAVE of a sine\n"
        "                           tone of HZ lasting MS milliseconds (repeatable)\n"
        "  --wave ID:HZ:MS:RATE:FORMAT[:CHANNELS]\n"
        "                           a media of that id: a WAVE of a sine of HZ lasting MS\n"
        "                           milliseconds at RATE Hz, FORMAT pcm (16-bit), adpcm or\n"
        "                           vorbis (quality 0.4, with its seek table), 1 to 6\n"
        "                           channels (default 1)\n"
        "  --stream-wave ID:HZ:MS:RATE:FORMAT[:CHANNELS]\n"
        "                           the same, written beside the bank as \"<ID>.wav\" for\n"
        "                           sounds that stream it (the stream manager opens files by\n"
        "                           id with the extension it is given)\n"
        "  --bank-name NAME         another bank's file name for the STID chunk (repeatable;\n"
        "                           the bank's own name is always there)\n"
        "  --volume-threshold DB    the STMG volume threshold (-96.3..0; default -80)\n"
        "  --max-voices N           the STMG voice limit (default 64)\n"
        "  --state-group NAME:MS    a state group with its default transition time\n"
        "  --state NAME:VOL:LFE:PITCH:LP\n"
        "                           a state object: the offsets (dB, dB, cents, low-pass)\n"
        "                           a node takes while the state of that name is current\n"
        "  --rtpc-default NAME:V    a game parameter's default value\n"
        "  --item TYPE:NAME[:HEX]   a hierarchy item of type code TYPE (2 sound, 4 event,\n"
        "                           8 bus, ...), its id the hash of NAME, followed by the\n"
        "                           body bytes given in hex\n"
        "  --action NAME:KIND:TARGET[:MS]\n"
        "                           an action on the node (or group, parameter, trigger)\n"
        "                           named TARGET after MS milliseconds; KIND is play, stop,\n"
        "                           pause, resume, break, trigger, stop-all, or a type word\n"
        "                           such as 0x4011; play names this bank as the target's\n"
        "  --sound NAME:MEDIA[:LOOPS[:BUS]]\n"
        "                           a sound of the media with that id, from this bank or\n"
        "                           streamed, PCM, ADPCM or Vorbis as the media is; default\n"
        "                           node settings; LOOPS 0 loops forever (default 1); BUS\n"
        "                           its output bus\n"
        "  --external-sound NAME:COOKIE[:BUS]\n"
        "                           a sound whose samples the game gives with the post of\n"
        "                           its event, as the external source of that cookie\n"
        "  --bus NAME[:PARENT]      a bus below the bus PARENT; the first bus the engine\n"
        "                           loads is the master bus\n"
        "  --duck BUS:TARGET:DB[:OUT_MS[:IN_MS]]\n"
        "                           while sounds play under BUS, the bus TARGET glides to DB\n"
        "                           over OUT_MS and back over IN_MS after they stop\n"
        "  --bus-effect BUS:SLOT:EFFECT\n"
        "                           the effect named EFFECT in slot SLOT (0-3) of BUS\n"
        "  --attenuation NAME:DIST  an attenuation whose volume falls linearly from 0 dB to\n"
        "                           -96.3 dB at the distance DIST\n"
        "  --3d SOUND[:ATTENUATION] positions the sound in 3-D, game-defined, spatialized,\n"
        "                           with that attenuation (none when left out)\n"
        "  --event NAME:ACTION[,ACTION...]\n"
        "                           an event running the named actions in that order\n"
        "  --effect NAME[:KEY]      an effect of the plug-in KEY ((id << 16) | (company << 4)\n"
        "                           | type), without parameters; none when KEY is left out\n"
        "  --environment NAME[:KEY] an environment, likewise\n"
        "  --help                   this text\n"
        "  --version                the tool's version\n") +
           bankgen::DialogueOptions::Usage();
}

// kTool keeps a pointer into this string, so the string must be defined first, as globals of one
// file are initialised in order, and must not be changed afterwards.
const std::string g_usage = UsageText();
const toolcli::Tool kTool = {"fv_bankgen", g_usage.c_str()};

// Joins the complaint and the offending text, as in "not a level: abc", and hands back the exit
// code of the usage error, so that callers can write "return Refuse(...)".
int Refuse(const char* message, const char* what) {
    return toolcli::UsageError(kTool, std::string(message) + ": " + what);
}

// Reads a whole text as a 32-bit number and leaves the value untouched when it fails, which lets
// callers preset a default. Text after the digits, as in "12ms", is refused.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
    // Decimal or 0x hexadecimal; strtoull would also take spaces and signs.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an error left by an
    // earlier call would otherwise be taken for this one's.
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x10" is 16, "10" is ten and "010" is octal 8. The
    // 64-bit result leaves room to notice values above 0xFFFFFFFF, which are refused below.
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull || text[0] == '-') return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// A finite number that fits a float.
bool ParseFloat(const std::string& text, float& value) {
    // Read as a double between bounds that lie inside a float's range of about 3.4e38, so the cast
    // below cannot overflow. Zero and negative numbers pass; callers that need a positive one test
    // for it themselves.
    double number = 0.0;
    if (!toolcli::ReadNumber(text.c_str(), -3.0e38, 3.0e38, &number)) return false;
    value = static_cast<float>(number);
    return true;
}

// "a:b:c" into its parts.
std::vector<std::string> SplitFields(const std::string& text) {
    // Empty parts are kept, so the count of fields is the count of colons plus one: "a::b" gives
    // "a", "" and "b", and an empty text gives one empty field. Callers check both the count and
    // the parts they need filled. There is no escape, so a name in such a value cannot hold a
    // colon.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    // What follows the last colon, or the whole text when there is none. "a:" ends in an empty
    // part here.
    fields.push_back(text.substr(start));
    return fields;
}

// The type words of the named action kinds: each acts on its target for
// the posting game object, stop-all on everything.
bool ParseActionKind(const std::string& text, uint32_t& typeWord) {
    struct Named {
        const char* name;
        uint32_t typeWord;
    };
    // Matched in full and in lower case. A word from this table and its number mean the same, so
    // "play" and "0x4011" give equal actions.
    static const Named kinds[] = {{"play", 0x4011},    {"stop", 0x1011},   {"pause", 0x2011},
                                  {"resume", 0x3011},  {"break", 0x90011}, {"trigger", 0xA0011},
                                  {"stop-all", 0x1020}};
    for (const Named& kind : kinds) {
        if (text == kind.name) {
            typeWord = kind.typeWord;
            return true;
        }
    }
    // Anything else has to be a number of at most 24 bits. The type word may already be
    // overwritten when the number turns out too large, so a caller must drop it on false.
    return ParseUnsigned(text, typeWord) && typeWord <= 0xFFFFFF;
}

// Appends one byte per two digits, so "0a1F" adds 0x0A and 0x1F. An empty text succeeds and adds
// nothing. On failure the bytes read so far stay in the vector, so the caller has to discard it.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character that is no digit, so "1g" and "g1" both leave the
        // end short of the terminator and are refused.
        if (*end != '\0') return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Gives 0 on success and otherwise the code of the failure it has reported, so callers test it
// against 0 and need not say anything more.
int Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string reason;
    if (!toolcli::WriteFile(path, bytes, &reason)) return toolcli::Failed(kTool, path, reason);
    return 0;
}

// Lists a bank, and still fails when the listing is incomplete. An empty listing means the bytes
// are no bank at all, while a damage text beside a listing means that reading stopped part of the
// way, so the empty case has to be tested first.
int Dump(const char* path) {
    std::vector<uint8_t> bytes;
    if (!bankgen::ReadBytesFromFile(path, bytes)) return toolcli::Failed(kTool, path, "cannot be read");
    std::string damage;
    const std::string listing = bankgen::DescribeBank(bytes, &damage);
    if (listing.empty()) return toolcli::Failed(kTool, path, "is not a sound bank");
    // What reads is still listed: it shows where the damage starts.
    std::fputs(listing.c_str(), stdout);
    // Pushes the listing out before a damage report follows, so that the two come in that order
    // even when stdout is buffered.
    std::fflush(stdout);
    if (!damage.empty()) return toolcli::Failed(kTool, path, damage);
    return 0;
}

// The folder made when missing; false, said, when it cannot be.
bool MakeFolder(const std::string& folder) {
    std::error_code error;
    // The overload with an error code does not throw. A folder that is already there is no error,
    // so a second run into the same folder works.
    std::filesystem::create_directories(folder, error);
    // The second test makes sure that the path really is a folder, since a plain file of that name
    // would make each later write fail.
    if (!error && std::filesystem::is_directory(folder, error)) return true;
    toolcli::Failed(kTool, folder, "is no folder and cannot be made one");
    return false;
}

// Writes each variant under a name that carries the result expected of it: a variant "x" expecting
// 7 becomes "x.expect-7.bnk". A test can so read the expected result from the file name alone. The
// first write that fails ends the run, and the files written before it stay.
int Malformed(const std::string& folder) {
    if (!MakeFolder(folder)) return 1;
    const std::vector<bankgen::BankVariant> variants = bankgen::MakeMalformedBanks();
    for (const bankgen::BankVariant& variant : variants) {
        const std::string path =
            folder + "/" + variant.name + ".expect-" + std::to_string(variant.expected) + ".bnk";
        if (Save(path, variant.bytes) != 0) return 1;
        std::printf("%-28s %3d  %s\n", variant.name.c_str(), variant.expected,
                    variant.what.c_str());
    }
    // The waves share the folder with the banks. The different extension keeps a wave and a bank
    // of the same name and result apart.
    for (const bankgen::WaveVariant& variant : bankgen::MakeMalformedWaves()) {
        const std::string path =
            folder + "/" + variant.name + ".expect-" + std::to_string(variant.expected) + ".wav";
        if (Save(path, variant.bytes) != 0) return 1;
        std::printf("%-28s %3d  %s\n", (variant.name + ".wav").c_str(), variant.expected,
                    variant.what.c_str());
    }
    return 0;
}

// Writes the corpus as "seed-0", "seed-1" and so on, without an extension. The seed goes to the
// generator and does not appear in the names, so runs with different seeds need different folders
// to be kept side by side.
int Corpus(const std::string& folder, uint32_t seed, uint32_t count) {
    if (!MakeFolder(folder)) return 1;
    const auto corpus = bankgen::MakeBankFuzzCorpus(seed, count);
    for (size_t i = 0; i < corpus.size(); ++i) {
        if (Save(folder + "/seed-" + std::to_string(i), corpus[i]) != 0) return 1;
    }
    // Prints how many files were written, taken from the corpus itself and not from the count
    // asked for, since the corpus holds sample banks besides the damaged copies.
    std::printf("%zu banks in %s\n", corpus.size(), folder.c_str());
    return 0;
}

// ID:HZ:MS:RATE:FORMAT[:CHANNELS] into a media of a sine.
bool ParseWave(const std::vector<std::string>& fields, bankgen::Media& media) {
    uint32_t milliseconds = 0;
    uint32_t rate = 0;
    uint32_t channels = 1;
    float hertz = 0.0f;
    // The count of fields is tested first, because the tests after it index into them and || stops
    // at the first that holds. The id is stored into the media before the rest is checked, so on
    // false the media is half filled and must be dropped. A length of 0 ms is accepted and gives a
    // wave without frames.
    if (fields.size() < 5 || fields.size() > 6 || !ParseUnsigned(fields[0], media.mediaId) ||
        media.mediaId == 0 || !ParseFloat(fields[1], hertz) || hertz <= 0.0f ||
        !ParseUnsigned(fields[2], milliseconds) || milliseconds > 60000 ||
        !ParseUnsigned(fields[3], rate) || rate < 8000 || rate > 192000 ||
        (fields[4] != "pcm" && fields[4] != "adpcm" && fields[4] != "vorbis") ||
        (fields.size() == 6 && (!ParseUnsigned(fields[5], channels) || channels == 0 ||
                                channels > bankgen::kWaveMaxChannels))) {
        return false;
    }
    // The format was checked above, so what is neither "pcm" nor "adpcm" can only be "vorbis"
    // here. A new format has to be added in both places.
    const auto encoding = fields[4] == "pcm"     ? bankgen::WaveEncoding::Pcm16
                          : fields[4] == "adpcm" ? bankgen::WaveEncoding::Adpcm
                                                 : bankgen::WaveEncoding::Vorbis;
    // The product needs 64 bits: 60000 ms at 192000 Hz is 11520000000 before the division and
    // 11520000 frames after it. Part frames are dropped, so 1 ms at 44100 Hz gives 44.
    const auto frames = static_cast<uint32_t>(uint64_t{milliseconds} * rate / 1000);
    media.bytes = bankgen::WriteWave(
        bankgen::MakeSineWave(encoding, hertz, frames, rate, static_cast<uint16_t>(channels)));
    return true;
}

// A bus together with the name it was given on the command line. Later options name a bus by that
// text, while the description holds hashed ids.
struct NamedBus {
    std::string name;
    bankgen::BusDescription bus;
};

// Finds a bus by its exact name, or gives nullptr. The pointer leads into the vector, so it holds
// just until the next bus is added; the options below use it at once and do not keep it.
NamedBus* FindBus(std::vector<NamedBus>& buses, const std::string& name) {
    for (NamedBus& entry : buses) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Takes the arguments after the command word, with the flag and the output in either order. A
// second output or any other option is refused before anything is written.
int WriteFirstSound(int count, char** arguments) {
    bankgen::FirstSoundOptions options;
    std::string output;
    for (int i = 0; i < count; ++i) {
        const std::string argument = arguments[i];
        if (argument == "--master-bus") {
            options.masterBus = true;
        } else if (argument.rfind("--", 0) == 0 || !output.empty()) {
            return Refuse("first-sound takes", "--master-bus and one output");
        } else {
            output = argument;
        }
    }
    if (output.empty()) return Refuse("first-sound takes", "an output");
    options.name = std::filesystem::path(output).filename().string();
    // Cuts the name at its first dot, so "out/tones.v2.bnk" gives "tones". Without a dot, find
    // gives npos and substr keeps the whole name. The engine derives the bank's id from the file
    // name in this way, so the two have to agree.
    options.name = options.name.substr(0, options.name.find('.'));
    const bankgen::BankDescription bank = bankgen::MakeFirstSoundBank(options);
    const std::vector<uint8_t> image = bankgen::WriteBank(bank);
    if (Save(output, image) != 0) return 1;
    std::printf("%s: bank %u (\"%s\"), %zu bytes: %s, %s, %s\n", output.c_str(), bank.bankId,
                options.name.c_str(), image.size(), bankgen::kFirstSoundPcmEvent,
                bankgen::kFirstSoundAdpcmEvent, bankgen::kFirstSoundOctaveEvent);
    return 0;
}

// The sines behind the falloff attenuation, two of them on paths.
int WritePathSine(int count, char** arguments) {
    // The count is tested first, so the argument is looked at just when there is one. What starts
    // with "--" is taken for a mistyped option and not for a file name.
    if (count != 1 || std::string(arguments[0]).rfind("--", 0) == 0)
        return Refuse("path-sine takes", "one output");
    const std::string output = arguments[0];
    std::string name = std::filesystem::path(output).filename().string();
    // The same cut at the first dot as for the other banks, so that the id fits the file's name.
    name = name.substr(0, name.find('.'));
    const bankgen::BankDescription bank = bankgen::MakePathSineBank(name);
    const std::vector<uint8_t> image = bankgen::WriteBank(bank);
    if (Save(output, image) != 0) return 1;
    std::printf("%s: bank %u, %zu bytes: %s, %s, %s\n", output.c_str(), bank.bankId, image.size(),
                bankgen::kAttenuatedEvent, bankgen::kNearPathEvent, bankgen::kAwayPathEvent);
    return 0;
}

// Works in two passes. The loop over the arguments checks each option and collects what it
// describes; the part after it puts the items together in the order the engine needs. Most names
// can therefore be used before the option that defines them. Buses are the exception, as parents,
// ducks and bus effects look them up while the options are read. States, raw items, effects and
// environments go straight into the bank and so come before all that is added later.
int WriteBankFromOptions(int count, char** arguments) {
    bankgen::BankDescription bank;
    bankgen::GameSyncs syncs;
    bool anySyncs = false;
    std::string name;
    std::string output;
    std::vector<std::string> otherNames;
    std::vector<bankgen::ActionDescription> actions;
    std::vector<bankgen::Item> events;
    std::vector<bankgen::SoundDescription> sounds;
    // Runs parallel to the sounds and their buses: entry n of each belongs to the same sound. An
    // option that adds a sound has to add to all three.
    std::vector<std::string> soundNames;
    std::vector<std::string> soundBuses;                          // by sound, "" for none
    std::vector<bankgen::Media> streamed;                         // written beside the bank
    std::vector<NamedBus> buses;                                  // in the order given
    std::vector<bankgen::AttenuationDescription> attenuations;    // in the order given
    std::vector<std::pair<std::string, std::string>> positioned;  // sound, attenuation
    bankgen::DialogueOptions dialogues;
    for (int i = 0; i < count; ++i) {
        const std::string option = arguments[i];
        // The one option here without a value, so it has to be handled before the code below takes
        // the next argument as one.
        if (option == "--motion") {
            bank.motionData = 1;
            continue;
        }
        if (!toolcli::LooksLikeOption(option.c_str())) {
            if (!output.empty()) return Refuse("more than one output", arguments[i]);
            output = option;
            continue;
        }
        if (i + 1 >= count) return Refuse("a value is missing after", arguments[i]);
        // Takes the next argument whatever it looks like, which is what lets a value start with a
        // minus, as in "--volume-threshold -80". The loop then goes on after it.
        const std::string value = arguments[++i];
        // Split once for all options. Those that take their value whole, such as --name, use the
        // text instead, so a colon does no harm there.
        const std::vector<std::string> fields = SplitFields(value);
        if (option == "--name") {
            name = value;
        } else if (bankgen::DialogueOptions::Handles(option)) {
            if (!dialogues.Add(option, value)) return Refuse("not a dialogue option", value.c_str());
        } else if (option == "--bank-version") {
            if (!ParseUnsigned(value, bank.version)) return Refuse("not a version", value.c_str());
        } else if (option == "--tone") {
            uint32_t id = 0;
            float hertz = 0.0f;
            uint32_t milliseconds = 0;
            if (fields.size() != 3 || !ParseUnsigned(fields[0], id) || id == 0 ||
                !ParseFloat(fields[1], hertz) || hertz <= 0.0f ||
                !ParseUnsigned(fields[2], milliseconds) || milliseconds > 60000) {
                return Refuse("a tone is ID:HZ:MS", value.c_str());
            }
            // 48 frames make a millisecond at 48 kHz, so 500 ms is 24000 frames. The limit of
            // 60000 ms keeps the product at 2880000, well inside 32 bits.
            bank.media.push_back(
                bankgen::Media{id, bankgen::MakeToneWave(hertz, milliseconds * 48)});
        } else if (option == "--wave" || option == "--stream-wave") {
            // Both options describe a wave in the same way and differ just in where it goes: into
            // the bank's own media, or into the list written as separate files at the end.
            bankgen::Media media;
            if (!ParseWave(fields, media))
                return Refuse("a wave is ID:HZ:MS:RATE:pcm|adpcm|vorbis[:CHANNELS]", value.c_str());
            (option == "--wave" ? bank.media : streamed).push_back(std::move(media));
        } else if (option == "--bus") {
            // A parent has to be known already, so the buses are stored with parents before
            // children and no bus can end up below itself. A name given twice is refused, because
            // later options find a bus by its name.
            if (fields.empty() || fields.size() > 2 || fields[0].empty() ||
                FindBus(buses, fields[0]) != nullptr ||
                (fields.size() == 2 && FindBus(buses, fields[1]) == nullptr)) {
                return Refuse("a bus is NAME[:PARENT], its parent given before it", value.c_str());
            }
            NamedBus entry{fields[0], {}};
            entry.bus.id = AU::SoundEngine::GetIDFromString(fields[0].c_str());
            if (fields.size() == 2)
                entry.bus.parentBusId = AU::SoundEngine::GetIDFromString(fields[1].c_str());
            buses.push_back(entry);
        } else if (option == "--duck") {
            bankgen::Duck duck;
            uint32_t fadeOut = 0;
            uint32_t fadeIn = 0;
            // The ducking bus has to be known, since the duck is stored in its description. The
            // target is just hashed, so it can be a bus given later or one that another bank
            // holds.
            NamedBus* ducker = fields.empty() ? nullptr : FindBus(buses, fields[0]);
            // Fades end at 600000 ms, ten minutes, which fits the signed fields they are cast to
            // below. A fade that is left out stays at 0.
            if (fields.size() < 3 || fields.size() > 5 || ducker == nullptr || fields[1].empty() ||
                !ParseFloat(fields[2], duck.volume) ||
                (fields.size() > 3 && (!ParseUnsigned(fields[3], fadeOut) || fadeOut > 600000)) ||
                (fields.size() > 4 && (!ParseUnsigned(fields[4], fadeIn) || fadeIn > 600000))) {
                return Refuse("a duck is BUS:TARGET:DB[:OUT_MS[:IN_MS]] of a bus given before",
                              value.c_str());
            }
            duck.targetBusId = AU::SoundEngine::GetIDFromString(fields[1].c_str());
            duck.fadeOutMs = static_cast<int32_t>(fadeOut);
            duck.fadeInMs = static_cast<int32_t>(fadeIn);
            ducker->bus.ducks.push_back(duck);
        } else if (option == "--bus-effect") {
            uint32_t slot = 0;
            // The bus is looked up now because the effect is added to its description. The effect
            // itself is just hashed, so its --effect may come later.
            NamedBus* target = fields.empty() ? nullptr : FindBus(buses, fields[0]);
            if (fields.size() != 3 || target == nullptr || !ParseUnsigned(fields[1], slot) ||
                slot > 3 || fields[2].empty()) {
                return Refuse("a bus effect is BUS:SLOT:EFFECT of a bus given before",
                              value.c_str());
            }
            target->bus.fx.entries.push_back(bankgen::FxSlotEntry{
                static_cast<uint8_t>(slot), AU::SoundEngine::GetIDFromString(fields[2].c_str()),
                false, false});
        } else if (option == "--attenuation") {
            float distance = 0.0f;
            // The distance test is written as a negation so that anything not above zero is
            // refused, a value that compares false with everything included.
            if (fields.size() != 2 || fields[0].empty() || !ParseFloat(fields[1], distance) ||
                !(distance > 0.0f)) {
                return Refuse("an attenuation is NAME:DISTANCE", value.c_str());
            }
            attenuations.push_back(bankgen::LinearAttenuation(
                AU::SoundEngine::GetIDFromString(fields[0].c_str()), distance));
        } else if (option == "--3d") {
            if (fields.size() > 2 || fields[0].empty() || (fields.size() == 2 && fields[1].empty()))
                return Refuse("a 3-D sound is SOUND[:ATTENUATION]", value.c_str());
            // Just noted for now, as the sound may be given by a later option. An empty second
            // text stands for no attenuation; one written out as empty, as in "Tone:", was refused
            // above so that it cannot pass for a name left out by intent.
            positioned.emplace_back(fields[0], fields.size() == 2 ? fields[1] : std::string());
        } else if (option == "--bank-name") {
            if (value.empty() || value.size() > 255)
                return Refuse("not a bank name", value.c_str());
            otherNames.push_back(value);
        } else if (option == "--volume-threshold") {
            if (!ParseFloat(value, syncs.volumeThreshold))
                return Refuse("not a level", value.c_str());
            // Marks that the bank needs its game syncs. Each option that writes into them sets
            // this flag; without it the values would be dropped at the end.
            anySyncs = true;
        } else if (option == "--max-voices") {
            uint32_t voices = 0;
            // The limit is what the 16-bit field holds, so the cast below loses nothing.
            if (!ParseUnsigned(value, voices) || voices > 0xFFFF)
                return Refuse("not a voice count", value.c_str());
            syncs.maxVoices = static_cast<uint16_t>(voices);
            anySyncs = true;
        } else if (option == "--state-group") {
            uint32_t milliseconds = 0;
            if (fields.size() != 2 || fields[0].empty() || !ParseUnsigned(fields[1], milliseconds))
                return Refuse("a state group is NAME:MS", value.c_str());
            // The group starts with its last list empty, as this option gives just a name and a
            // default time.
            syncs.stateGroups.push_back(
                bankgen::StateGroup{bankgen::BankIdFromName(fields[0]), milliseconds, {}});
            anySyncs = true;
        } else if (option == "--state") {
            bankgen::StateDescription state;
            if (fields.size() != 5 || fields[0].empty() || !ParseFloat(fields[1], state.volume) ||
                !ParseFloat(fields[2], state.lfe) || !ParseFloat(fields[3], state.pitch) ||
                !ParseFloat(fields[4], state.lowPass)) {
                return Refuse("a state is NAME:VOLUME:LFE:PITCH:LOWPASS", value.c_str());
            }
            state.id = bankgen::BankIdFromName(fields[0]);
            // A state names nothing that has to be loaded before it, so its item goes into the
            // bank at once and keeps its place in the command line among the others added this
            // way.
            bank.items.push_back(bankgen::StateItem(state));
        } else if (option == "--rtpc-default") {
            float parameter = 0.0f;
            if (fields.size() != 2 || fields[0].empty() || !ParseFloat(fields[1], parameter))
                return Refuse("a default is NAME:VALUE", value.c_str());
            syncs.defaults.push_back(bankgen::GameParameterDefault{
                AU::SoundEngine::GetIDFromString(fields[0].c_str()), parameter});
            anySyncs = true;
        } else if (option == "--item") {
            uint32_t type = 0;
            std::vector<uint8_t> body;
            // The type has to fit one byte. "2:Tone:0a0b" gives type 2 and the body 0x0A 0x0B;
            // without the third field the body is empty. The bytes are taken as they are, with no
            // check that they suit the type.
            if (fields.size() < 2 || fields.size() > 3 || !ParseUnsigned(fields[0], type) ||
                type > 255 || fields[1].empty() ||
                (fields.size() == 3 && !ParseHex(fields[2], body))) {
                return Refuse("an item is TYPE:NAME[:HEX]", value.c_str());
            }
            bank.items.push_back(bankgen::Item{static_cast<uint8_t>(type),
                                               AU::SoundEngine::GetIDFromString(fields[1].c_str()),
                                               body});
        } else if (option == "--action") {
            bankgen::ActionDescription action;
            uint32_t delay = 0;
            // "Play_A:play:A:250" gives the type word 0x4011, the target's hash and a delay of 250
            // ms. Without the last field the delay is 0.
            if (fields.size() < 3 || fields.size() > 4 || fields[0].empty() ||
                !ParseActionKind(fields[1], action.typeWord) ||
                (fields.size() == 4 && !ParseUnsigned(fields[3], delay))) {
                return Refuse("an action is NAME:KIND:TARGET[:MS]", value.c_str());
            }
            action.id = AU::SoundEngine::GetIDFromString(fields[0].c_str());
            action.target = AU::SoundEngine::GetIDFromString(fields[2].c_str());
            action.delayMs = delay;
            // Kept aside, because an action that plays needs the bank's id, which is settled after
            // all options are read.
            actions.push_back(action);
        } else if (option == "--sound") {
            bankgen::SoundDescription sound;
            uint32_t loops = 1;
            // Loops go up to 32767, the most that the signed 16-bit count holds. Media 0 is
            // refused here as it is for tones and waves. Whether the media exists is not asked
            // yet, since its option may come later.
            if (fields.size() < 2 || fields.size() > 4 || fields[0].empty() ||
                !ParseUnsigned(fields[1], sound.source.mediaId) || sound.source.mediaId == 0 ||
                (fields.size() >= 3 && (!ParseUnsigned(fields[2], loops) || loops > 32767)) ||
                (fields.size() == 4 && fields[3].empty())) {
                return Refuse("a sound is NAME:MEDIA[:LOOPS[:BUS]]", value.c_str());
            }
            sound.id = AU::SoundEngine::GetIDFromString(fields[0].c_str());
            sound.loopCount = static_cast<int16_t>(loops);
            sounds.push_back(sound);
            soundNames.push_back(fields[0]);
            // An empty text stands for no bus and keeps the three lists the same length.
            soundBuses.push_back(fields.size() == 4 ? fields[3] : std::string());
        } else if (option == "--external-sound") {
            uint32_t cookie = 0;
            if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() ||
                !ParseUnsigned(fields[1], cookie) || (fields.size() == 3 && fields[2].empty())) {
                return Refuse("an external sound is NAME:COOKIE[:BUS]", value.c_str());
            }
            // The source is complete from the cookie alone, so the pass over the sounds below
            // leaves it as it is and just adds the node settings.
            bankgen::SoundDescription sound;
            sound.id = AU::SoundEngine::GetIDFromString(fields[0].c_str());
            sound.source = bankgen::ExternalSource(cookie);
            sounds.push_back(sound);
            soundNames.push_back(fields[0]);
            soundBuses.push_back(fields.size() == 3 ? fields[2] : std::string());
        } else if (option == "--event") {
            std::vector<uint32_t> ids;
            size_t start = 0;
            const std::string list = fields.size() == 2 ? fields[1] : std::string();
            // Each turn takes the text up to the next comma. For "A,B" the start goes from 0 to 2
            // and then to 4, past the size of 3, which ends the loop. An empty name breaks off
            // early: "A," stops with the start at 2, which is not past the size of 2.
            while (start <= list.size() && !list.empty()) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string action = list.substr(start, comma - start);
                if (action.empty()) break;
                ids.push_back(AU::SoundEngine::GetIDFromString(action.c_str()));
                start = comma + 1;
            }
            // A start that is not past the end shows that the loop met an empty name, so "A,",
            // ",A" and "A,,B" are all refused here along with a missing list.
            if (fields.size() != 2 || fields[0].empty() || ids.empty() || start <= list.size())
                return Refuse("an event is NAME:ACTION[,ACTION...]", value.c_str());
            events.push_back(
                bankgen::EventItem(AU::SoundEngine::GetIDFromString(fields[0].c_str()), ids));
        } else if (option == "--effect" || option == "--environment") {
            bankgen::EffectDescription effect;
            // Without a key the description keeps its default one. Effects and environments share
            // this code and differ by the flag passed to EffectItem below.
            if (fields.empty() || fields.size() > 2 || fields[0].empty() ||
                (fields.size() == 2 && !ParseUnsigned(fields[1], effect.pluginKey))) {
                return Refuse("an effect is NAME[:KEY]", value.c_str());
            }
            effect.id = AU::SoundEngine::GetIDFromString(fields[0].c_str());
            bank.items.push_back(bankgen::EffectItem(effect, option == "--environment"));
        } else {
            // Reached after a value has been taken, so an unknown option at the very end of the
            // line is reported as lacking its value instead.
            return Refuse("unknown option", option.c_str());
        }
    }
    if (output.empty()) return Refuse("no output", "give the bank's file");
    // Done after the loop, because --name may stand anywhere on the line and wins over the file
    // name. "out/Tones.bnk" gives "Tones".
    if (name.empty()) {
        name = std::filesystem::path(output).filename().string();
        name = name.substr(0, name.find('.'));
    }
    // Set before sounds, actions and the bank names are built, since all of them use it.
    bank.bankId = bankgen::BankIdFromName(name);
    // The items are moved into the bank, so this has to be the last use of the dialogue options.
    // They follow the items that were added while the options were read.
    for (bankgen::Item& dialogue : dialogues.Items()) bank.items.push_back(std::move(dialogue));
    // Attenuations and buses, sounds, then actions, then the events that name
    // them, as the engine reads items in order and looks up what they name.
    for (const bankgen::AttenuationDescription& attenuation : attenuations)
        bank.items.push_back(bankgen::AttenuationItem(attenuation));
    // Kept in the order given, which puts each parent before its children and makes the first bus
    // on the line the first one loaded. The motion flag is the bank's own, and the sounds' node
    // blocks below get the same one.
    for (const NamedBus& entry : buses)
        bank.items.push_back(bankgen::BusItem(entry.bus, bank.motionData != 0));
    // Checked now that all sounds are known. The attenuation's name is not looked up, so one held
    // by another bank can be used.
    for (const auto& [soundName, attenuation] : positioned) {
        if (std::find(soundNames.begin(), soundNames.end(), soundName) == soundNames.end())
            return Refuse("a 3-D sound names no --sound", soundName.c_str());
    }
    for (size_t s = 0; s < sounds.size(); ++s) {
        bankgen::SoundDescription& sound = sounds[s];
        // Copied first, because the calls below can replace the whole source, and the search needs
        // the id as it was given.
        const uint32_t mediaId = sound.source.mediaId;
        // Three cases: an external source stays as it is, a media of this bank is settled by
        // InMemorySource, and the rest falls through to the streamed files. The bank's media must
        // all be in place by now, which is why this waits until the options are read.
        if (!bankgen::IsExternalSource(sound.source) &&
            !bankgen::InMemorySource(bank, mediaId, sound.source)) {
            const auto file =
                std::find_if(streamed.begin(), streamed.end(),
                             [&](const bankgen::Media& media) { return media.mediaId == mediaId; });
            // A media from elsewhere (another bank, a file of the game's)
            // plays as PCM from this bank's id, as before.
            sound.source.pluginKey = bankgen::kCodecPcm;
            sound.source.fileId = bank.bankId;
            // A streamed file given on this line replaces the PCM source set just above as a
            // whole. Its codec is read from the bytes of the wave, so the sound follows the format
            // that was written.
            if (file != streamed.end())
                sound.source =
                    bankgen::StreamedSource(mediaId, bankgen::CodecKeyOfWave(file->bytes));
        }
        // A fresh base for each sound, so that a bus or position set for one does not carry over
        // to the next. The bus is just hashed and need not be one of this bank's.
        bankgen::ActorNodeBase base;
        if (!soundBuses[s].empty())
            base.outputBusId = AU::SoundEngine::GetIDFromString(soundBuses[s].c_str());
        // A sound may be named more than once. The last attenuation given wins, and a later entry
        // without one leaves an earlier one in place.
        for (const auto& [soundName, attenuation] : positioned) {
            if (soundName != soundNames[s]) continue;
            base.positioning.overrideParent = true;
            base.positioning.threeD = true;
            base.positioning.kind = 3;  // game-defined
            base.positioning.spatialized = true;
            if (!attenuation.empty())
                base.positioning.attenuationId =
                    AU::SoundEngine::GetIDFromString(attenuation.c_str());
        }
        // The settings are turned into bytes here and stored in the description, which has to
        // happen before SoundItem packs it.
        bankgen::BankBytes block;
        bankgen::AppendActorNodeBase(block, base, bank.motionData != 0);
        sound.nodeBlock = block.Take();
        bank.items.push_back(bankgen::SoundItem(sound));
    }
    for (bankgen::ActionDescription& action : actions) {
        // The masked bits tell the kind of action. Play, 0x4011, leaves 0x4000 and gets this
        // bank's id for its target; stop, 0x1011, leaves 0x1000, and break, 0x90011, leaves
        // 0x90000, so they do not. A play action given as a number is caught too.
        if ((action.typeWord & 0xFF000) == 0x04000) action.bankId = bank.bankId;
        bank.items.push_back(bankgen::ActionItem(action));
    }
    bank.items.insert(bank.items.end(), events.begin(), events.end());
    bankgen::BankNameGroup names;
    // The bank's own name goes first, then the others in the order given.
    names.names.push_back(bankgen::BankName{bank.bankId, name});
    for (const std::string& other : otherNames)
        names.names.push_back(bankgen::BankName{bankgen::BankIdFromName(other), other});
    bank.names.push_back(names);
    // Left unset when no option asked for them, so that default limits are not written into a bank
    // that never mentioned any.
    if (anySyncs) bank.gameSyncs = syncs;
    const std::vector<uint8_t> bytes = bankgen::WriteBank(bank);
    if (Save(output, bytes) != 0) return 1;
    // The folder of the output, which is empty for a bare file name, so media 7 then goes to
    // "7.wav" in the current folder. These files follow the bank: if one fails, the bank and the
    // files before it are already on disk.
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    for (const bankgen::Media& media : streamed) {
        const std::string path = (folder / (std::to_string(media.mediaId) + ".wav")).string();
        if (Save(path, media.bytes) != 0) return 1;
    }
    // The media count covers what lies inside the bank; streamed files are not part of it.
    std::printf("%s: bank %u (\"%s\"), %zu bytes, %zu media, %zu items\n", output.c_str(),
                bank.bankId, name.c_str(), bytes.size(), bank.media.size(), bank.items.size());
    return 0;
}

}  // namespace

// Picks the command from the first argument and hands over the rest. Counts below include the
// program's own name, so 3 means a command and one operand.
int main(int argumentCount, char** arguments) {
    int code = 0;
    // Comes first so that help and the version work without any other argument and do not meet the
    // checks below.
    if (toolcli::AnswerHelpOrVersion(kTool, argumentCount, arguments, &code)) return code;
    if (argumentCount < 2) return toolcli::UsageError(kTool, "name a command or the bank to write");
    const std::string command = arguments[1];
    // Every command's operands are files, folders or names, never options.
    if (command.rfind("--", 0) != 0) {
        // Catches an option where an operand belongs, before a command could write to a file of
        // that name. It also covers a bank's output given first, so the options of a written bank
        // have to stand before it.
        for (int i = 2; i < argumentCount; ++i) {
            if (toolcli::LooksLikeOption(arguments[i]) &&
                !(command == "first-sound" && std::strcmp(arguments[i], "--master-bus") == 0))
                return Refuse("not a file or folder name", arguments[i]);
        }
    }
    if (command == "dump") {
        if (argumentCount != 3) return Refuse("dump takes", "one bank");
        return Dump(arguments[2]);
    }
    if (command == "sample") {
        if (argumentCount != 4) return Refuse("sample takes", "a name and an output");
        // The name is given apart from the output here, so the two need not match, and the result
        // of the save is the exit code.
        return Save(arguments[3], bankgen::WriteBank(bankgen::MakeSampleBank(arguments[2])));
    }
    if (command == "malformed") {
        if (argumentCount != 3) return Refuse("malformed takes", "one folder");
        return Malformed(arguments[2]);
    }
    if (command == "corpus") {
        // Both have defaults that a failed or absent operand leaves alone. The seed comes before
        // the count, so giving a count means giving a seed as well.
        uint32_t seed = 1;
        uint32_t count = 40;
        if (argumentCount < 3 || argumentCount > 5 ||
            (argumentCount > 3 && !ParseUnsigned(arguments[3], seed)) ||
            (argumentCount > 4 && (!ParseUnsigned(arguments[4], count) || count > 100000))) {
            return Refuse("corpus takes", "a folder, then a seed and a count");
        }
        return Corpus(arguments[2], seed, count);
    }
    // Skips the program's name and the command word, so the function sees just its own arguments.
    if (command == "first-sound") return WriteFirstSound(argumentCount - 2, arguments + 2);
    if (command == "containers") {
        if (argumentCount != 3) return Refuse("containers takes", "one output");
        bankgen::ContainerBankOptions options;
        options.name = std::filesystem::path(arguments[2]).filename().string();
        // Named after the file up to its first dot, as the engine will look for it: "Strings.bnk"
        // gives "Strings".
        options.name = options.name.substr(0, options.name.find('.'));
        const std::vector<uint8_t> image = bankgen::WriteBank(bankgen::MakeContainerBank(options));
        if (Save(arguments[2], image) != 0) return 1;
        std::printf("%s: bank \"%s\", %zu bytes\n", arguments[2], options.name.c_str(),
                    image.size());
        return 0;
    }
    if (command == "music") {
        if (argumentCount != 3) return Refuse("music takes", "one output");
        std::string name = std::filesystem::path(arguments[2]).filename().string();
        name = name.substr(0, name.find('.'));
        const std::vector<uint8_t> image = bankgen::WriteBank(bankgen::MakeMusicBank(name));
        if (Save(arguments[2], image) != 0) return 1;
        std::printf("%s: bank \"%s\", %zu bytes\n", arguments[2], name.c_str(), image.size());
        return 0;
    }
    if (command == "music-switch") {
        if (argumentCount != 3) return Refuse("music-switch takes", "one output");
        std::string name = std::filesystem::path(arguments[2]).filename().string();
        name = name.substr(0, name.find('.'));
        // Built from the name cut above, so that the id inside the bank belongs to the file it is
        // saved as.
        const std::vector<uint8_t> image = bankgen::WriteBank(bankgen::MakeMusicSwitchBank(name));
        if (Save(arguments[2], image) != 0) return 1;
        std::printf("%s: bank \"%s\", %zu bytes: %s\n", arguments[2], name.c_str(), image.size(),
                    bankgen::kMusicSwitchBankEvent);
        return 0;
    }
    if (command == "path-sine") return WritePathSine(argumentCount - 2, arguments + 2);
    if (command == "motion") {
        if (argumentCount != 3 || std::string(arguments[2]).rfind("--", 0) == 0)
            return Refuse("motion takes", "one output");
        // This bank does not take its name from the output: the name printed below is a constant.
        // The company and device ids are those of the printing motion device, which ties the
        // rumble to that device.
        const std::vector<uint8_t> image = bankgen::WriteBank(bankgen::MakeMotionBank(
            fv_motion_tool::kPrintingCompany, fv_motion_tool::kPrintingDevice));
        if (Save(arguments[2], image) != 0) return 1;
        std::printf("%s: bank \"%s\", %zu bytes: %s plays %s for device %u:%u, %s\n", arguments[2],
                    bankgen::kMotionBankName, image.size(), bankgen::kMotionEvent,
                    bankgen::kMotionNode, fv_motion_tool::kPrintingCompany,
                    fv_motion_tool::kPrintingDevice, bankgen::kMotionToneEvent);
        return 0;
    }
    // Takes one or more names and prints a line for each in the order given, with the same hash
    // that the options above use for their ids.
    if (command == "hash") {
        if (argumentCount < 3) return Refuse("hash takes", "names");
        for (int i = 2; i < argumentCount; ++i)
            std::printf("%-32s %u\n", arguments[i], AU::SoundEngine::GetIDFromString(arguments[i]));
        return 0;
    }
    // What is no command is read as options and an output, starting with the first argument
    // itself. A mistyped command therefore counts as an output, and its operand is then refused as
    // a second one. A bank in a file called "music" has to be given as "./music" when it comes
    // first.
    return WriteBankFromOptions(argumentCount - 1, arguments + 1);
}
