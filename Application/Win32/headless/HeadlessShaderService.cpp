// The headless shader service's class record.
#include "Application/Win32/headless/HeadlessShaderService.h"

TOV_IMPLEMENT_CLASS(HeadlessShaderService, tov::ISystemService)
