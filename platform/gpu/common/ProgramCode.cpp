// Writing and reading the layer's program code.
#include "platform/gpu/common/ProgramCode.h"

#include <cstring>

namespace gpu::detail {
namespace {

// Turns a ProgramInfo into one flat run of bytes and back. Writer appends 32-bit words and padded
// strings to a growing vector; Reader walks the same sequence with a bounds check on each step.
// WriteProgramCode and ReadProgramCode must handle the same fields in the same order, since
// nothing in the bytes says which field comes next; a change of order needs a new
// kProgramLayoutVersion, or stored programs would be misread.
class Writer {
public:
    void U32(uint32_t value) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    }
    void Text(const std::string& text) {
        // The length goes in without the padding, so the reader gets back the exact text: 6
        // characters take 4 + 6 + 2 = 12 bytes.
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool U32(uint32_t* value) {
        if (size_ - at_ < 4) return false;
        std::memcpy(value, data_ + at_, 4);
        at_ += 4;
        return true;
    }
    bool Text(std::string* text) {
        uint32_t length = 0;
        if (!U32(&length) || length > size_ - at_) return false;
        text->assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += (length + 3) & ~3u;
        // Rounding up to a whole word must not carry at_ beyond size_: the subtractions in U32 and
        // Text would wrap.
        if (at_ > size_) at_ = size_;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> WriteProgramCode(const ProgramInfo& info) {
    Writer out;
    out.U32(kProgramMagic);
    out.U32(0);  // total, filled below
    out.U32(info.version);
    out.U32(kProgramLayoutVersion);
    out.Text(info.profile);
    out.Text(info.entryPoint);
    out.Text(info.glsl);
    out.U32(info.blockBytes);
    out.U32(static_cast<uint32_t>(info.constants.size()));
    for (const ProgramConstant& c : info.constants) {
        out.Text(c.name);
        for (uint32_t value : {static_cast<uint32_t>(c.registerSet), c.registerIndex,
                               c.registerCount, c.parameterClass, c.parameterType, c.rows,
                               c.columns, c.elements, c.samplerDimension, c.blockOffset,
                               c.blockStride, c.bytesPerRegister}) {
            out.U32(value);
        }
    }
    out.U32(static_cast<uint32_t>(info.inputs.size()));
    for (const ProgramInput& input : info.inputs) {
        out.U32(input.usage);
        out.U32(input.usageIndex);
        out.U32(input.location);
    }
    // The size is known only now; it replaces the zero at byte 4, right after the magic.
    const uint32_t total = static_cast<uint32_t>(out.bytes.size());
    std::memcpy(out.bytes.data() + 4, &total, 4);
    return out.bytes;
}

uint32_t ProgramCodeSize(const void* code) {
    if (!code) return 0;
    // Copied out because code may have any alignment. At least 8 bytes must be readable here;
    // ReadProgramCode makes sure of 16 first.
    uint32_t header[2];
    std::memcpy(header, code, sizeof header);
    if (header[0] != kProgramMagic || header[1] < 16 || header[1] > kMaxProgramBytes) return 0;
    return header[1];
}

// On false, info may already be partly filled.
bool ReadProgramCode(const void* code, size_t available, ProgramInfo* info) {
    if (!code || available < 16) return false;
    const uint32_t total = ProgramCodeSize(code);
    if (total == 0 || total > available) return false;
    // Limited to the program's own total, so bytes after it in a larger buffer are not read.
    Reader in(static_cast<const uint8_t*>(code), total);
    uint32_t magic, size, layout, count;
    if (!in.U32(&magic) || !in.U32(&size) || !in.U32(&info->version) || !in.U32(&layout) ||
        layout != kProgramLayoutVersion) {
        return false;
    }
    // The high half tells the stage: 0xFFFE0300 gives 0xFFFE, a vertex program.
    const uint32_t kind = info->version >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF) return false;
    info->vertex = kind == 0xFFFE;
    if (!in.Text(&info->profile) || !in.Text(&info->entryPoint) || !in.Text(&info->glsl) ||
        !in.U32(&info->blockBytes) || !in.U32(&count) || count > 4096) {
        return false;
    }
    info->constants.assign(count, {});
    for (ProgramConstant& c : info->constants) {
        uint32_t set;
        if (!in.Text(&c.name) || !in.U32(&set) || set > 3 || !in.U32(&c.registerIndex) ||
            !in.U32(&c.registerCount) || !in.U32(&c.parameterClass) ||
            !in.U32(&c.parameterType) || !in.U32(&c.rows) || !in.U32(&c.columns) ||
            !in.U32(&c.elements) || !in.U32(&c.samplerDimension) || !in.U32(&c.blockOffset) ||
            !in.U32(&c.blockStride) || !in.U32(&c.bytesPerRegister)) {
            return false;
        }
        // set is at most 3 by now, so it names a RegisterSet. Below, the registers must end inside
        // the block: offset 32, 4 registers, stride 16 and 16 bytes each need 32 + 3 * 16 + 16 =
        // 96 bytes. The sum is 64-bit so that it cannot wrap; samplers take no bytes there and
        // skip it.
        c.registerSet = static_cast<RegisterSet>(set);
        // An array has no more elements than a constant has registers.
        if (c.registerCount > 1024 || c.elements > 1024 || c.bytesPerRegister > 16 ||
            (c.registerSet != RegisterSet::Sampler &&
             static_cast<uint64_t>(c.blockOffset) +
                     static_cast<uint64_t>(c.registerCount ? c.registerCount - 1 : 0) * c.blockStride +
                     c.bytesPerRegister > info->blockBytes)) {
            return false;
        }
    }
    if (!in.U32(&count) || count > 64) return false;
    info->inputs.assign(count, {});
    for (ProgramInput& input : info->inputs) {
        if (!in.U32(&input.usage) || !in.U32(&input.usageIndex) || !in.U32(&input.location)) {
            return false;
        }
    }
    return true;
}

}  // namespace gpu::detail
