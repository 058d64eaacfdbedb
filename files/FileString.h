// Byte strings of the file layer (paths and display names), kept in memory of
// the foundation's allocation entry points.
#pragma once

#include <string>

#include "tov/Memory/Memory.h"

using FileString = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;
