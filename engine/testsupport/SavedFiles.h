// Files the engine's own save writes from a test's objects, for tests that
// load them back.
#pragma once

#include <cstdint>
#include <vector>

class KyObject;

namespace kytest {

// The objects saved as a file's top-level objects, in their order (empty
// when the save fails). With `onlyFirst`, the file's top-level list, which
// ends it, is cut to the first: the file still holds the others, named by
// no entry of its list and held by none of its trees unless the first one's
// tree holds them.
std::vector<uint8_t> SaveTopObjects(const std::vector<KyObject*>& objects, bool onlyFirst);

}  // namespace kytest
