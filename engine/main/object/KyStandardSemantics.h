// The vertex-stream semantic names, interned once so that code matching
// semantics compares handles.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

class KyStandardSemantics {
public:
    static constexpr uint32_t kCount = 30;

    // The scene-graph library's start-up and shutdown.
    static void Initialize();
    static void Shutdown();
    // Empty for an index past the table, for 0 and 19, and outside start-up.
    static const KyFixedString& Get(uint32_t index);

private:
    static KyFixedString ms_names[kCount];
};
