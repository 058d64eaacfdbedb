// One tag known to the asset-web metadata: its kind and its name.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {

enum AssetWebTagKind : int32_t {
    kAssetWebTagUnnamed = 0,  // known, but not named by the URI being parsed
    kAssetWebTagStandard = 1,
    kAssetWebTagUser = 2,
    kAssetWebTagEnumeration = 3,
};

struct AssetWebTagEntry {
    int32_t kind = kAssetWebTagUnnamed;
    utf8string name;
};

// In order of registration.
using AssetWebTagList = std::vector<AssetWebTagEntry, StdAllocator<AssetWebTagEntry>>;

}  // namespace tov
