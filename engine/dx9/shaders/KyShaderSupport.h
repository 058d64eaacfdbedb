// Small pieces both shader libraries share: the parser of the "semantic
// adapter table" text that effect and binary shaders carry, and the
// process-wide shader string and switch. Main thread only.
#pragma once

#include "engine/main/shaders/KySemanticAdapterTable.h"

// Fills free entries of the table from the text, an entry each:
//   components generic[:index] [renderer[:index] [@register]] ;
// components 1-4, indices 0-255, register 0-3; without a renderer
// semantic the generic one is used. Null text fails; an empty (or blank)
// text succeeds with no entries. A malformed entry, or one not ended by
// ";", fails; the entries set before it stay.
[[nodiscard]] bool ParseSemanticAdapterTable(const char* text, KySemanticAdapterTable& table);

// Frees the process-wide string; a non-empty text is copied in its place.
void KyShaderSetGlobalString(const char* text);
// Null until set.
const char* KyShaderGetGlobalString();
// A switch the program generator asks; nothing sets it (false).
bool KyShaderGetGlobalSwitch();
