// D3DX buffers.
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/d3dx/D3DXInternal.h"

namespace gpu {
namespace {

// Backs ID3DXBuffer with a byte vector that the object owns. The factory functions either
// zero-fill it or copy the caller's bytes, so the source may go away once they return.
class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new Buffer(std::vector<uint8_t>(size, 0));
    return D3D_OK;
}

namespace detail {

ID3DXBuffer* MakeBuffer(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return new Buffer(std::vector<uint8_t>(bytes, bytes + size));
}

// The extra byte is the terminator c_str() guarantees: "abc" gives a 4-byte buffer, an empty text
// 1 byte.
ID3DXBuffer* MakeTextBuffer(const std::string& text) {
    // Text buffers end with a zero, as the compiler's messages do.
    return MakeBuffer(text.c_str(), text.size() + 1);
}

}  // namespace detail
}  // namespace gpu
