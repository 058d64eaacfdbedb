// Files the engine's own save writes from a test's objects, for tests that
// load them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/object/KyObject.h"

namespace kytest {

// The objects saved as a file's top-level objects, in their order (empty
// when the save fails). With `onlyFirst`, the file's top-level list, which
// ends it, is cut to the first: the file still holds the others, named by
// no entry of its list and held by none of its trees unless the first one's
// tree holds them.
std::vector<uint8_t> SaveTopObjects(const std::vector<KyObject*>& objects, bool onlyFirst);
// The object saved as a file's one top-level object and read back: the
// object the file reads back as, or null (with the reason) when the save or
// the load fails or the file reads back as more or fewer objects.
KyPointer<KyObject> SavedAndReadBack(KyObject* object, std::string* reason);

}  // namespace kytest
