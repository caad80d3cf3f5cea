// Server answers are outside bytes: the response reader, the chunked decoder and the FTP
// reply readers must take any bytes, delivered in any split, without reading or writing
// past a buffer, and must stop at the end of the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/ftp/ftp_connection.h"
#include "net/http/http_connection.h"
#include "vex/base/file.h"

namespace {

// A transport over the fuzzer's bytes; the first byte sets how many bytes each read gives.
class MemoryTransport : public NetTransport {
public:
    MemoryTransport(const uint8_t* data, size_t size, size_t step) : data_(data), size_(size), step_(step) {}
    int Read(void* buffer, int length) override {
        const int n = Peek(buffer, length);
        if (n > 0) at_ += static_cast<size_t>(n);
        return n;
    }
    int Peek(void* buffer, int length) override {
        size_t n = size_ - at_;
        if (n > static_cast<size_t>(length)) n = static_cast<size_t>(length);
        if (n > step_) n = step_;
        std::memcpy(buffer, data_ + at_, n);
        return static_cast<int>(n);
    }
    int Write(const void*, int length) override { return length; }
    void Close() override {}
    NetTransport* OpenDataConnection(uint16_t) override { return nullptr; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t step_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 64;
    ++data;
    --size;
    {
        HTTPConnection c;
        c.SetTransport(new MemoryTransport(data, size, step));
        if (HttpReadResponse(c) || c.responseState == kHttpFailure) {
            Vex::File sink;
            if (sink.Open("/dev/null", Vex::File::ModeWrite) == 0) {
                const int n = DecodeChunked(c, sink);
                if (n < 0) __builtin_trap();
            }
        }
    }
    {
        FTPConnection f;
        f.SetTransport(new MemoryTransport(data, size, step));
        int32_t number = 0;
        uint16_t port = 0;
        while (FtpReadReply(227, f) || f.replyLine[0] != '\0') {
            if (std::memchr(f.replyLine, '\0', sizeof f.replyLine) == nullptr) __builtin_trap();
            FtpParseNumber(f, number);
            FtpParsePasvPort(f, port);
            f.replyLine[0] = '\0';
        }
    }
    return 0;
}
