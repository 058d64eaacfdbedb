// The list of texts that name lists, key lists and source lists are returned in.
#pragma once

#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tun {

using TextList = std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>;

}  // namespace tun
