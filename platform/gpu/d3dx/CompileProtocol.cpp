// The compile helper's frames (CompileProtocol.h).
#include "platform/gpu/d3dx/CompileProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace gpu::detail {

// Turns compile requests and replies into flat byte payloads and moves them over a stream socket
// as frames with an 8-byte header. Writers and readers mirror each other field by field, so a
// change of order on one side needs the same change on the other. Reading stops at the first field
// that does not fit, and outputs filled before that point stay changed.
void PayloadWriter::Number(uint32_t value) {
    // Shifting puts the low byte first whatever the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    payload_.append(bytes, 4);
}

void PayloadWriter::Bytes(const void* data, size_t size) {
    Number(static_cast<uint32_t>(size));
    payload_.append(static_cast<const char*>(data), size);
}

bool PayloadReader::Number(uint32_t* value) {
    // at_ never passes the payload's size, so the subtraction cannot wrap. With 10 bytes and at_
    // at 8, 2 are left and the read fails without moving.
    if (payload_.size() - at_ < 4) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload_.data() + at_);
    *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    at_ += 4;
    return true;
}

bool PayloadReader::Text(std::string* text) {
    uint32_t size = 0;
    if (!Number(&size) || payload_.size() - at_ < size) return false;
    text->assign(payload_, at_, size);
    at_ += size;
    return true;
}

std::string WriteRequest(const CompileRequest& request) {
    PayloadWriter out;
    out.Text(request.source);
    out.Text(request.entryPoint);
    out.Text(request.profile);
    out.Number(request.flags);
    out.Number(static_cast<uint32_t>(request.macros.size()));
    for (const auto& [name, definition] : request.macros) {
        out.Text(name);
        out.Text(definition);
    }
    out.Number(request.hasInclude ? 1 : 0);
    return out.Payload();
}

bool ReadRequest(const std::string& payload, CompileRequest* request) {
    PayloadReader in(payload);
    uint32_t macros = 0, hasInclude = 0;
    if (!in.Text(&request->source) || !in.Text(&request->entryPoint) || !in.Text(&request->profile) ||
        !in.Number(&request->flags) || !in.Number(&macros)) {
        return false;
    }
    request->macros.clear();
    // Nothing is reserved from the count. Each pair takes at least 8 payload bytes (two lengths),
    // so a count that is too large ends at the first missing pair.
    for (uint32_t m = 0; m < macros; ++m) {
        std::string name, definition;
        if (!in.Text(&name) || !in.Text(&definition)) return false;
        request->macros.emplace_back(std::move(name), std::move(definition));
    }
    if (!in.Number(&hasInclude) || hasInclude > 1 || !in.AtEnd()) return false;
    request->hasInclude = hasInclude == 1;
    return true;
}

std::string WriteReply(const CompileReply& reply) {
    PayloadWriter out;
    out.Number(reply.result);
    out.Bytes(reply.code.data(), reply.code.size());
    out.Text(reply.messages);
    return out.Payload();
}

bool ReadReply(const std::string& payload, CompileReply* reply) {
    PayloadReader in(payload);
    std::string code;
    // Bytes and Text share one length-prefixed form, so the code can be read as a string and then
    // copied into the byte vector.
    if (!in.Number(&reply->result) || !in.Text(&code) || !in.Text(&reply->messages) || !in.AtEnd()) return false;
    reply->code.assign(code.begin(), code.end());
    return true;
}

namespace {

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // send may take only part of the data; the next round goes on from the first unsent byte.
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads exactly `size` bytes by the deadline (none when timeoutMs < 0).
FrameRead ReceiveAll(int fd, char* data, size_t size, int timeoutMs,
                     std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The time left is worked out anew each round, so bytes that trickle in do not extend
            // the wait. Less than a millisecond rounds down to 0 and counts as timed out.
            if (left.count() <= 0) return FrameRead::kTimedOut;
            wait = static_cast<int>(left.count());
        }
        pollfd ready = {fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return FrameRead::kClosed;
        if (polled == 0) return FrameRead::kTimedOut;
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        // 0 means the other end closed, which gives kClosed even in the middle of a frame.
        if (got <= 0) return FrameRead::kClosed;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return FrameRead::kFrame;
}

}  // namespace

bool WriteCompileFrame(int fd, CompileFrame kind, const std::string& payload) {
    // Refused before the header goes out, so the stream stays at a frame boundary.
    if (payload.size() > kMaxCompileFrameBytes) return false;
    PayloadWriter header;
    header.Number(static_cast<uint32_t>(kind));
    header.Number(static_cast<uint32_t>(payload.size()));
    return SendAll(fd, header.Payload().data(), 8) && SendAll(fd, payload.data(), payload.size());
}

FrameRead ReadCompileFrame(int fd, int timeoutMs, CompileFrame* kind, std::string* payload) {
    // One deadline covers header and payload: with 5000 ms and a header that took 3000, the
    // payload has 2000 left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::string header(8, '\0');
    FrameRead read = ReceiveAll(fd, header.data(), 8, timeoutMs, deadline);
    if (read != FrameRead::kFrame) return read;
    PayloadReader in(header);
    uint32_t kindNumber = 0, size = 0;
    in.Number(&kindNumber);
    in.Number(&size);
    // Checked before the payload is allocated. The payload bytes stay unread, so after kMalformed
    // the stream is no longer at a frame boundary.
    if (kindNumber < 1 || kindNumber > 4 || size > kMaxCompileFrameBytes) return FrameRead::kMalformed;
    *kind = static_cast<CompileFrame>(kindNumber);
    payload->assign(size, '\0');
    return ReceiveAll(fd, payload->data(), size, timeoutMs, deadline);
}

}  // namespace gpu::detail
