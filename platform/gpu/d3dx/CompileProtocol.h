// What the layer and its compile helper (fv_shaderc, a child process of
// ours) say to each other over their socket. HLSL text comes from content
// files, and the system's shader compiler (glslang) is not safe on damaged
// text, so it never runs in the program's own process: the helper compiles
// and a crash of it is a failed compile.
//
// Frames: uint32 kind, uint32 payload bytes, the payload. Payloads are
// uint32 numbers and length-prefixed byte strings, little-endian.
//   layer -> helper  kRequest: source, entry point, profile, flags, the
//                    macro count and each name and definition, whether an
//                    include handler is there (0/1)
//   helper -> layer  kInclude: type (D3DXINCLUDE_TYPE), name
//   layer -> helper  kIncludeText: found (0/1), the text
//   helper -> layer  kResult: HRESULT, the code, the messages
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gpu::detail {

enum class CompileFrame : uint32_t { kRequest = 1, kInclude = 2, kIncludeText = 3, kResult = 4 };

// No frame is larger: a shader text, an include or compiled code above it
// is refused before it is sent.
inline constexpr uint32_t kMaxCompileFrameBytes = 64u << 20;

struct CompileRequest {
    std::string source;
    std::string entryPoint;
    std::string profile;
    uint32_t flags = 0;
    std::vector<std::pair<std::string, std::string>> macros;
    bool hasInclude = false;
};

struct CompileReply {
    uint32_t result = 0;  // HRESULT
    std::vector<uint8_t> code;
    std::string messages;
};

// Payload building and reading; a reader refuses what runs past its end.
class PayloadWriter {
public:
    void Number(uint32_t value);
    void Bytes(const void* data, size_t size);
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    const std::string& Payload() const { return payload_; }

private:
    std::string payload_;
};

class PayloadReader {
public:
    explicit PayloadReader(const std::string& payload) : payload_(payload) {}
    bool Number(uint32_t* value);
    bool Text(std::string* text);
    bool AtEnd() const { return at_ == payload_.size(); }

private:
    const std::string& payload_;
    size_t at_ = 0;
};

std::string WriteRequest(const CompileRequest& request);
bool ReadRequest(const std::string& payload, CompileRequest* request);
std::string WriteReply(const CompileReply& reply);
bool ReadReply(const std::string& payload, CompileReply* reply);

enum class FrameRead { kFrame, kClosed, kTimedOut, kMalformed };
// Whole frames over a stream socket. Writing never raises SIGPIPE; false
// when the other side is gone. A timeout of -1 waits as long as it takes.
bool WriteCompileFrame(int fd, CompileFrame kind, const std::string& payload);
FrameRead ReadCompileFrame(int fd, int timeoutMs, CompileFrame* kind, std::string* payload);

}  // namespace gpu::detail
