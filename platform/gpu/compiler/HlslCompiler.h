// The HLSL compile itself (glslang to SPIR-V, SPIRV-Cross to GLSL), in the
// calling process. Only the compile helper (fv_shaderc) and the benchmark
// that measures the helper against it call it: the layer's
// D3DXCompileShader sends every compile to the helper, because glslang
// crashes on some damaged texts and shader texts come from content files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/d3dx/CompileProtocol.h"

namespace gpu::compiler {

// Where the texts that `#include` names come from.
class IncludeSource {
public:
    virtual ~IncludeSource() = default;
    // type: D3DXINCLUDE_TYPE; false when there is no such text.
    virtual bool Open(uint32_t type, const std::string& name, std::string* text) = 0;
};

// The profile of a request that only preprocesses (macros and includes):
// the reply's code is the preprocessed text.
inline constexpr const char* kPreprocessProfile = "fx_2_0";

// The program code (common/ProgramCode.h) or E_FAIL with the messages.
// `include` may be null: then every #include fails.
detail::CompileReply CompileHlsl(const detail::CompileRequest& request, IncludeSource* include);

}  // namespace gpu::compiler
