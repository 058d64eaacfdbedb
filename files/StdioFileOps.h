// A NativeFileOps table over the C runtime's files, for tools, tests and
// benchmarks. The game's start-up builds its own table over the foundation's
// file hooks instead. Paths come in Windows form and are converted here, at
// the operating-system boundary.
#pragma once

#include "files/NativeFileSystem.h"

const NativeFileOps* GetStdioFileOps();
