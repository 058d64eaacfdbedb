// The counted reference through which JSON values and keys are held.
#pragma once

#include "tov/Object/CountedPointer.h"

// T provides AddRef() and Release(), both callable on a const object.
template <typename T>
using JSONPtr = tov::CountedPointer<T, tov::AddRefCounting>;
