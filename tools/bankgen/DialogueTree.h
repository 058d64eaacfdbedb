// Dialogue events (type 15) written from their lines: each line is the list
// of argument values (0: the default branch) that leads to one audio node.
// The lines become the bank's tree of 12-byte nodes, the root first, every
// node's children together and sorted by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/ItemWriter.h"

namespace bankgen {

struct DialogueLine {
    std::vector<uint32_t> values;  // one per argument
    uint32_t audioNode = 0;
    uint16_t weight = 50;        // 0..100
    uint16_t probability = 100;  // 0..100
};

// The tree of the lines; lines whose count of values is not `depth` are left
// out, and of two lines with the same values the first is kept.
std::vector<uint8_t> DialogueTreeBytes(const std::vector<DialogueLine>& lines, uint32_t depth);

DialogueEventDescription DialogueEventFromLines(uint32_t id, const std::vector<uint32_t>& arguments,
                                                const std::vector<DialogueLine>& lines,
                                                uint8_t probability = 100, uint8_t mode = 0);

// fv_bankgen's dialogue options:
//   --dialogue NAME:ARG[,ARG...][:MODE[:PROB]]
//   --dialogue-line NAME:VALUE[,VALUE...]:NODE[:WEIGHT[:PROB]]
// Names are hashed; a VALUE of "*" is the default branch.
class DialogueOptions {
public:
    static bool Handles(const std::string& option);
    static const char* Usage();
    // False for a value of another form, or a line of a dialogue not given
    // before it.
    bool Add(const std::string& option, const std::string& value);
    std::vector<Item> Items() const;

private:
    struct Entry {
        std::string name;
        std::vector<uint32_t> arguments;
        uint8_t mode = 0;
        uint8_t probability = 100;
        std::vector<DialogueLine> lines;
    };
    std::vector<Entry> m_entries;
};

}  // namespace bankgen
