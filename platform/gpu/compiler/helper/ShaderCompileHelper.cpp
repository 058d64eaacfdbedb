// fv_shaderc: the device layer's compile helper. The layer starts it as a
// child process (d3dx/ShaderCompiler.cpp) with one end of a socket pair as
// the descriptor named on the command line, sends it compile requests and
// reads back the code or the messages (d3dx/CompileProtocol.h); the texts
// that #include names are asked of the layer as the compile meets them.
// When glslang crashes on a damaged text only this process goes, and the
// layer reports a failed compile and starts another helper for the next.
//   fv_shaderc --serve <descriptor>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gpu/compiler/HlslCompiler.h"
#include "platform/gpu/d3dx/CompileProtocol.h"

namespace {

using namespace gpu;
using detail::CompileFrame;
using detail::FrameRead;

// Include texts come from the layer's handler, one exchange each.
class SocketIncludes final : public compiler::IncludeSource {
public:
    explicit SocketIncludes(int fd) : fd_(fd) {}
    bool Open(uint32_t type, const std::string& name, std::string* text) override {
        detail::PayloadWriter out;
        out.Number(type);
        out.Text(name);
        if (!detail::WriteCompileFrame(fd_, CompileFrame::kInclude, out.Payload())) std::_Exit(0);
        CompileFrame kind{};
        std::string payload;
        if (detail::ReadCompileFrame(fd_, -1, &kind, &payload) != FrameRead::kFrame ||
            kind != CompileFrame::kIncludeText) {
            std::_Exit(0);  // the layer went away, or spoke out of turn
        }
        detail::PayloadReader in(payload);
        uint32_t found = 0;
        return in.Number(&found) && in.Text(text) && in.AtEnd() && found == 1;
    }

private:
    int fd_;
};

int Serve(int fd) {
    for (;;) {
        CompileFrame kind{};
        std::string payload;
        const FrameRead read = detail::ReadCompileFrame(fd, -1, &kind, &payload);
        if (read == FrameRead::kClosed) return 0;  // the layer is done
        detail::CompileRequest request;
        detail::CompileReply reply;
        if (read != FrameRead::kFrame || kind != CompileFrame::kRequest || !detail::ReadRequest(payload, &request)) {
            reply.result = 0x80004005u;  // E_FAIL
            reply.messages = "the compile helper got a malformed request";
        } else {
            SocketIncludes includes(fd);
            reply = compiler::CompileHlsl(request, request.hasInclude ? &includes : nullptr);
        }
        if (!detail::WriteCompileFrame(fd, CompileFrame::kResult, detail::WriteReply(reply))) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--serve") != 0) {
        std::fprintf(stderr,
                     "usage: fv_shaderc --serve <descriptor>\n"
                     "  the device layer's HLSL compile helper; the layer starts it\n");
        return 2;
    }
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || fd < 0 || fd > 1024) {
        std::fprintf(stderr, "fv_shaderc: %s is not a descriptor\n", argv[2]);
        return 2;
    }
    // A crash on a damaged text is expected here and says all it has to
    // through the socket closing: no core file.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    return Serve(static_cast<int>(fd));
}
