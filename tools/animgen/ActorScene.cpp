/*
 * Makes one known actor, writes it in many file forms and later tells whether a reader got it
 * back. BuildArmActor fills a KyKFMTool, BuildKfmSamples passes that filled tool through the KFM
 * writer for a range of versions, both byte orders and several kinds of damage, and CompareKfm
 * walks the known actor beside the one that was read. The arm must be filled before the samples
 * are made from it. CompareKfm knows by version which fields a form carries and expects default
 * values for layer fields that it does not.
 */
#include "tools/animgen/ActorScene.h"

#include "tools/animgen/KfmWriter.h"

namespace animgen {
namespace {

constexpr uint32_t ActorV(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

KyFixedString ActorS(const char* text) {
    return KyFixedString(text);
}

// Tallies comparisons into the caller's variables. The count of checks goes on from the value it
// had, while differ starts at 0 for each comparison run, so the text in first is replaced by the
// first difference of a later run too.
struct Counter {
    uint32_t& checks;
    std::string& first;
    uint32_t differ = 0;
    void Check(bool same, const std::string& what) {
        ++checks;
        if (same) return;
        if (differ++ == 0) first = what;
    }
};

// Treats a string that does not exist and one of length 0 as the same, so a name that was not set
// still matches when it comes back with length 0.
bool Same(const KyFixedString& a, const KyFixedString& b) {
    const bool emptyA = !a.Exists() || a.GetLength() == 0;
    const bool emptyB = !b.Exists() || b.GetLength() == 0;
    return (emptyA && emptyB) || a == b;
}

}  // namespace

void BuildArmActor(KyKFMTool& tool) {
    tool.SetModelPath(ActorS(kActorModelFile));
    tool.SetModelRoot(ActorS("Arm"));
    const struct {
        uint32_t id;
        const char* file;
        const char* name;
    } clips[] = {{kIdleID, "idle.kf", "idle"}, {kWaveID, "wave.kf", "wave"}, {kBendID, "bend.kf", "bend"}};
    for (const auto& clip : clips) {
        // The sequence must be added before its name is set, because the result of GetSequence is
        // dereferenced at once.
        tool.AddSequence(clip.id, ActorS(clip.file), 0);
        tool.GetSequence(clip.id)->m_kName = ActorS(clip.name);
    }
    tool.SetTransition(kIdleID, kWaveID, KyKFMTool::TRANSITION_CROSSFADE, 0.5f);
    tool.SetTransition(kWaveID, kBendID, KyKFMTool::TRANSITION_BLEND, 0.5f);
    tool.AddBlendPair(kWaveID, kBendID, ActorS("end"), ActorS("start"));
    tool.SetTransition(kBendID, kIdleID, KyKFMTool::TRANSITION_MORPH, 0.5f);
    tool.SetTransition(kIdleID, kBendID, KyKFMTool::TRANSITION_CHAIN, 0.0f);
    tool.AddChainSequence(kIdleID, kBendID, kWaveID, -1.0f);
    tool.SetTransition(kBendID, kWaveID, KyKFMTool::TRANSITION_DEFAULT_SYNC, 0.0f);
    // The bend to wave hop refers to this shared record, so its type and duration are set here and
    // not on the hop.
    tool.GetDefaultSyncTransition().m_uiType = KyKFMTool::TRANSITION_CROSSFADE;
    tool.GetDefaultSyncTransition().m_fDuration = 0.4f;
    tool.GetDefaultNonSyncTransition().m_fDuration = 0.3f;
    tool.AddLayerGroup(1, ActorS("arm layers"));
    tool.AddLayer(1, kWaveID, 2, 0.5f, 0.25f, 0.25f, kIdleID);
    // The flag, like the weight and the synchronised sequence, differs from the value CompareKfm
    // expects where a form does not carry it (0, 1 and -2), so a mixed-up version shows.
    tool.GetLayerGroup(1)->m_layers[0].m_ucFlag = 1;
}

std::vector<KfmSample> BuildKfmSamples(const KyKFMTool& arm) {
    std::vector<KfmSample> samples;
    const uint32_t versions[] = {ActorV(1, 2, 0, 0), ActorV(1, 2, 1, 0), ActorV(1, 2, 2, 0), ActorV(1, 2, 3, 0),
                                 ActorV(1, 2, 4, 0), ActorV(1, 2, 5, 0), ActorV(1, 2, 6, 0), ActorV(2, 1, 0, 0),
                                 ActorV(2, 2, 0, 0), ActorV(2, 5, 0, 0), ActorV(30, 1, 0, 3)};
    for (uint32_t version : versions) {
        for (bool big : {false, true}) {
            if (big && version != ActorV(1, 2, 6, 0)) continue;
            KfmForm form;
            form.version = version;
            form.bigEndian = big;
            const std::string suffix = version == ActorV(1, 2, 6, 0) ? (big ? "_be" : "_le") : "";
            samples.push_back({"kfm/" + KfmVersionText(version) + suffix + ".kfm", WriteKfmBinary(arm, form), version,
                               false, 0});
        }
    }
    // The text form: every keyword, comments, NULL operands, default paths.
    std::string text = WriteKfmText(arm);
    samples.push_back({"kfm/1.1.0.0_text.kfm", kyf::Bytes(text.begin(), text.end()), ActorV(1, 1, 0, 0), true, 0});

    // Writes the whole arm with one thing in the form changed, and records the code a reader must
    // refuse it with.
    auto malformed = [&](const std::string& name, KfmForm form, uint32_t result) {
        samples.push_back({"kfm/" + name + ".kfm", WriteKfmBinary(arm, form), form.version, false, result});
    };
    KfmForm later;
    later.versionText = "30.1.0.4";
    malformed("30.1.0.4", later, KyKFMTool::KFM_BAD_HEADER);
    KfmForm noB;
    noB.noBinarySuffix = true;
    malformed("30.1.0.3_no_b", noB, KyKFMTool::KFM_MALFORMED);
    KfmForm longVersion;
    longVersion.versionText = "30.1.0.3.0000000";
    malformed("version_16_characters", longVersion, KyKFMTool::KFM_BAD_HEADER);

    // A header line with another product name and nothing after it, so the refusal has to come
    // from the line alone.
    const std::string other = ";Sandstone KFM File Version 30.1.0.3b\n";
    samples.push_back({"kfm/other_header.kfm", kyf::Bytes(other.begin(), other.end()), 0, false,
                       KyKFMTool::KFM_BAD_HEADER});
    kyf::Bytes whole = WriteKfmBinary(arm, KfmForm{});
    samples.push_back({"kfm/30.1.0.3_cut.kfm", kyf::Bytes(whole.begin(), whole.begin() + whole.size() / 2), 0, false,
                       KyKFMTool::KFM_MALFORMED});
    // The last layer's flag missing.
    samples.push_back({"kfm/30.1.0.3_missing_field.kfm", kyf::Bytes(whole.begin(), whole.end() - 1), 0, false,
                       KyKFMTool::KFM_MALFORMED});
    KyKFMTool longRoot;
    longRoot.SetModelPath(arm.GetModelPath());
    // A root name of 1024 characters in a tool without sequences leaves the string's length as the
    // reason to refuse the file.
    longRoot.SetModelRoot(KyFixedString(std::string(1024, 'r').c_str()));
    samples.push_back({"kfm/30.1.0.3_string_1024.kfm", WriteKfmBinary(longRoot, KfmForm{}), 0, false,
                       KyKFMTool::KFM_MALFORMED});
    return samples;
}

uint32_t CompareKfm(const KyKFMTool& expected, const KyKFMTool& read, uint32_t version, bool text, uint32_t& checks,
                    std::string& first) {
    Counter counter{checks, first};
    counter.Check(Same(expected.GetModelPath(), read.GetModelPath()), "model path");
    counter.Check(Same(expected.GetModelRoot(), read.GetModelRoot()), "model root");
    counter.Check(expected.GetSequenceIDs() == read.GetSequenceIDs(), "sequence ids");
    // The casts only give access to the default transitions; both tools are read and not changed.
    KyKFMTool& readTool = const_cast<KyKFMTool&>(read);
    KyKFMTool& expectedTool = const_cast<KyKFMTool&>(expected);
    const bool defaults = !text && version >= ActorV(1, 2, 2, 0);
    if (defaults) {
        counter.Check(readTool.GetDefaultSyncTransition().m_uiType == expectedTool.GetDefaultSyncTransition().m_uiType &&
                          readTool.GetDefaultSyncTransition().m_fDuration ==
                              expectedTool.GetDefaultSyncTransition().m_fDuration &&
                          readTool.GetDefaultNonSyncTransition().m_fDuration ==
                              expectedTool.GetDefaultNonSyncTransition().m_fDuration,
                      "default transitions");
    }
    for (const auto& [id, sequence] : expected.GetSequences()) {
        const KyKFMTool::Sequence* other = read.GetSequence(id);
        const std::string where = "sequence " + std::to_string(id);
        counter.Check(other != nullptr, where);
        // A sequence that is not there counts as one difference; its fields cannot be compared
        // without it.
        if (other == nullptr) continue;
        counter.Check(Same(sequence->m_kFilename, other->m_kFilename), where + " file");
        if (!text && version >= ActorV(2, 5, 0, 0))
            counter.Check(Same(sequence->m_kName, other->m_kName), where + " name");
        else
            counter.Check(sequence->m_iAnimIndex == other->m_iAnimIndex, where + " index");
        for (const auto& [destination, transition] : sequence->m_transitions) {
            const std::string hop = where + " to " + std::to_string(destination);
            const uint32_t type = transition->GetEffectiveType();
            const KyKFMTool::Transition* found = read.GetTransition(id, destination);
            // The text form holds blends, morphs and chains. The idle to wave cross-fade must
            // therefore be absent after reading the text, and finding it counts as a difference.
            const bool carried = !text || type == KyKFMTool::TRANSITION_BLEND || type == KyKFMTool::TRANSITION_MORPH ||
                                 type == KyKFMTool::TRANSITION_CHAIN;
            if (!carried) {
                counter.Check(found == nullptr, hop + " (not in the text form)");
                continue;
            }
            counter.Check(found != nullptr, hop);
            if (found == nullptr) continue;
            // The type and duration of such a hop live in the shared record, which was compared
            // above, so here it is enough that the hop points at the same record.
            if (transition->m_uiDefaultKind != KyKFMTool::TRANSITION_NOT_DEFAULT && defaults) {
                counter.Check(found->m_uiDefaultKind == transition->m_uiDefaultKind, hop + " default record");
                continue;
            }
            counter.Check(found->m_uiType == transition->m_uiType && found->m_fDuration == transition->m_fDuration,
                          hop + " type and duration");
            counter.Check(found->m_blendPairs.size() == transition->m_blendPairs.size(), hop + " pairs");
            // A difference in size is already counted, so the loop stops at the shorter list and
            // stays inside both.
            for (size_t p = 0; p < found->m_blendPairs.size() && p < transition->m_blendPairs.size(); ++p)
                counter.Check(Same(found->m_blendPairs[p].m_kStartKey, transition->m_blendPairs[p].m_kStartKey) &&
                                  Same(found->m_blendPairs[p].m_kTargetKey, transition->m_blendPairs[p].m_kTargetKey),
                              hop + " pair");
            counter.Check(found->m_chain.size() == transition->m_chain.size(), hop + " chain");
            for (size_t c = 0; c < found->m_chain.size() && c < transition->m_chain.size(); ++c) {
                // The text form waits 0 where the hop is a blend of one pair from "end".
                counter.Check(found->m_chain[c].m_uiSequenceID == transition->m_chain[c].m_uiSequenceID &&
                                  (text || found->m_chain[c].m_fDuration == transition->m_chain[c].m_fDuration),
                              hop + " chain entry");
            }
        }
    }
    for (const auto& [id, group] : expected.GetLayerGroups()) {
        const KyKFMTool::LayerGroup* other = read.GetLayerGroup(id);
        counter.Check(other != nullptr && Same(other->m_kName, group->m_kName) &&
                          other->m_layers.size() == group->m_layers.size(),
                      "layer group " + std::to_string(id));
        if (other == nullptr) continue;
        for (size_t l = 0; l < other->m_layers.size() && l < group->m_layers.size(); ++l) {
            const KyKFMTool::Layer& a = group->m_layers[l];
            const KyKFMTool::Layer& b = other->m_layers[l];
            bool same = a.m_uiSequenceID == b.m_uiSequenceID && a.m_iPriority == b.m_iPriority;
            if (text) {
                same = same && b.m_fWeight == 1.0f && b.m_iSynchronizeSequenceID == -2 && b.m_ucFlag == 0;
            } else {
                same = same && a.m_fWeight == b.m_fWeight && a.m_fEaseInTime == b.m_fEaseInTime &&
                       a.m_fEaseOutTime == b.m_fEaseOutTime &&
                       b.m_iSynchronizeSequenceID == (version >= ActorV(1, 2, 1, 0) ? a.m_iSynchronizeSequenceID : -2) &&
                       b.m_ucFlag == (version >= ActorV(30, 1, 0, 3) ? a.m_ucFlag : 0);
            }
            counter.Check(same, "layer " + std::to_string(l));
        }
    }
    return counter.differ;
}

}  // namespace animgen
