// D3DXCompileShader through the compile helper, the assembler's refusal and
// the device's profile names.
//
// The helper (fv_shaderc, compiler/helper/) is a child process the first
// compile starts, over a socket pair whose other end it holds; one compile
// at a time goes to it. When it dies on a compile (glslang crashes on some
// damaged texts) the compile fails with the reason and the next compile
// starts a new helper; the program's caches keep what compiled, so the
// helper runs only for programs not made before.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/d3dx/CompileProtocol.h"
#include "platform/gpu/d3dx/D3DXInternal.h"

extern char** environ;

namespace gpu {
namespace {

using detail::CompileFrame;
using detail::FrameRead;

constexpr const char* kHelperName = "fv_shaderc";
constexpr const char* kHelperVariable = "FV_SHADER_COMPILE_HELPER";
// A compile that takes longer is taken for a helper that hangs: it is
// stopped and the compile fails. The largest generated programs take
// well under a second in a sanitized build.
constexpr int kCompileTimeoutMs = 120000;

std::mutex g_settingMutex;
std::string g_setPath;

bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (size <= 0) return {};
    std::string text(path.data(), static_cast<size_t>(size));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

std::string StatusText(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "it stopped on signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    return "it stopped";
}

// The one helper process and its socket.
class Helper {
public:
    ~Helper() {
        if (pid_ > 0 && owner_ != ::getpid()) Forget();
        Stop();
    }

    // One compile; false with the reason when the helper failed it (the
    // compiler's own refusals come back as a reply).
    bool Compile(const detail::CompileRequest& request, ID3DXInclude* include, detail::CompileReply* reply,
                 std::string* error) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A forked child does not share its parent's helper (their
        // exchanges would cross): it forgets it and starts its own.
        if (pid_ > 0 && owner_ != ::getpid()) Forget();
        DrainReport();
        const std::string payload = detail::WriteRequest(request);
        if (payload.size() > detail::kMaxCompileFrameBytes) {
            *error = "the shader text is larger than the compile helper takes";
            return false;
        }
        // A helper that went away while idle is replaced once; one that
        // dies on this request failed it.
        bool sent = fd_ >= 0 && detail::WriteCompileFrame(fd_, CompileFrame::kRequest, payload);
        if (!sent) {
            Stop();
            if (!Start(error)) return false;
            sent = detail::WriteCompileFrame(fd_, CompileFrame::kRequest, payload);
            if (!sent) {
                *error = "the shader compile helper did not take the request: " + Stop();
                return false;
            }
        }
        for (;;) {
            CompileFrame kind{};
            std::string frame;
            const FrameRead read = detail::ReadCompileFrame(fd_, kCompileTimeoutMs, &kind, &frame);
            if (read == FrameRead::kTimedOut) {
                ::kill(pid_, SIGKILL);
                *error = "the shader compiler took longer than " + std::to_string(kCompileTimeoutMs / 1000) +
                         " s on this program and was stopped; nothing was compiled";
                Stop();
                return false;
            }
            if (read == FrameRead::kClosed) {
                *error = "the shader compiler failed on this program (" + Stop() + "); nothing was compiled";
                return false;
            }
            if (read != FrameRead::kFrame) break;
            if (kind == CompileFrame::kResult) {
                if (!detail::ReadReply(frame, reply)) break;
                return true;
            }
            if (kind != CompileFrame::kInclude || !AnswerInclude(frame, include)) break;
        }
        // A helper that speaks out of turn may not stop by itself.
        ::kill(pid_, SIGKILL);
        *error = "the shader compile helper answered out of turn (" + Stop() + "); nothing was compiled";
        return false;
    }

    void Restart() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid_ > 0 && owner_ != ::getpid()) Forget();
        Stop();
    }

private:
    bool AnswerInclude(const std::string& frame, ID3DXInclude* include) {
        detail::PayloadReader in(frame);
        uint32_t type = 0;
        std::string name;
        if (!in.Number(&type) || !in.Text(&name) || !in.AtEnd() || type > D3DXINC_SYSTEM) return false;
        const void* data = nullptr;
        UINT bytes = 0;
        const bool found = include &&
                           SUCCEEDED(include->Open(static_cast<D3DXINCLUDE_TYPE>(type), name.c_str(), nullptr,
                                                   &data, &bytes)) &&
                           data;
        detail::PayloadWriter out;
        out.Number(found ? 1 : 0);
        if (found && bytes > detail::kMaxCompileFrameBytes / 2) {
            out = detail::PayloadWriter();
            out.Number(0);
            out.Text("");
        } else {
            out.Bytes(found ? data : "", found ? bytes : 0);
        }
        if (found) include->Close(data);
        return detail::WriteCompileFrame(fd_, CompileFrame::kIncludeText, out.Payload());
    }

    bool Start(std::string* error) {
        std::string searched;
        const std::string path = FindShaderCompileHelper(&searched);
        if (path.empty()) {
            *error = std::string("the shader compile helper ") + kHelperName + " was not found; looked at:\n" +
                     searched + "set " + kHelperVariable + " to its path";
            return false;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            *error = std::string("the shader compile helper's socket could not be made: ") + std::strerror(errno);
            return false;
        }
        // The helper's end becomes its descriptor 3 (dup2 clears close-on-exec).
        constexpr int kChildFd = 3;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], kChildFd);
        // Its error output comes back here, so that what it said before it
        // died goes with the failed compile.
        int report[2] = {-1, -1};
        if (::pipe2(report, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
            ::fcntl(report[0], F_SETFL, O_NONBLOCK);
        }
        std::string descriptor = std::to_string(kChildFd);
        std::string serve = "--serve";
        std::string program = path;
        char* argv[] = {program.data(), serve.data(), descriptor.data(), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (report[1] >= 0) ::close(report[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            if (report[0] >= 0) ::close(report[0]);
            *error = "the shader compile helper " + path + " could not be started: " + std::strerror(spawned);
            return false;
        }
        pid_ = pid;
        owner_ = ::getpid();
        fd_ = ends[0];
        report_ = report[0];
        return true;
    }

    // What the helper wrote to its error output so far, the last 64 KiB.
    void DrainReport() {
        if (report_ < 0) return;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(report_, chunk, sizeof chunk)) > 0) {
            reported_.append(chunk, static_cast<size_t>(got));
            if (reported_.size() > 65536) reported_.erase(0, reported_.size() - 65536);
        }
    }

    // The line of the report that says most: a sanitizer's summary, else
    // the last line written.
    std::string ReportLine() const {
        const size_t summary = reported_.rfind("SUMMARY: ");
        std::string line;
        if (summary != std::string::npos) {
            line = reported_.substr(summary, reported_.find('\n', summary) - summary);
        } else {
            size_t end = reported_.find_last_not_of("\n");
            if (end == std::string::npos) return {};
            const size_t start = reported_.rfind('\n', end);
            line = reported_.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
        }
        if (line.size() > 400) line = line.substr(0, 400) + "...";
        return line;
    }

    // Lets go of a helper this process did not start, leaving it alone.
    void Forget() {
        if (fd_ >= 0) ::close(fd_);
        if (report_ >= 0) ::close(report_);
        fd_ = report_ = -1;
        pid_ = -1;
        reported_.clear();
    }

    // Closes the socket (the helper ends at that) and reaps the helper;
    // how it ended.
    std::string Stop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        std::string how = "it was not running";
        if (pid_ > 0) {
            // What it writes on its way out is read to the end first: a
            // full pipe would hold it, and the wait with it.
            while (report_ >= 0) {
                pollfd ready = {report_, POLLIN, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
                char chunk[4096];
                const ssize_t got = ::read(report_, chunk, sizeof chunk);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
                if (got > 0) reported_.append(chunk, static_cast<size_t>(got));
                if (reported_.size() > 65536) reported_.erase(0, reported_.size() - 65536);
            }
            int status = 0;
            pid_t reaped;
            do {
                reaped = ::waitpid(pid_, &status, 0);
            } while (reaped < 0 && errno == EINTR);
            how = reaped == pid_ ? StatusText(status) : "it could not be waited for";
            DrainReport();
            const std::string line = ReportLine();
            if (!line.empty() && !(reaped == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                how += ": " + line;
            }
        }
        if (report_ >= 0) ::close(report_);
        report_ = -1;
        reported_.clear();
        pid_ = -1;
        return how;
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;  // the process that started it
    int fd_ = -1;
    int report_ = -1;       // the read end of the helper's error output
    std::string reported_;  // what came through it
};

Helper& TheHelper() {
    static Helper helper;
    return helper;
}

HRESULT Fail(const std::string& message, ID3DXBuffer** errors) {
    if (errors) *errors = detail::MakeTextBuffer(message);
    return E_FAIL;
}

}  // namespace

void SetShaderCompileHelper(const char* path) {
    {
        std::lock_guard<std::mutex> lock(g_settingMutex);
        g_setPath = path ? path : "";
    }
    // The next compile starts the helper now named.
    TheHelper().Restart();
}

std::string FindShaderCompileHelper(std::string* searched) {
    std::vector<std::string> candidates;
    {
        std::lock_guard<std::mutex> lock(g_settingMutex);
        if (!g_setPath.empty()) candidates.push_back(g_setPath);
    }
    // A path given is the helper: a wrong one is reported, not passed over.
    const char* variable = std::getenv(kHelperVariable);
    if (candidates.empty() && variable && *variable) candidates.push_back(variable);
    if (candidates.empty()) {
        const std::string folder = ProgramFolder();
        if (!folder.empty()) candidates.push_back(folder + "/" + kHelperName);
#ifdef FV_SHADER_COMPILE_HELPER_BUILD_PATH
        candidates.push_back(FV_SHADER_COMPILE_HELPER_BUILD_PATH);
#endif
    }
    for (const std::string& candidate : candidates) {
        if (IsExecutable(candidate)) return candidate;
        if (searched) *searched += "  " + candidate + "\n";
    }
    return {};
}

HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines,
                          ID3DXInclude* include, const char* function, const char* profileName,
                          DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** table) {
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (table) *table = nullptr;
    if (!source || !function) return Fail("no source, or an entry point that is not a name", errors);
    detail::CompileRequest request;
    request.source.assign(source, length ? length : std::strlen(source));
    request.entryPoint = function;
    request.profile = profileName ? profileName : "";
    request.flags = flags;
    for (const D3DXMACRO* macro = defines; macro && macro->Name; ++macro) {
        request.macros.emplace_back(macro->Name, macro->Definition ? macro->Definition : "");
    }
    request.hasInclude = include != nullptr;
    detail::CompileReply reply;
    std::string error;
    if (!TheHelper().Compile(request, include, &reply, &error)) return Fail(error, errors);
    if (FAILED(static_cast<HRESULT>(reply.result))) {
        return Fail(reply.messages, errors);
    }
    detail::ProgramInfo info;
    if (!detail::ReadProgramCode(reply.code.data(), reply.code.size(), &info)) {
        return Fail("the shader compile helper sent code that does not read back", errors);
    }
    if (shader) *shader = detail::MakeBuffer(reply.code.data(), reply.code.size());
    if (table) *table = detail::MakeConstantTable(reply.code, info);
    return D3D_OK;
}

namespace detail {

HRESULT PreprocessEffect(const char* source, size_t length, const D3DXMACRO* defines, ID3DXInclude* include,
                         std::string* text, std::string* errors) {
    CompileRequest request;
    request.source.assign(source, length);
    request.entryPoint = "effect";
    request.profile = "fx_2_0";
    for (const D3DXMACRO* macro = defines; macro && macro->Name; ++macro)
        request.macros.emplace_back(macro->Name, macro->Definition ? macro->Definition : "");
    request.hasInclude = include != nullptr;
    CompileReply reply;
    if (!TheHelper().Compile(request, include, &reply, errors)) return E_FAIL;
    if (FAILED(static_cast<HRESULT>(reply.result))) {
        *errors = reply.messages;
        return E_FAIL;
    }
    text->assign(reply.code.begin(), reply.code.end());
    return D3D_OK;
}

}  // namespace detail

HRESULT D3DXAssembleShader(const char*, UINT, const D3DXMACRO*, ID3DXInclude*, DWORD,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) {
    if (shader) *shader = nullptr;
    if (errors) {
        *errors = detail::MakeTextBuffer(
            "assembly programs are not supported by this device layer: write the program in HLSL");
    }
    return D3DERR_UNSUPPORTEDBYLAYER;
}

const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device) {
    D3DCAPS9 caps;
    if (!device || FAILED(device->GetDeviceCaps(&caps))) return nullptr;
    const DWORD major = D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion);
    if (major >= 3) return "vs_3_0";
    if (major == 2) return D3DSHADER_VERSION_MINOR(caps.VertexShaderVersion) ? "vs_2_a" : "vs_2_0";
    if (major == 1) return "vs_1_1";
    return nullptr;
}

const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device) {
    D3DCAPS9 caps;
    if (!device || FAILED(device->GetDeviceCaps(&caps))) return nullptr;
    const DWORD major = D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion);
    const DWORD minor = D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion);
    if (major >= 3) return "ps_3_0";
    if (major == 2) return minor ? "ps_2_a" : "ps_2_0";
    if (major == 1) return minor >= 4 ? "ps_1_4" : minor == 3 ? "ps_1_3" : minor == 2 ? "ps_1_2" : "ps_1_1";
    return nullptr;
}

}  // namespace gpu
