// Helpers the D3DX files share.
#pragma once

#include <string>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/common/ProgramCode.h"

namespace gpu::detail {

ID3DXBuffer* MakeBuffer(const void* data, size_t size);
ID3DXBuffer* MakeTextBuffer(const std::string& text);
// A constant table over the reflection of compiled code (copied).
ID3DXConstantTable* MakeConstantTable(const std::vector<uint8_t>& code, const ProgramInfo& info);
// An effect text through the compile helper's preprocessor (macros and
// includes expanded); the preprocessor's messages on failure.
HRESULT PreprocessEffect(const char* source, size_t length, const D3DXMACRO* defines, ID3DXInclude* include,
                         std::string* text, std::string* errors);

}  // namespace gpu::detail
