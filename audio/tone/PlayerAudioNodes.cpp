// Reading "PlayerAudioNodes.xml" into the tone manager's audio configurations.
#include "audio/tone/PlayerAudioNodes.h"

#include <tinyxml.h>

#include <cstring>

#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// An absent id reads as node 0; anything else must be a plain decimal number
// that fits, or the file is refused rather than aim a pedal at a stray node.
bool ReadNodeId(const TiXmlElement& node, uint32_t& out) {
    const char* text = node.Attribute("id");
    out = 0;
    if (text == nullptr) return true;
    // An empty id would pass through the loop below untouched and read as 0, so it is refused
    // here.
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        // Tested after every digit, so the 64-bit value cannot overflow however long the text is.
        // "4294967295" passes; "4294967296" fails at its last digit.
        if (value > 0xFFFFFFFFull) return false;
    }
    out = uint32_t(value);
    return true;
}

}  // namespace

void TQPlayerAudioConfig::SetDefaultInputEvents(size_t configIndex) {
    inputEvents.clear();
    if (configIndex == 0) {
        inputEvents.push_back({"Play_Player1_Input", "Stop_Player1_Input"});
        return;
    }
    // The order matters, since the list is indexed by player.
    inputEvents.push_back({"Play_Multi_P1", "Stop_Multi_P1"});
    inputEvents.push_back({"Play_Multi_P2", "Stop_Multi_P2"});
}

tov::utf8string TQMakeDataFilePath(const char* relativePath) {
    tov::utf8string path = "Data\\";
    // "TQ/Media/a.xml" becomes "Data\TQ\Media\a.xml".
    for (const char* c = relativePath; *c != '\0'; ++c) path += (*c == '/') ? '\\' : *c;
    return path;
}

bool TQReadPlayerAudioNodes(const char* text, const char* sourceName,
                            TQPlayerAudioConfigList& out) {
    out.clear();
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text, sourceName)) {
        if (document.Error())
            TOV_LOG(tov::kLogErr1, "%s: XML error at line %d: %s; no player audio nodes",
                    sourceName, document.ErrorRow(), document.ErrorDesc());
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        TOV_LOG(tov::kLogErr1, "%s: no element; no player audio nodes", sourceName);
        return false;
    }
    // Collected in a local list, so a bad id in a later player does not leave the earlier ones in
    // `out`.
    TQPlayerAudioConfigList configs;
    for (const TiXmlElement* player = root->FirstChildElement("player"); player != nullptr;
         player = player->NextSiblingElement("player")) {
        TQPlayerAudioConfig config;
        // The player is appended only at the end of the round, so the size is its own index: 0 for
        // the first, which gets the single-player events.
        config.SetDefaultInputEvents(configs.size());
        size_t nodeIndex = 0;
        for (const TiXmlElement* node = player->FirstChildElement("audio_node"); node != nullptr;
             node = node->NextSiblingElement("audio_node"), ++nodeIndex) {
            // Skipped nodes are still counted by the loop header, and their ids are not read, so a
            // malformed id there does not refuse the file.
            if (nodeIndex < kPlayerAudioSkippedNodes) continue;
            uint32_t id = 0;
            if (!ReadNodeId(*node, id)) {
                TOV_LOG(tov::kLogErr1,
                        "%s: player %zu, audio_node %zu: id \"%s\" is not a 32-bit decimal "
                        "number; no player audio nodes",
                        sourceName, configs.size(), nodeIndex, node->Attribute("id"));
                return false;
            }
            // Compares before it decrements, so it runs through 3, 2, 1, 0 and stops without an
            // unsigned index having to go below zero.
            for (uint32_t effect = kEffectSlotsPerNode; effect-- > 0;) {
                config.effectSlots.push_back({id, effect});
            }
        }
        configs.push_back(std::move(config));
    }
    out = std::move(configs);
    return true;
}

bool TQLoadPlayerAudioNodesFile(const tov::utf8string& path, TQPlayerAudioConfigList& out) {
    // Cleared here as well, because the failures below return before the reader that clears it is
    // reached.
    out.clear();
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0x4000, false);
    if (file == nullptr) {
        TOV_LOG(tov::kLogErr1, "%s: cannot open; no player audio nodes", path.c_str());
        return false;
    }
    // 0xFFFFFFFF stands for a file that is not good; a real size of that value is refused too,
    // since size + 1 would wrap to 0.
    const uint32_t size = file->IsGood() ? file->GetSize() : 0xFFFFFFFFu;
    char* buffer = size < 0xFFFFFFFFu ? static_cast<char*>(tov::Malloc(size + 1)) : nullptr;
    uint32_t read = 0;
    if (buffer != nullptr) read = file->Read(buffer, size);
    // Closed before the result is checked, so no path below has to release it.
    delete file;
    if (buffer == nullptr || read != size) {
        TOV_LOG(tov::kLogErr1, "%s: cannot read; no player audio nodes", path.c_str());
        if (buffer != nullptr) tov::Free(buffer);
        return false;
    }
    // The extra byte of the allocation holds the terminator that the text reader needs.
    buffer[read] = '\0';
    const bool ok = TQReadPlayerAudioNodes(buffer, path.c_str(), out);
    // The configurations hold numbers and strings of their own, not pointers into this text, so it
    // can go now.
    tov::Free(buffer);
    return ok;
}
