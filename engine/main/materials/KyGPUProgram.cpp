// The programs' type record.
#include "engine/main/materials/KyGPUProgram.h"

const KyRTTI KyGPUProgram::ms_RTTI("KyGPUProgram", nullptr);
