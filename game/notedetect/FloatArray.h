// The float buffers of note detection, allocated through the foundation.
#pragma once

#include <vector>

#include "tov/Memory/Memory.h"

using FloatArray = std::vector<float, tov::StdAllocator<float>>;
