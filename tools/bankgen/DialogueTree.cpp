/*
 * Turns dialogue options given as text into dialogue event items, each with its decision tree laid
 * out as a flat byte array. DialogueOptions::Add parses one option at a time into m_entries; a
 * line option attaches to an entry that an earlier call stored, so the order of calls matters.
 * Items then sends each entry through DialogueEventFromLines, which has DialogueTreeBytes build a
 * temporary pointer tree and flatten it.
 */
#include "tools/bankgen/DialogueTree.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/BankBytes.h"

namespace bankgen {

namespace {

// One node of the temporary tree. The line pointer refers into the caller's vector, so nodes must
// not outlive it. Accepted lines all have the same depth, so a node has either a line or children,
// never both.
struct DialogueBranch {
    const DialogueLine* line = nullptr;  // leaves
    std::map<uint32_t, std::unique_ptr<DialogueBranch>> children;  // sorted by value
};

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers rely on this to reject missing fields.
std::vector<std::string> SplitDialogueField(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Accepts a decimal number up to and including the limit and leaves value untouched on failure.
// Nine characters stop at 999999999, which fits an unsigned long of 32 bits, so strtoul can't
// overflow.
bool ParseDialogueNumber(const std::string& text, uint32_t limit, uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    if (*end != '\0' || parsed > limit) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Zero is the key of the default branch, so "*" must not go through the hash.
uint32_t DialogueNameId(const std::string& name) {
    return name == "*" ? 0 : AU::SoundEngine::GetIDFromString(name.c_str());
}

}  // namespace

// With depth 1 and lines for the values 5 and 0, the nodes are root, 0, 5: 36 bytes, with the root
// naming first child 1 and a count of 2. With no accepted line, the result is still the 12-byte
// root.
std::vector<uint8_t> DialogueTreeBytes(const std::vector<DialogueLine>& lines, uint32_t depth) {
    DialogueBranch root;
    for (const DialogueLine& line : lines) {
        if (line.values.size() != depth || depth == 0) continue;
        DialogueBranch* at = &root;
        for (uint32_t value : line.values) {
            std::unique_ptr<DialogueBranch>& child = at->children[value];
            if (child == nullptr) child = std::make_unique<DialogueBranch>();
            at = child.get();
        }
        if (at->line == nullptr) at->line = &line;
    }
    // Breadth first: each node's children take the next indices together.
    std::vector<const DialogueBranch*> order{&root};
    // Both vectors run parallel to order: the same index means the same node. The root has no
    // value to match, so its key is 0.
    std::vector<uint32_t> keys{0};
    std::vector<uint32_t> firstChild{0};
    // The loop appends to order while walking it, so it goes by index; an iterator would be
    // invalidated when the vector grows.
    for (size_t i = 0; i < order.size(); ++i) {
        firstChild.resize(order.size());
        firstChild[i] = static_cast<uint32_t>(order.size());
        // The children belong to the node, not to the order vector, so this reference survives a
        // reallocation by push_back. The map yields keys ascending, which puts the default branch
        // 0 first.
        for (const auto& [value, child] : order[i]->children) {
            order.push_back(child.get());
            keys.push_back(value);
        }
        firstChild.resize(order.size());
    }
    std::vector<uint8_t> bytes(order.size() * 12, 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const DialogueBranch* branch = order[i];
        const size_t at = i * 12;
        PutU32(bytes, at, keys[i]);
        // Both kinds of node share the key at 0, the weight at 8 and the probability at 10. Bytes
        // 4 to 7 hold the audio node of a leaf, or two 16-bit values for an inner node: the index
        // of its first child (in nodes, not bytes) and its child count.
        if (branch->line != nullptr) {
            PutU32(bytes, at + 4, branch->line->audioNode);
            PutU16(bytes, at + 8, branch->line->weight);
            PutU16(bytes, at + 10, branch->line->probability);
        } else {
            PutU16(bytes, at + 4, static_cast<uint16_t>(firstChild[i]));
            PutU16(bytes, at + 6, static_cast<uint16_t>(branch->children.size()));
            // Inner nodes get the same weight and probability that a DialogueLine has by default.
            PutU16(bytes, at + 8, 50);
            PutU16(bytes, at + 10, 100);
        }
    }
    return bytes;
}

// The depth is taken from the argument count, so each level of the tree stands for one argument,
// in order.
DialogueEventDescription DialogueEventFromLines(uint32_t id, const std::vector<uint32_t>& arguments,
                                                const std::vector<DialogueLine>& lines,
                                                uint8_t probability, uint8_t mode) {
    DialogueEventDescription event;
    event.id = id;
    event.arguments = arguments;
    event.probability = probability;
    event.mode = mode;
    event.tree = DialogueTreeBytes(lines, static_cast<uint32_t>(arguments.size()));
    return event;
}

bool DialogueOptions::Handles(const std::string& option) {
    return option == "--dialogue" || option == "--dialogue-line";
}

const char* DialogueOptions::Usage() {
    return "  --dialogue NAME:ARG[,ARG...][:MODE[:PROB]]\n"
           "                           a dialogue event over the state or switch groups\n"
           "                           ARG; MODE 0 best match (default), 1 weighted; PROB\n"
           "                           the event's probability (0-100, default 100)\n"
           "  --dialogue-line NAME:VALUE[,VALUE...]:NODE[:WEIGHT[:PROB]]\n"
           "                           the values (\"*\" the default branch) that lead the\n"
           "                           dialogue NAME, given before, to the node NODE, with\n"
           "                           its weight (default 50) and probability (100)\n";
}

// Anything but "--dialogue" is parsed as a line, so the option should have passed Handles first.
// Storing is the last step of both forms, so a false return leaves m_entries unchanged.
bool DialogueOptions::Add(const std::string& option, const std::string& value) {
    const std::vector<std::string> fields = SplitDialogueField(value, ':');
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) return false;
    uint32_t first = 0;
    uint32_t second = 0;
    if (option == "--dialogue") {
        if (fields.size() > 4) return false;
        Entry entry;
        entry.name = fields[0];
        for (const std::string& argument : SplitDialogueField(fields[1], ',')) {
            if (argument.empty() || argument == "*") return false;
            entry.arguments.push_back(DialogueNameId(argument));
        }
        if (fields.size() > 2 && !ParseDialogueNumber(fields[2], 1, first)) return false;
        if (fields.size() > 3 && !ParseDialogueNumber(fields[3], 100, second)) return false;
        entry.mode = static_cast<uint8_t>(first);
        // An omitted mode can use the initial 0 of first, but an omitted probability must become
        // 100, so the field count decides.
        entry.probability = static_cast<uint8_t>(fields.size() > 3 ? second : 100);
        m_entries.push_back(entry);
        return true;
    }
    if (fields.size() < 3 || fields.size() > 5 || fields[2].empty()) return false;
    Entry* entry = nullptr;
    // The search doesn't stop at a match, so with repeated names the line goes to the entry added
    // last.
    for (Entry& each : m_entries) {
        if (each.name == fields[0]) entry = &each;
    }
    if (entry == nullptr) return false;
    DialogueLine line;
    for (const std::string& each : SplitDialogueField(fields[1], ',')) {
        if (each.empty()) return false;
        line.values.push_back(DialogueNameId(each));
    }
    // Rejected here so that the user hears of it; DialogueTreeBytes would drop the line silently.
    if (line.values.size() != entry->arguments.size()) return false;
    line.audioNode = AU::SoundEngine::GetIDFromString(fields[2].c_str());
    if (fields.size() > 3) {
        if (!ParseDialogueNumber(fields[3], 100, first)) return false;
        line.weight = static_cast<uint16_t>(first);
    }
    if (fields.size() > 4) {
        if (!ParseDialogueNumber(fields[4], 100, second)) return false;
        line.probability = static_cast<uint16_t>(second);
    }
    entry->lines.push_back(line);
    return true;
}

// An entry without lines still gives an item, whose tree is the root alone.
std::vector<Item> DialogueOptions::Items() const {
    std::vector<Item> items;
    for (const Entry& entry : m_entries) {
        items.push_back(DialogueEventItem(DialogueEventFromLines(
            AU::SoundEngine::GetIDFromString(entry.name.c_str()), entry.arguments, entry.lines,
            entry.probability, entry.mode)));
    }
    return items;
}

}  // namespace bankgen
