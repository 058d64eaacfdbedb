// The counted pointer of file objects and name atoms: anything with AddRef and
// Release, whose new objects start at a count of 0.
#pragma once

#include "tov/Object/CountedPointer.h"

template <typename T>
using CountedPtr = tov::CountedPointer<T, tov::AddRefCounting>;
