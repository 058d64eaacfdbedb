// The players' guitar class, as the content database's environment answers
// it; 1 (a standard guitar) without a session or a database. The options
// themselves are read and written through TQOptions (data/modules/).
//
// Main thread only.
#pragma once

#include <cstdint>

// 1 standard guitar, 2 bass.
int32_t TQGetPlayerGuitarClass(int32_t player);
