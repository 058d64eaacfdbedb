// The actor-file writer: the reader's layout, field by field, per version.
#include "tools/animgen/KfmWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace animgen {

namespace {

constexpr uint32_t KfmV(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A string that does not exist becomes an empty one, so a text field is still written and the
// fields after it keep their places.
std::string Str(const KyFixedString& text) {
    return text.Exists() ? std::string(text.GetText()) : std::string();
}

}  // namespace

std::string KfmVersionText(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                  version & 0xFF);
    return text;
}

kyf::Bytes WriteKfmBinary(const KyKFMTool& tool, const KfmForm& form) {
    const uint32_t version = form.version;
    const bool big = form.bigEndian && version >= KfmV(1, 2, 6, 0);
    // `versionText` replaces the header's wording alone; the layout below still follows
    // `form.version`, so the two can disagree on purpose.
    std::string header = ";Kestrion KFM File Version " +
                         (form.versionText.empty() ? KfmVersionText(version) : form.versionText) +
                         (form.noBinarySuffix ? "" : "b") + "\n";
    kyf::FieldWriter out(big);
    out.Raw(header.data(), header.size());
    // One byte right after the header's newline: 1 for little-endian, 0 for big-endian. Being a
    // single byte, it reads the same in both orders.
    if (version >= KfmV(1, 2, 6, 0)) out.U8(big ? 0 : 1);
    if (version < KfmV(1, 2, 3, 0)) out.U8(0);  // no default paths
    out.Text(Str(tool.GetModelPath()));
    out.Text(Str(tool.GetModelRoot()));
    KyKFMTool& defaults = const_cast<KyKFMTool&>(tool);
    // Both types come first, then both durations, so the two default transitions are interleaved
    // rather than written one after the other.
    if (version >= KfmV(1, 2, 2, 0)) {
        out.U32(defaults.GetDefaultSyncTransition().m_uiType);
        out.U32(defaults.GetDefaultNonSyncTransition().m_uiType);
        out.F32(defaults.GetDefaultSyncTransition().m_fDuration);
        out.F32(defaults.GetDefaultNonSyncTransition().m_fDuration);
    }
    out.U32(static_cast<uint32_t>(tool.GetSequences().size()));
    for (const auto& [id, sequence] : tool.GetSequences()) {
        out.U32(id);
        if (version < KfmV(1, 2, 5, 0)) out.Text("unused");
        out.Text(Str(sequence->m_kFilename));
        if (version < KfmV(2, 5, 0, 0))
            out.U32(static_cast<uint32_t>(sequence->m_iAnimIndex));
        else
            out.Text(Str(sequence->m_kName));
        out.U32(static_cast<uint32_t>(sequence->m_transitions.size()));
        for (const auto& [destination, transition] : sequence->m_transitions) {
            out.U32(destination);
            const uint32_t kind = transition->m_uiDefaultKind;
            // The shared records have a type of their own from 1.2.2.0 on;
            // older files spell them out.
            if (kind != KyKFMTool::TRANSITION_NOT_DEFAULT && version >= KfmV(1, 2, 2, 0)) {
                // A shared transition is its kind and nothing more. The `continue` is needed
                // because its type, duration, pairs and chain have no place in the record.
                out.U32(kind);
                continue;
            }
            out.U32(transition->m_uiType);
            out.F32(transition->m_fDuration);
            out.U32(static_cast<uint32_t>(transition->m_blendPairs.size()));
            for (const auto& pair : transition->m_blendPairs) {
                out.Text(Str(pair.m_kStartKey));
                out.Text(Str(pair.m_kTargetKey));
            }
            const bool lead = version < KfmV(1, 2, 4, 0) && !transition->m_chain.empty();
            out.U32(static_cast<uint32_t>(transition->m_chain.size() + (lead ? 1 : 0)));
            if (lead) out.U32(0xFFFFFFFE).F32(0.0f);
            for (const auto& entry : transition->m_chain) out.U32(entry.m_uiSequenceID).F32(entry.m_fDuration);
        }
    }
    out.U32(static_cast<uint32_t>(tool.GetLayerGroups().size()));
    for (const auto& [id, group] : tool.GetLayerGroups()) {
        out.U32(id);
        out.Text(Str(group->m_kName));
        out.U32(static_cast<uint32_t>(group->m_layers.size()));
        for (const auto& layer : group->m_layers) {
            out.U32(layer.m_uiSequenceID);
            // The cast keeps the bits of a negative priority: -1 is stored as 0xFFFFFFFF.
            out.U32(static_cast<uint32_t>(layer.m_iPriority));
            out.F32(layer.m_fWeight).F32(layer.m_fEaseInTime).F32(layer.m_fEaseOutTime);
            if (version >= KfmV(1, 2, 1, 0)) out.U32(static_cast<uint32_t>(layer.m_iSynchronizeSequenceID));
            if (version >= KfmV(30, 1, 0, 3)) out.U8(layer.m_ucFlag);
        }
    }
    return out.Get();
}

std::string WriteKfmText(const KyKFMTool& tool, const std::string& versionText) {
    // Missing and empty strings both become NULL, so no operand between two '#' is left blank.
    auto orNull = [](const KyFixedString& text) {
        return text.Exists() && text.GetLength() != 0 ? std::string(text.GetText()) : std::string("NULL");
    };
    std::string text = ";Kestrion KFM File Version " + versionText + "\n";
    text += "; written by fv_animgen\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#NULL\nDEFAULTKFPATH#NULL\n";
    text += "MODEL#" + orNull(tool.GetModelPath()) + "#" + orNull(tool.GetModelRoot()) + "\n";
    for (const auto& [id, sequence] : tool.GetSequences()) {
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#" + orNull(sequence->m_kName) + "#" +
                orNull(sequence->m_kFilename) + "#INDEX " + std::to_string(sequence->m_iAnimIndex) + "\n";
        for (const auto& [destination, transition] : sequence->m_transitions) {
            // The effective type decides here, not the stored kind that the binary form writes;
            // the text form has no shared default records.
            const uint32_t type = transition->GetEffectiveType();
            const bool chain = type == KyKFMTool::TRANSITION_CHAIN;
            // The text form carries blends, morphs and chains (as blends
            // through their intermediate clips).
            if (type != KyKFMTool::TRANSITION_BLEND && type != KyKFMTool::TRANSITION_MORPH && !chain) continue;
            char duration[32];
            // Six significant digits, so a duration may be rounded: one third is written as
            // 0.333333.
            std::snprintf(duration, sizeof(duration), "%.6g", transition->m_fDuration);
            // A chain goes out as BLEND followed by its clip count and IDs; a chain through clips
            // 5 and 7 ends in "#INTERMEDIATEANIMS 2#5#7". The durations of its entries are not
            // carried.
            text += "\tTRANSITION#EVENTCODE " + std::to_string(destination) + "#TYPE " +
                    (type == KyKFMTool::TRANSITION_MORPH ? "MORPH" : "BLEND") + "#DURATION " + duration +
                    "#INTERMEDIATEANIMS " + std::to_string(chain ? transition->m_chain.size() : 0);
            if (chain)
                for (const auto& entry : transition->m_chain) text += "#" + std::to_string(entry.m_uiSequenceID);
            text += "#TEXTKEYPAIRS " + std::to_string(transition->m_blendPairs.size());
            for (const auto& pair : transition->m_blendPairs)
                text += "#" + orNull(pair.m_kStartKey) + "#" + orNull(pair.m_kTargetKey);
            text += "\n";
        }
    }
    for (const auto& [id, group] : tool.GetLayerGroups()) {
        text += "LAYERGROUP#GROUPID " + std::to_string(id) + "#" + orNull(group->m_kName) + "#LAYERS " +
                std::to_string(group->m_layers.size());
        // Just the clip and its priority are written per layer; weight, ease times,
        // synchronisation and flag are dropped.
        for (const auto& layer : group->m_layers)
            text += "#" + std::to_string(layer.m_uiSequenceID) + "#" + std::to_string(layer.m_iPriority);
        text += "\n";
    }
    text += "END_KFM_FILE\n";
    return text;
}

// Origin 0 counts from the start, 1 from the current position, and other values from the end. The
// target is clamped to the file, so seeking to -5 lands on 0 and still succeeds. `m_read` moves
// too, because RawRead copies from there.
bool BytesFile::Seek(int64_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : static_cast<int64_t>(m_bytes.size());
    int64_t at = std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(m_bytes.size()));
    m_position = static_cast<int32_t>(at);
    m_read = static_cast<size_t>(at);
    return true;
}

uint32_t BytesFile::RawRead(void* buffer, uint32_t count) {
    // A read past the end is cut short: asking for 10 bytes with 4 left returns 4, and at the end
    // 0. The subtraction cannot wrap because `m_read` never exceeds the size.
    size_t n = std::min<size_t>(count, m_bytes.size() - m_read);
    if (n != 0) std::memcpy(buffer, m_bytes.data() + m_read, n);
    m_read += n;
    return static_cast<uint32_t>(n);
}

}  // namespace animgen
