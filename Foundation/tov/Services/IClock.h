// The clock interface that the service manager advances once per frame from
// the master time, before any service runs.
#pragma once

#include "tov/Memory/Memory.h"
#include "tov/Object/ClassInfo.h"

namespace tov {

class IClock {
public:
    TOV_DECLARE_ALLOCATION

    virtual ~IClock() = default;
    virtual double GetCurrentTime() const = 0;
    virtual void Update(double masterTime) = 0;
    virtual ClassID GetClassID() const = 0;

    // Game code reads a clock's time under this name.
    double GetTime() const { return GetCurrentTime(); }
};

}  // namespace tov
