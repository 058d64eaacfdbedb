// The reader of flat-model files (".flat", XML): one model per file, with its
// traits, mixins, properties and their defaults, behaviours and extra data.
#pragma once

#include "runtime/tun/Models/FlatModel.h"

namespace tun {

class FlatModelManager;

// One reader per file, used by one thread. Unknown words, misplaced elements
// and bad attributes only lose the element concerned; a file that cannot be
// read or is not well-formed XML gives no model.
class FlatModelReader {
public:
    // The manager's registries give type names, ids and the process role.
    explicit FlatModelReader(FlatModelManager* manager) : m_manager(manager) {}

    // Through the foundation's file hook, so mounted file systems serve it;
    // null when it cannot be read or parsed or holds no model.
    FlatModelPtr LoadFile(const tov::utf8string& path);
    // The same from text in memory.
    FlatModelPtr LoadText(const char* text, const tov::utf8string& sourceName);

private:
    FlatModelManager* m_manager;
};

}  // namespace tun
