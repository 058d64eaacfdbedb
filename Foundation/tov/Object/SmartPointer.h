// The counted pointer through which framework objects are held.
#pragma once

#include "tov/Object/CountedPointer.h"
#include "tov/Object/IBase.h"

namespace tov {

template <typename T>
using SmartPointer = CountedPointer<T, IncDecCounting>;

using IBasePtr = SmartPointer<IBase>;

}  // namespace tov
