// Actor files: the header and version rules, the text form with its
// keywords, comments and refusals, the binary form of every version in both
// byte orders (through fv_animgen's writer), transitions, default records,
// chains and their validation, layer groups and the path rules.
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/animgen/KfmWriter.h"

namespace animtest {
namespace {

// Packs the first part into the top byte, so packed versions compare in release order with plain
// integers: V(1, 2, 6, 0) is 0x01020600 and lies below V(2, 1, 0, 0), 0x02010000. Each part must
// stay within 0 to 255; a larger one runs into the part before it, as V(1, 2, 256, 0) would give
// the same number as V(1, 3, 0, 0).
constexpr uint32_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

KyFixedString S(const char* text) {
    return KyFixedString(text);
}

// Returns ReadFile's own code, which the tests compare as a number: 0 for a file read whole, 14
// for damaged content, 15 for a header that is not accepted, 16 for refused byte swapping. The
// folder part of the default name matters, because the tool takes its base path from it and one
// test expects "actors\\".
uint32_t Read(KyKFMTool& tool, const kyf::Bytes& bytes, const char* name = "actors\\arm.kfm") {
    animgen::BytesFile file(bytes);
    return tool.ReadFile(file, name);
}

// The characters go in unchanged, so a test controls line ends and the header itself; an empty
// string makes an empty file.
uint32_t ReadText(KyKFMTool& tool, const std::string& text) {
    return Read(tool, kyf::Bytes(text.begin(), text.end()));
}

// Three clips; idle → wave cross-fade, wave → bend blend at ("end",
// "start"), bend → idle morph, idle → bend a chain through wave (a default
// duration), bend → wave the default sync record; one layer group.
void BuildArm(KyKFMTool& tool) {
    tool.SetModelPath(S("arm.kyf"));
    tool.SetModelRoot(S("Arm"));
    // Type and duration are set away from what a new tool starts with (a morph of 0.25 seconds),
    // so finding a blend of 0.75 after reading proves that the values came from the file.
    tool.GetDefaultSyncTransition().m_uiType = KyKFMTool::TRANSITION_BLEND;
    tool.GetDefaultSyncTransition().m_fDuration = 0.75f;
    // The last argument is the animation index. AddSequence takes no name, so the names are set on
    // the stored records afterwards; both are needed because older versions carry the index and
    // newer ones the name.
    ASSERT_EQ(tool.AddSequence(1, S("idle.kf"), 0), 0u);
    ASSERT_EQ(tool.AddSequence(2, S("wave.kf"), 1), 0u);
    ASSERT_EQ(tool.AddSequence(3, S("bend.kf"), 2), 0u);
    tool.GetSequence(1)->m_kName = S("idle");
    tool.GetSequence(2)->m_kName = S("wave");
    tool.GetSequence(3)->m_kName = S("bend");
    ASSERT_EQ(tool.SetTransition(1, 2, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
    ASSERT_EQ(tool.SetTransition(2, 3, KyKFMTool::TRANSITION_BLEND, 0.5f), 0u);
    // The blend from 2 to 3 must exist first: a pair for a missing transition is answered with 3,
    // and a pair for a transition of another type with 4.
    ASSERT_EQ(tool.AddBlendPair(2, 3, S("end"), S("start")), 0u);
    ASSERT_EQ(tool.SetTransition(3, 1, KyKFMTool::TRANSITION_MORPH, 0.5f), 0u);
    ASSERT_EQ(tool.SetTransition(1, 3, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
    ASSERT_EQ(tool.AddChainSequence(1, 3, 2, -1.0f), 0u);
    ASSERT_EQ(tool.SetTransition(3, 2, KyKFMTool::TRANSITION_DEFAULT_SYNC, 0.0f), 0u);
    ASSERT_EQ(tool.AddLayerGroup(7, S("arms")), 0u);
    // The values after the group and clip are priority, weight, ease-in, ease-out and the clip to
    // synchronize with. Each differs from the others, so two fields swapped in reading show up.
    // The group has to be added first, or the answer is 11.
    ASSERT_EQ(tool.AddLayer(7, 2, 5, 0.5f, 0.25f, 0.125f, 1), 0u);
    // AddLayer has no argument for the flag, so it is written straight into the stored layer.
    tool.GetLayerGroup(7)->m_layers[0].m_ucFlag = 1;
}

// What a version carries of BuildArm's content, compared field by field.
// A chain from `from` to `to` of one step through `through`, its duration
// the default's (-1).
void ExpectChainThrough(KyKFMTool& tool, uint32_t from, uint32_t to, uint32_t through) {
    const KyKFMTool::Transition* chain = tool.GetTransition(from, to);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->m_uiType, KyKFMTool::TRANSITION_CHAIN);
    // The length is asserted before the first element is used, so a chain read as empty ends the
    // helper here instead of indexing past the vector.
    ASSERT_EQ(chain->m_chain.size(), 1u);
    EXPECT_EQ(chain->m_chain[0].m_uiSequenceID, through);
    EXPECT_EQ(chain->m_chain[0].m_fDuration, -1.0f);
}

// Checks one tool against BuildArm's content as far as the given version can hold it. A field the
// version lacks is not skipped but expected at its fallback, so a reader that leaves such a field
// at random fails too. The float comparisons are exact because the values used, such as 0.125 and
// 0.75, have exact binary forms.
void ExpectArm(KyKFMTool& tool, uint32_t version) {
    EXPECT_STREQ(tool.GetModelPath().GetText(), "arm.kyf");
    EXPECT_STREQ(tool.GetModelRoot().GetText(), "Arm");
    ASSERT_EQ(tool.GetSequenceIDs(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_STREQ(tool.GetSequence(2)->m_kFilename.GetText(), "wave.kf");
    if (version >= V(2, 5, 0, 0)) {
        EXPECT_STREQ(tool.GetSequence(2)->m_kName.GetText(), "wave");
    } else {
        EXPECT_EQ(tool.GetSequence(2)->m_iAnimIndex, 1);
    }
    const KyKFMTool::Transition* fade = tool.GetTransition(1, 2);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->m_uiType, KyKFMTool::TRANSITION_CROSSFADE);
    EXPECT_EQ(fade->m_fDuration, 0.5f);
    const KyKFMTool::Transition* blend = tool.GetTransition(2, 3);
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blend->m_blendPairs.size(), 1u);
    EXPECT_STREQ(blend->m_blendPairs[0].m_kStartKey.GetText(), "end");
    EXPECT_STREQ(blend->m_blendPairs[0].m_kTargetKey.GetText(), "start");
    // A failed ASSERT leaves just the function it stands in. This wrapper passes the failure on,
    // so the checks below do not run on after a chain that could not be examined.
    ASSERT_NO_FATAL_FAILURE(ExpectChainThrough(tool, 1, 3, 2));
    const KyKFMTool::Transition* shared = tool.GetTransition(3, 2);
    ASSERT_NE(shared, nullptr);
    if (version >= V(1, 2, 2, 0)) {
        EXPECT_EQ(shared, &tool.GetDefaultSyncTransition());
        EXPECT_EQ(tool.GetDefaultSyncTransition().m_uiType, KyKFMTool::TRANSITION_BLEND);
        EXPECT_EQ(tool.GetDefaultSyncTransition().m_fDuration, 0.75f);
    } else {
        EXPECT_EQ(shared->m_uiDefaultKind, KyKFMTool::TRANSITION_NOT_DEFAULT);
        EXPECT_EQ(shared->m_fDuration, 0.75f);
    }
    const KyKFMTool::LayerGroup* group = tool.GetLayerGroup(7);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->m_kName.GetText(), "arms");
    ASSERT_EQ(group->m_layers.size(), 1u);
    const KyKFMTool::Layer& layer = group->m_layers[0];
    EXPECT_EQ(layer.m_uiSequenceID, 2u);
    EXPECT_EQ(layer.m_iPriority, 5);
    EXPECT_EQ(layer.m_fWeight, 0.5f);
    EXPECT_EQ(layer.m_fEaseInTime, 0.25f);
    EXPECT_EQ(layer.m_fEaseOutTime, 0.125f);
    EXPECT_EQ(layer.m_iSynchronizeSequenceID, version >= V(1, 2, 1, 0) ? 1 : -2);
    EXPECT_EQ(layer.m_ucFlag, version >= V(30, 1, 0, 3) ? 1 : 0);
}

using KFMToolTest = AnimationTest;

TEST_F(KFMToolTest, EveryBinaryVersionReadsWhatItCarriesInEitherByteOrder) {
    KyKFMTool source;
    BuildArm(source);
    const uint32_t versions[] = {V(1, 2, 0, 0), V(1, 2, 1, 0), V(1, 2, 2, 0), V(1, 2, 3, 0), V(1, 2, 4, 0),
                                 V(1, 2, 5, 0), V(1, 2, 6, 0), V(2, 1, 0, 0), V(2, 2, 0, 0), V(2, 5, 0, 0),
                                 V(30, 1, 0, 3)};
    for (uint32_t version : versions) {
        for (bool big : {false, true}) {
            if (big && version < V(1, 2, 6, 0)) continue;
            SCOPED_TRACE(animgen::KfmVersionText(version) + (big ? " big-endian" : ""));
            animgen::KfmForm form;
            form.version = version;
            form.bigEndian = big;
            KyPointer<KyKFMTool> tool = new KyKFMTool();
            ASSERT_EQ(Read(*tool, animgen::WriteKfmBinary(source, form)), 0u);
            ExpectArm(*tool, version);
            // The base path does not come from the bytes but from the file name handed to
            // ReadFile, cut after its last backslash.
            EXPECT_STREQ(tool->GetBasePath().GetText(), "actors\\");
        }
    }
}

// The body is written for the packed version while the header shows the row's own text, so body
// and header can disagree and the header alone decides the answer.
TEST_F(KFMToolTest, HeadersChooseTheFormOrAreRefused) {
    KyKFMTool source;
    BuildArm(source);
    struct Case {
        const char* name;
        std::string versionText;
        bool noSuffix;
        uint32_t packed;
        uint32_t result;
    };
    const Case cases[] = {
        {"30.1.0.4 with b", "30.1.0.4", false, V(30, 1, 0, 3), 15},
        {"2.2.0.0 without b", "2.2.0.0", true, V(2, 2, 0, 0), 14},
        {"a 16-character version", "1.2.6.0.00000000", false, V(1, 2, 6, 0), 15},
        {"five parts", "1.2.3.4.5", false, V(1, 2, 6, 0), 15},
        {"a part past 255", "1.2.256.0", false, V(1, 2, 6, 0), 15},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        animgen::KfmForm form;
        form.version = row.packed;
        form.versionText = row.versionText;
        form.noBinarySuffix = row.noSuffix;
        KyKFMTool tool;
        EXPECT_EQ(Read(tool, animgen::WriteKfmBinary(source, form)), row.result);
    }
    KyKFMTool other;
    EXPECT_EQ(ReadText(other, ";Sandstone KFM File Version 1.1.0.0\nEND_KFM_FILE\n"), 15u);
    EXPECT_EQ(ReadText(other, ""), 15u);

    // Below 1.2.0.0 the text form is read whatever the suffix.
    std::string text = animgen::WriteKfmText(source, "1.1.0.0b");
    KyKFMTool fromText;
    ASSERT_EQ(ReadText(fromText, text), 0u);
    EXPECT_STREQ(fromText.GetModelRoot().GetText(), "Arm");
    EXPECT_EQ(fromText.GetSequenceIDs().size(), 3u);
}

TEST_F(KFMToolTest, TheTextFormReadsEveryKeywordAndResolvesDefaultChainDurations) {
    // The order of the lines carries meaning. A TRANSITION belongs to the ANIMATION line above it,
    // and DEFAULTPATHS#1 announces the two path lines that follow. Clip 1 already names clips 2, 4
    // and 3 before their lines appear. An unknown keyword is passed over, and the MODEL line after
    // END_KFM_FILE must have no effect.
    const std::string text =
        ";Kestrion KFM File Version 1.1.0.0\n"
        "; a comment\n"
        "\n"
        "DEFAULTPATHS#1\n"
        "DEFAULTKYFPATH#models\\\n"
        "DEFAULTKFPATH#clips\\\n"
        "MODEL#arm.kyf#Arm\n"
        "ANIMATION#EVENTCODE 1#Idle#idle.kf#INDEX 0\n"
        "\tTRANSITION#EVENTCODE 3#TYPE BLEND#DURATION 0.25#INTERMEDIATEANIMS 2#2#4#TEXTKEYPAIRS 0\n"
        "ANIMATION#EVENTCODE 2#Wave#wave.kf#INDEX 1\n"
        "\tTRANSITION#EVENTCODE 4#TYPE BLEND#DURATION 0.5#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 1#end#start\n"
        "ANIMATION#EVENTCODE 4#Shake#shake.kf#INDEX 3\n"
        "\tTRANSITION#EVENTCODE 3#TYPE MORPH#DURATION -2#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 1#NULL#NULL\n"
        "ANIMATION#EVENTCODE 3#Bend#bend.kf#INDEX 2\n"
        "LAYERGROUP#GROUPID 9#hands#LAYERS 2#2#3#4#1\n"
        "SOMETHING#else\n"
        "END_KFM_FILE\n"
        "MODEL#after.kyf#After\n";
    KyKFMTool tool;
    ASSERT_EQ(ReadText(tool, text), 0u);
    // The default folder is put in front of the name, "models\\" and "arm.kyf" here; the clip
    // names get the other folder in the same way.
    EXPECT_STREQ(tool.GetModelPath().GetText(), "models\\arm.kyf");
    EXPECT_STREQ(tool.GetModelRoot().GetText(), "Arm");
    EXPECT_STREQ(tool.GetSequence(2)->m_kFilename.GetText(), "clips\\wave.kf");
    EXPECT_EQ(tool.GetSequence(4)->m_iAnimIndex, 3);

    const KyKFMTool::Transition* chain = tool.GetTransition(1, 3);
    ASSERT_NE(chain, nullptr);
    // The line says TYPE BLEND, but its two INTERMEDIATEANIMS make it a chain.
    EXPECT_EQ(chain->m_uiType, KyKFMTool::TRANSITION_CHAIN);
    ASSERT_EQ(chain->m_chain.size(), 2u);
    // 2 → 4 is a one-pair blend from "end": no wait; 4 → 3 is a morph.
    EXPECT_EQ(chain->m_chain[0].m_uiSequenceID, 2u);
    // This wait depends on the transition from 2 to 4, whose line stands below the chain's own. It
    // can therefore be worked out only after the later lines have been read, not while the chain's
    // line is parsed.
    EXPECT_EQ(chain->m_chain[0].m_fDuration, 0.0f);
    EXPECT_EQ(chain->m_chain[1].m_uiSequenceID, 4u);
    EXPECT_EQ(chain->m_chain[1].m_fDuration, -1.0f);
    // A negative duration waits nothing; a NULL pair adds no pair.
    const KyKFMTool::Transition* morph = tool.GetTransition(4, 3);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->m_uiType, KyKFMTool::TRANSITION_MORPH);
    EXPECT_EQ(morph->m_fDuration, 0.0f);
    EXPECT_TRUE(morph->m_blendPairs.empty());
    const KyKFMTool::LayerGroup* group = tool.GetLayerGroup(9);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_layers.size(), 2u);
    // LAYERS 2#2#3#4#1 is a count and then pairs of clip and priority, (2, 3) and (4, 1). The text
    // form gives no weight and no clip to synchronize with, so the second layer shows the
    // fallbacks 1.0 and -2.
    EXPECT_EQ(group->m_layers[1].m_uiSequenceID, 4u);
    EXPECT_EQ(group->m_layers[1].m_iPriority, 1);
    EXPECT_EQ(group->m_layers[1].m_fWeight, 1.0f);
    EXPECT_EQ(group->m_layers[1].m_iSynchronizeSequenceID, -2);
}

TEST_F(KFMToolTest, MalformedTextLinesAreRefusedKeepingWhatCameBefore) {
    // The MODEL line is valid and comes before the bad one, so finding "Arm" afterwards shows that
    // a refusal does not undo what was already read.
    const std::string head = ";Kestrion KFM File Version 1.1.0.0\nMODEL#arm.kyf#Arm\n";
    struct Case {
        const char* name;
        std::string line;
    };
    // Each row is one line placed between the valid head and the end line. The first is a comment
    // of 302 characters, which shows that the length limit applies even to lines whose content is
    // ignored. In the last row END_KFM_FILE stands where a path line is due.
    const Case cases[] = {
        {"a line over 255 characters", "; " + std::string(300, 'x')},
        {"a NULL file name", "ANIMATION#EVENTCODE 1#Idle#NULL#INDEX 0"},
        {"a missing field", "ANIMATION#EVENTCODE 1#Idle#idle.kf"},
        {"a wrong keyword", "ANIMATION#EVENTKODE 1#Idle#idle.kf#INDEX 0"},
        {"a non-numeric id", "ANIMATION#EVENTCODE one#Idle#idle.kf#INDEX 0"},
        {"a non-numeric count", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS x#TEXTKEYPAIRS 0"},
        {"a negative count", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS -1#TEXTKEYPAIRS 0"},
        {"a duration that is not finite", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION nan#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0"},
        {"an infinite duration", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION inf#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0"},
        {"an unknown type", "\tTRANSITION#EVENTCODE 2#TYPE FADE#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0"},
        {"pairs cut short", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 2#end"},
        {"a transition before any clip", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0"},
        {"default paths without their lines", "DEFAULTPATHS#1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        KyKFMTool tool;
        EXPECT_EQ(ReadText(tool, head + row.line + "\nEND_KFM_FILE\n"), 14u);
        EXPECT_STREQ(tool.GetModelRoot().GetText(), "Arm");
    }
}

TEST_F(KFMToolTest, ACutOrOverlongBinaryFileIsRefusedAtEveryLength) {
    KyKFMTool source;
    BuildArm(source);
    const kyf::Bytes whole = animgen::WriteKfmBinary(source, animgen::KfmForm{});
    // The length of the header line is where the body starts. Cuts begin there because this test
    // concerns the body; a damaged header is answered with a different code.
    const size_t header = std::string(";Kestrion KFM File Version 30.1.0.3b\n").size();
    // Runs over each length from an empty body to one byte short of the whole file, so the end
    // falls inside lengths, texts, numbers and counts in turn. The complete file is left out
    // because it would be read with 0.
    for (size_t length = header; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        KyKFMTool tool;
        EXPECT_EQ(Read(tool, kyf::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))), 14u);
    }
    // A 1,024-character model root, and a length past the bytes left.
    KyKFMTool longRoot;
    BuildArm(longRoot);
    // Together with the 1,023-character root below, this pins the limit from both sides: 1,024
    // characters are refused and 1,023 are read whole.
    longRoot.SetModelRoot(KyFixedString(std::string(1024, 'r').c_str()));
    KyKFMTool tool;
    EXPECT_EQ(Read(tool, animgen::WriteKfmBinary(longRoot, animgen::KfmForm{})), 14u);
    longRoot.SetModelRoot(KyFixedString(std::string(1023, 'r').c_str()));
    KyKFMTool fits;
    EXPECT_EQ(Read(fits, animgen::WriteKfmBinary(longRoot, animgen::KfmForm{})), 0u);
    EXPECT_EQ(fits.GetModelRoot().GetLength(), 1023u);

    // A sequence count far past the bytes left.
    kyf::Bytes counted = whole;
    // The offset of the clip count, added up field by field: the byte-order byte, a length of 4
    // bytes with the 7 of "arm.kyf", a length of 4 with the 3 of "Arm", and 16 bytes for two
    // default types and two default durations. Changing the texts in BuildArm moves this position.
    const size_t countAt = header + 1 + 4 + 7 + 4 + 3 + 16;
    // Three bytes of 0xFF make the count more than sixteen million in either byte order, far more
    // clips than the bytes that follow could hold.
    counted[countAt] = 0xFF;
    counted[countAt + 1] = 0xFF;
    counted[countAt + 2] = 0xFF;
    KyKFMTool big;
    EXPECT_EQ(Read(big, counted), 14u);
}

// Files of several reading buffers (4,096 bytes): names of every length
// from 1 to 97 put fields across each boundary; both byte orders read
// whole, and a file cut anywhere around a boundary is refused.
TEST_F(KFMToolTest, AFileOfSeveralReadBuffersReadsWholeAndACutOneIsRefused) {
    KyKFMTool source;
    source.SetModelPath(S("chain.kyf"));
    source.SetModelRoot(S("Root"));
    // The number of clips sets the size of the file and the longest name. The size assertion below
    // fails if it is lowered so far that the file no longer spans the buffers.
    constexpr uint32_t kClips = 97;
    // The name is as long as the id and its letter changes with it: clip 1 is "b" and clip 26 is
    // twenty-six times "a". A field read from the wrong place therefore gives a wrong length, a
    // wrong letter or both.
    auto name = [](uint32_t id) { return std::string(id, static_cast<char>('a' + id % 26)); };
    for (uint32_t id = 1; id <= kClips; ++id) {
        ASSERT_EQ(source.AddSequence(id, S((name(id) + ".kf").c_str()), 0), 0u);
        source.GetSequence(id)->m_kName = S(name(id).c_str());
        if (id > 1) {
            // The transition leads from the clip before, which was added in the previous round. A
            // multiple of 0.25 has an exact binary form, so the duration can be compared for
            // equality after reading.
            ASSERT_EQ(source.SetTransition(id - 1, id, KyKFMTool::TRANSITION_BLEND, 0.25f * id), 0u);
            ASSERT_EQ(source.AddBlendPair(id - 1, id, S(name(id - 1).c_str()), S(name(id).c_str())), 0u);
        }
    }
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        animgen::KfmForm form;
        form.bigEndian = big;
        const kyf::Bytes whole = animgen::WriteKfmBinary(source, form);
        // Guards the point of the test: without more than three buffers of data the loop over
        // boundaries would have little or nothing to cut.
        ASSERT_GT(whole.size(), 3u * 4096u);
        KyKFMTool tool;
        ASSERT_EQ(Read(tool, whole), 0u);
        ASSERT_EQ(tool.GetSequenceIDs().size(), kClips);
        for (uint32_t id = 1; id <= kClips; ++id) {
            SCOPED_TRACE(id);
            const KyKFMTool::Sequence* sequence = tool.GetSequence(id);
            ASSERT_NE(sequence, nullptr);
            EXPECT_EQ(std::string(sequence->m_kName.GetText()), name(id));
            EXPECT_EQ(std::string(sequence->m_kFilename.GetText()), name(id) + ".kf");
            if (id == 1) continue;
            const KyKFMTool::Transition* blend = tool.GetTransition(id - 1, id);
            ASSERT_NE(blend, nullptr);
            EXPECT_EQ(blend->m_uiType, KyKFMTool::TRANSITION_BLEND);
            EXPECT_EQ(blend->m_fDuration, 0.25f * id);
            ASSERT_EQ(blend->m_blendPairs.size(), 1u);
            EXPECT_EQ(std::string(blend->m_blendPairs[0].m_kStartKey.GetText()), name(id - 1));
            EXPECT_EQ(std::string(blend->m_blendPairs[0].m_kTargetKey.GetText()), name(id));
        }
        // The buffers start after the header line.
        const size_t header = std::string(";Kestrion KFM File Version 30.1.0.3b\n").size();
        for (size_t boundary = header + 4096; boundary < whole.size(); boundary += 4096) {
            // Eleven lengths around each boundary put the cut before, on and after it, wide enough
            // for a four-byte number that straddles the two buffers.
            for (size_t length = boundary - 5; length <= boundary + 5; ++length) {
                SCOPED_TRACE(length);
                KyKFMTool cut;
                EXPECT_EQ(Read(cut, kyf::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))),
                          14u);
            }
        }
    }
}

TEST_F(KFMToolTest, BigEndianEqualsLittleEndianAndRefusedSwappingGives16) {
    KyKFMTool source;
    BuildArm(source);
    animgen::KfmForm form;
    form.version = V(1, 2, 6, 0);
    // The order is chosen relative to the host, so this form needs swapping on a machine of either
    // kind and the test means the same on both.
    form.bigEndian = !tov::File::kHostIsBigEndian;
    const kyf::Bytes swapped = animgen::WriteKfmBinary(source, form);
    form.bigEndian = tov::File::kHostIsBigEndian;
    const kyf::Bytes native = animgen::WriteKfmBinary(source, form);
    // If the writer ignored the requested order, both files would be equal and the two reads below
    // would prove nothing about swapping.
    EXPECT_NE(swapped, native);
    KyKFMTool a;
    KyKFMTool b;
    ASSERT_EQ(Read(a, swapped), 0u);
    ASSERT_EQ(Read(b, native), 0u);
    ExpectArm(a, form.version);
    ExpectArm(b, form.version);

    KyKFMTool refusing;
    refusing.SetRefuseByteSwapping(true);
    EXPECT_EQ(Read(refusing, swapped), 16u);
    KyKFMTool refusingNative;
    refusingNative.SetRefuseByteSwapping(true);
    // The setting concerns files that need swapping; one in the host's own order is still read.
    EXPECT_EQ(Read(refusingNative, native), 0u);
}

TEST_F(KFMToolTest, AChainCountOfThreeBefore1240GivesTwoEntries) {
    KyKFMTool source;
    BuildArm(source);
    // BuildArm left one step in this chain, so this makes two, both through clip 2. The same clip
    // may appear twice, and the differing durations, -1 and 1.5, tell the entries apart.
    ASSERT_EQ(source.AddChainSequence(1, 3, 2, 1.5f), 0u);
    animgen::KfmForm form;
    form.version = V(1, 2, 3, 0);
    const kyf::Bytes bytes = animgen::WriteKfmBinary(source, form);
    KyKFMTool tool;
    ASSERT_EQ(Read(tool, bytes), 0u);
    const KyKFMTool::Transition* chain = tool.GetTransition(1, 3);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->m_chain.size(), 2u);
    EXPECT_EQ(chain->m_chain[1].m_fDuration, 1.5f);
}

TEST_F(KFMToolTest, ATypeFourTransitionIsTheSharedDefaultRecord) {
    KyKFMTool tool;
    ASSERT_EQ(tool.AddSequence(1, S("a.kf"), 0), 0u);
    ASSERT_EQ(tool.AddSequence(2, S("b.kf"), 0), 0u);
    // The 9.0 is not stored: the shared record keeps its own type and duration, a morph of 0.25
    // seconds on a new tool.
    ASSERT_EQ(tool.SetTransition(1, 2, KyKFMTool::TRANSITION_DEFAULT_SYNC, 9.0f), 0u);
    ASSERT_EQ(tool.SetTransition(2, 1, KyKFMTool::TRANSITION_DEFAULT_SYNC, 9.0f), 0u);
    EXPECT_EQ(tool.GetTransition(1, 2), &tool.GetDefaultSyncTransition());
    EXPECT_EQ(tool.GetTransition(1, 2)->m_uiType, KyKFMTool::TRANSITION_MORPH);
    EXPECT_EQ(tool.GetTransition(1, 2)->m_fDuration, 0.25f);
    // A change to the default shows through each transition that uses it, here the one from 2 to
    // 1, because both ids lead to the same object.
    tool.GetDefaultSyncTransition().m_fDuration = 2.0f;
    EXPECT_EQ(tool.GetTransition(2, 1)->m_fDuration, 2.0f);
    // Replacing a default entry does not free the shared record.
    ASSERT_EQ(tool.SetTransition(1, 2, KyKFMTool::TRANSITION_CROSSFADE, 1.0f), 0u);
    EXPECT_EQ(tool.GetTransition(2, 1), &tool.GetDefaultSyncTransition());
    EXPECT_EQ(tool.GetTransition(1, 2)->m_fDuration, 1.0f);
}

// Walks the failure codes in the order in which an operation can go wrong: 2 for an unknown source
// clip, 3 for a transition that is not there, 4 for one of the wrong type, 6 for a pair with
// neither key and 11 for an unknown layer group.
TEST_F(KFMToolTest, AddOperationsAnswerTheirCodes) {
    KyKFMTool tool;
    ASSERT_EQ(tool.AddSequence(1, S("a.kf"), 0), 0u);
    ASSERT_EQ(tool.AddSequence(2, S("b.kf"), 0), 0u);
    EXPECT_EQ(tool.SetTransition(5, 1, KyKFMTool::TRANSITION_BLEND, 1.0f), 2u);
    EXPECT_EQ(tool.AddBlendPair(5, 1, S("end"), S("start")), 2u);
    EXPECT_EQ(tool.AddBlendPair(1, 2, S("end"), S("start")), 3u);
    ASSERT_EQ(tool.SetTransition(1, 2, KyKFMTool::TRANSITION_MORPH, 1.0f), 0u);
    EXPECT_EQ(tool.AddBlendPair(1, 2, S("end"), S("start")), 4u);
    EXPECT_EQ(tool.AddChainSequence(1, 2, 1, -1.0f), 4u);
    ASSERT_EQ(tool.SetTransition(2, 1, KyKFMTool::TRANSITION_BLEND, 1.0f), 0u);
    EXPECT_EQ(tool.AddBlendPair(2, 1, KyFixedString(), KyFixedString()), 6u);
    // One key is enough. The pair refused above had neither a start nor a target key.
    EXPECT_EQ(tool.AddBlendPair(2, 1, KyFixedString(), S("start")), 0u);
    EXPECT_EQ(tool.AddLayer(3, 1, 0, 1.0f, 0.0f, 0.0f, -2), 11u);
    // Starts as true so that the first call must clear it: on failure the output is written as
    // well, and a caller does not keep an old answer.
    bool has = true;
    EXPECT_EQ(tool.HasTransition(5, 1, has), 2u);
    EXPECT_FALSE(has);
    EXPECT_EQ(tool.HasTransition(1, 2, has), 0u);
    EXPECT_TRUE(has);
}

TEST_F(KFMToolTest, AChainThatContainsItselfThroughAnotherIsRefusedAndStaysAsItWas) {
    KyKFMTool tool;
    for (uint32_t id = 1; id <= 3; ++id) ASSERT_EQ(tool.AddSequence(id, S("x.kf"), 0), 0u);
    // 1 → 2 through 3, where 1 → 3 is itself a chain: valid while 1 → 3
    // is empty, endless once 1 → 3 would pass through 2.
    ASSERT_EQ(tool.SetTransition(1, 3, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
    ASSERT_EQ(tool.SetTransition(1, 2, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
    ASSERT_EQ(tool.AddChainSequence(1, 2, 3, -1.0f), 0u);
    // Accepting this step would make 1 → 3 pass through 2, 1 → 2 pass through 3, and so on without
    // end. It is refused with 10 and, as the next checks show, neither chain changes.
    EXPECT_EQ(tool.AddChainSequence(1, 3, 2, -1.0f), 10u);
    EXPECT_TRUE(tool.GetTransition(1, 3)->m_chain.empty());
    EXPECT_EQ(tool.GetTransition(1, 2)->m_chain.size(), 1u);
    EXPECT_TRUE(tool.IsValidChain(1, 2));
    std::vector<uint32_t> expanded;
    tool.ExpandChain(1, 3, expanded);
    EXPECT_LE(expanded.size(), 1001u);
}

// Binary records written by hand, as no tool writes them: an id listed
// twice (the second record replaces the first with its transitions), ids
// and destinations out of order, a destination listed twice, a text cut
// at a terminator inside it and empty texts (null names).
TEST_F(KFMToolTest, ARepeatedIdOrDestinationInABinaryFileKeepsTheLastRecord) {
    const std::string header = ";Kestrion KFM File Version 30.1.0.3b\n";
    kyf::FieldWriter out(false);
    // The byte after the header tells the byte order, 1 for little-endian, and must agree with the
    // false given to the writer.
    out.Raw(header.data(), header.size()).U8(1);
    out.Text("arm.kyf").Text("Arm");
    out.U32(KyKFMTool::TRANSITION_MORPH).U32(KyKFMTool::TRANSITION_CROSSFADE).F32(0.5f).F32(0.5f);
    // Counts records, not distinct clips: 5, 2, 5 and 1 follow, of which three ids remain.
    out.U32(4);
    // 5: a blend to 2 and a cross-fade to 1, both freed when 5 comes again.
    out.U32(5).Text("five.kf").Text("five").U32(2);
    // A full transition record is destination, type, duration, the number of pairs with their
    // texts, then the number of chain steps.
    out.U32(2).U32(KyKFMTool::TRANSITION_BLEND).F32(0.5f).U32(1).Text("end").Text("start").U32(0);
    out.U32(1).U32(KyKFMTool::TRANSITION_CROSSFADE).F32(0.25f).U32(0).U32(0);
    // 2: a morph to 5 replaced by the default sync record, then a blend to 3.
    out.U32(2).Text("two.kf").Text("two").U32(3);
    out.U32(5).U32(KyKFMTool::TRANSITION_MORPH).F32(1.0f).U32(0).U32(0);
    // A default record ends after its type. No duration and no counts follow, so a reader that
    // expected them would take the next transition's bytes for them.
    out.U32(5).U32(KyKFMTool::TRANSITION_DEFAULT_SYNC);
    // The length of 6 has to be given, because a string built from the literal alone would already
    // end at the inner terminator and the file would hold just "in".
    out.U32(3).U32(KyKFMTool::TRANSITION_BLEND).F32(0.125f).U32(1).Text(std::string("in\0out", 6)).Text("").U32(0);
    // 5 again: no name, a chain to 2 through 3.
    out.U32(5).Text("five-again.kf").Text("").U32(1);
    // No pairs and one step through clip 3. That clip has no record in this file, and the chain is
    // still read as written.
    out.U32(2).U32(KyKFMTool::TRANSITION_CHAIN).F32(0.0f).U32(0).U32(1).U32(3).F32(-1.0f);
    out.U32(1).Text("one.kf").Text("one").U32(0);
    out.U32(0);

    KyKFMTool tool;
    ASSERT_EQ(Read(tool, out.Get()), 0u);
    // The ids come back in ascending order, although the file lists 5 first.
    ASSERT_EQ(tool.GetSequenceIDs(), (std::vector<uint32_t>{1, 2, 5}));
    const KyKFMTool::Sequence* five = tool.GetSequence(5);
    EXPECT_STREQ(five->m_kFilename.GetText(), "five-again.kf");
    EXPECT_FALSE(five->m_kName.Exists());
    ASSERT_EQ(five->m_transitions.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ExpectChainThrough(tool, 5, 2, 3));

    const KyKFMTool::Sequence* two = tool.GetSequence(2);
    EXPECT_STREQ(two->m_kName.GetText(), "two");
    // Three transitions were listed for clip 2, two of them to clip 5, so two remain.
    ASSERT_EQ(two->m_transitions.size(), 2u);
    EXPECT_EQ(tool.GetTransition(2, 5), &tool.GetDefaultSyncTransition());
    const KyKFMTool::Transition* blend = tool.GetTransition(2, 3);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->m_fDuration, 0.125f);
    ASSERT_EQ(blend->m_blendPairs.size(), 1u);
    EXPECT_STREQ(blend->m_blendPairs[0].m_kStartKey.GetText(), "in");
    EXPECT_FALSE(blend->m_blendPairs[0].m_kTargetKey.Exists());
    EXPECT_TRUE(tool.GetSequence(1)->m_transitions.empty());
    EXPECT_STREQ(tool.GetSequence(1)->m_kFilename.GetText(), "one.kf");
}

// Files before 1.2.3.0 may name a folder for the model and one for the
// clips; before 1.2.5.0 each clip leads with a text nothing reads; before
// 2.1.0.0 a root or key length of 2^31 or more is no text.
TEST_F(KFMToolTest, OlderBinaryFilesPrefixTheirFoldersAndReadBigLengthsAsNoText) {
    const std::string header = ";Kestrion KFM File Version 1.2.2.0b\n";
    kyf::FieldWriter out(false);
    out.Raw(header.data(), header.size());
    // In this version the byte after the header is not a byte order: here it announces the two
    // folder texts that follow it.
    out.U8(1).Text("models\\").Text("clips\\");
    // The leading backslash has to go before the folder is put in front, or the path would hold
    // two in a row. The root is a bare length of 0x80000000 with no characters after it; the next
    // field follows at once.
    out.Text("\\arm.kyf").U32(0x80000000u);
    out.U32(KyKFMTool::TRANSITION_MORPH).U32(KyKFMTool::TRANSITION_CROSSFADE).F32(0.5f).F32(0.5f);
    out.U32(1);
    // The fields are the id, the text that is read and dropped, the file name, the animation index
    // 3 and the number of transitions.
    out.U32(1).Text("unused").Text("sub/wave.kf").U32(3).U32(1);
    out.U32(1).U32(KyKFMTool::TRANSITION_BLEND).F32(0.5f).U32(1).U32(0x80000001u).Text("start").U32(0);
    out.U32(0);

    KyKFMTool tool;
    ASSERT_EQ(Read(tool, out.Get()), 0u);
    EXPECT_STREQ(tool.GetModelPath().GetText(), "models\\arm.kyf");
    EXPECT_FALSE(tool.GetModelRoot().Exists());
    const KyKFMTool::Sequence* wave = tool.GetSequence(1);
    ASSERT_NE(wave, nullptr);
    // Two rules act together: the clip folder is put in front, and the slash inside the name
    // becomes a backslash.
    EXPECT_STREQ(wave->m_kFilename.GetText(), "clips\\sub\\wave.kf");
    EXPECT_EQ(wave->m_iAnimIndex, 3);
    EXPECT_FALSE(wave->m_kName.Exists());
    // The file gives clip 1 a transition to itself, which is kept like one to another clip.
    const KyKFMTool::Transition* blend = tool.GetTransition(1, 1);
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blend->m_blendPairs.size(), 1u);
    EXPECT_FALSE(blend->m_blendPairs[0].m_kStartKey.Exists());
    EXPECT_STREQ(blend->m_blendPairs[0].m_kTargetKey.GetText(), "start");
}

TEST_F(KFMToolTest, PathsFollowTheirVersionsRules) {
    struct Case {
        const char* name;
        uint32_t version;
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"a server path before 2.2.0.0", V(2, 1, 0, 0), "\\\\server\\share\\arm.kyf", "\\\\server\\share\\arm.kyf"},
        {"one backslash before 2.2.0.0", V(2, 1, 0, 0), "\\arm.kyf", "arm.kyf"},
        {"a double backslash alone before 2.2.0.0", V(2, 1, 0, 0), "\\\\arm.kyf", "arm.kyf"},
        {"one backslash from 2.2.0.0", V(2, 2, 0, 0), "\\arm.kyf", "\\arm.kyf"},
        {"slashes become backslashes", V(30, 1, 0, 3), "models//arm.kyf", "models\\arm.kyf"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        KyKFMTool source;
        source.SetModelPath(S(row.written));
        source.SetModelRoot(S("Arm"));
        animgen::KfmForm form;
        form.version = row.version;
        KyKFMTool tool;
        ASSERT_EQ(Read(tool, animgen::WriteKfmBinary(source, form)), 0u);
        EXPECT_STREQ(tool.GetModelPath().GetText(), row.read);
    }
    // A base path can also be given when the tool is made, without reading a file. It goes in
    // front of a relative clip name, while a name that starts with a drive is used as it is.
    KyKFMTool tool("C:\\actors\\");
    ASSERT_EQ(tool.AddSequence(1, S("clips\\wave.kf"), 0), 0u);
    ASSERT_EQ(tool.AddSequence(2, S("D:\\shared\\bend.kf"), 0), 0u);
    ASSERT_EQ(tool.AddSequence(3, KyFixedString(), 0), 0u);
    EXPECT_STREQ(tool.GetFullSequenceFilename(1).GetText(), "C:\\actors\\clips\\wave.kf");
    EXPECT_STREQ(tool.GetFullSequenceFilename(2).GetText(), "D:\\shared\\bend.kf");
    // A clip without a file name answers no path instead of the bare folder, and so does an id
    // that does not exist.
    EXPECT_FALSE(tool.GetFullSequenceFilename(3).Exists());
    EXPECT_FALSE(tool.GetFullSequenceFilename(99).Exists());
}

}  // namespace
}  // namespace animtest
