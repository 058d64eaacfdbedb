// Sounds whose samples the game hands over when it posts their event (a file
// by name, media in memory, or a file by id), matched by a cookie. Their
// source names the external codec range and carries the cookie where other
// sources carry their file id; no media goes into the bank.
#pragma once

#include <cstdint>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/ItemWriter.h"

namespace bankgen {

// (8 << 16) | 1: any key from 0x80000 to 0x8FFFF makes a source external.
constexpr uint32_t kCodecExternal = 0x00080001;

SourceDescription ExternalSource(uint32_t cookie);
bool IsExternalSource(const SourceDescription& source);

// A 2-D mono sound of the external source `cookie`, output to `busId` (0:
// its parent's), played once at 0 dB.
SoundDescription ExternalSound(uint32_t soundId, uint32_t cookie, uint32_t busId = 0);

}  // namespace bankgen
