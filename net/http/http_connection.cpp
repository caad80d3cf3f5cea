/*
 * Writes HTTP requests to a connection's transport and parses what comes back. A GET goes through
 * HttpSendGet, then HttpReadResponse, then HttpReceiveBody, in that order: the first clears the
 * byte count, the second sets the response state, length and encoding, and the third picks its way
 * of reading from them. Those fields, the cookie jar and the close flag live in the connection and
 * carry state from one step to the next. HttpPostMultipart sends a form upload in place of the
 * GET, and HttpProbeConnection tests an idle connection before reuse.
 */
#include "net/http/http_connection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text/text_helpers.h"
#include "net/http/http_agent.h"
#include "vex/base/ascii.h"

namespace {

// Bodies are read in large blocks (never past the announced length), so that a download
// costs few system calls.
constexpr int32_t kBodyBlock = 65536;
constexpr int32_t kChunkBlock = 1024;

// "Host: " with the port only when it is given and not the scheme's default.
Vex::String HostHeader(const UrlParts& url) {
    // Any scheme other than https counts as port 80, so http with port 8080 gives "Host:
    // name:8080" and http with port 80 gives "Host: name".
    const bool https = Vex::AsciiEqualsNoCase(url.scheme, "https");
    const int32_t standard = https ? 443 : 80;
    if (url.port != 0 && url.port != standard)
        return Vex::String::Format("Host: %s:%d\r\n", url.host, static_cast<int>(url.port));
    return Vex::String::Format("Host: %s\r\n", url.host);
}

// Writes one line such as "Cookie: ID=abc;lang=en", or nothing for an empty jar. The send stands
// left of "&& ok" so that later parts still go out after a failure, while the failure is
// remembered.
bool SendCookies(HTTPConnection& c) {
    if (c.count <= 0) return true;
    bool ok = c.SendFormatted("Cookie: ");
    for (int32_t i = 0; i < c.count && i < HTTPCookieJar::kMaxCookies; ++i) {
        if (i > 0) ok = c.SendFormatted(";") && ok;
        ok = c.SendFormatted("%s=%s", c.names[i], c.values[i]) && ok;
    }
    return c.SendFormatted("\r\n") && ok;
}

// A short write, as on a full disk, counts as a failure.
bool WriteAll(Vex::File& file, const char* data, int32_t n) { return file.Write(data, n) == n; }

// Decimal digits up to the first non-digit; false when the value passes INT32_MAX.
bool ParseLength(const char* text, int32_t& out) {
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Tested after each digit, so the value is at most INT32_MAX before the next
        // multiplication and 64 bits cannot overflow however long the text is. Text without a
        // digit gives 0 and true.
        if (value > INT32_MAX) return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

} // namespace

HTTPConnection::HTTPConnection() { Clear(); }

// A transport error outranks the response state. The state starts as success, which lets the first
// request out; after a 4xx or 5xx the status stays 4, and HttpSendGet and HttpPostMultipart send
// nothing while it does.
int HTTPConnection::GetStatus() {
    if (transport_ == nullptr) return kNetErrorNoTransport;
    if (const int error = transport_->GetError(); error != 0) return error;
    switch (responseState) {
    case kHttpSuccess:
    case kHttpRedirect: return 0;
    case kHttpFailure: return 4;
    case kHttpNoResponse: return 7;
    default: return 8;
    }
}

void SendUserAgent(HTTPConnection& c) {
    const HttpAgentIdentity agent = GetHttpAgentIdentity();
    c.SendFormatted("User-Agent: %s/%d (KVL) %s/%d\r\n", agent.toolName.c_str(),
                    static_cast<int>(agent.buildNumber), agent.toolName.c_str(),
                    static_cast<int>(agent.buildNumber));
}

void HttpSendGet(HTTPConnection& c, const char* format, ...) {
    if (c.GetStatus() != 0) return;
    char target[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(target, sizeof target, format, args);
    va_end(args);
    c.SendFormatted("GET %s HTTP/1.1\r\n", target);
    SendUserAgent(c);
    c.SendFormatted("%s", HostHeader(c.url).c_str());
    c.SendFormatted("Proxy-Connection: Keep-Alive\r\n");
    c.SendFormatted("Connection: Keep-Alive\r\n");
    SendCookies(c);
    c.SendFormatted("\r\n");
    // HttpReceiveBody adds to this count and HttpReadResponse leaves it alone, so a leftover value
    // would cut the next body short.
    c.received = 0;
    c.contentLength = 0;
}

// Goes through the lines until ReadLine reports the end of the header. Location, encoding and
// length are reset first so that nothing leaks in from the previous response; the cookies and the
// close flag are kept.
bool HttpReadResponse(HTTPConnection& c) {
    c.location.clear();
    c.transferEncoding.clear();
    c.contentLength = 0;
    c.contentLengthTooLarge = false;
    c.expected = 0;
    // Assumed until a 2xx or 3xx line turns up, so a lone "100 Continue" ends as a failure.
    c.responseState = kHttpFailure;
    char line[512];
    if (!c.ReadLine(line)) {
        c.responseState = kHttpNoResponse;
        return false;
    }
    do {
        if (WildcardMatch("HTTP/?.? 2?? ", line, true)) {
            c.responseState = kHttpSuccess;
        } else if (WildcardMatch("HTTP/?.? 3?? ", line, true)) {
            c.responseState = kHttpRedirect;
        } else if (WildcardMatch("HTTP/?.? 4?? ", line, true) ||
                   WildcardMatch("HTTP/?.? 5?? ", line, true)) {
            c.responseState = kHttpFailure;
        } else if (WildcardMatch("Set-Cookie: ", line, true)) {
            char name[32];
            char value[256];
            // "Set-Cookie: ID=abc; path=/" gives the name ID and the value abc; what follows the
            // semicolon is dropped.
            const char* rest = CopyToken('=', line + 12, name, sizeof name);
            CopyToken(';', rest, value, sizeof value);
            c.Store(name, value);
        } else if (WildcardMatch("Location: ", line, true)) {
            c.location = line + 10;
        } else if (WildcardMatch("Transfer-Encoding: ", line, true)) {
            c.transferEncoding = line + 19;
        } else if (WildcardMatch("Content-Length: ", line, true)) {
            int32_t length = 0;
            // An oversized length is stored as 0 together with the flag, because 0 alone would
            // make HttpReceiveBody read up to the close.
            c.contentLengthTooLarge = !ParseLength(line + 16, length);
            c.contentLength = c.contentLengthTooLarge ? 0 : length;
            c.expected = c.contentLength;
        } else if (WildcardMatch("Proxy-Connection: close", line, true) ||
                   WildcardMatch("Connection: close", line, true)) {
            c.close = true;
        }
    } while (c.ReadLine(line));
    // The header ended with CR: take the LF of its CR LF so the body starts clean.
    NetTransport* t = c.GetTransport();
    if (c.PendingLineEnd() == '\r' && t != nullptr) {
        char next;
        // Peeked first: a byte other than LF already belongs to the body and must stay unread.
        if (t->Peek(&next, 1) == 1 && next == '\n') t->Read(&next, 1);
        c.ClearPendingLineEnd();
    }
    // True for redirects too, so callers look at responseState before they read a body.
    return c.responseState != kHttpFailure;
}

// Chunked encoding takes precedence over a length; without either, the body runs up to the close.
// The file is created before the first read, so after a failure it can hold a partial body. A body
// of no bytes gives false.
bool HttpReceiveBody(HTTPConnection& c, const char* localPath) {
    if (c.GetStatus() != 0) return false;
    Vex::File file;
    if (file.Open(localPath, Vex::File::ModeWrite | Vex::File::ModeCreate) != 0) return false;
    NetTransport& t = *c.GetTransport();
    char buffer[kBodyBlock];
    if (Vex::AsciiEqualsNoCase(c.transferEncoding, "chunked")) {
        c.received = DecodeChunked(c, file);
    } else if (c.contentLengthTooLarge) {
        c.received = 0;
        return false;
    } else if (c.contentLength > 0) {
        while (c.received < c.contentLength) {
            const int32_t left = c.contentLength - c.received;
            // Bytes beyond the length would belong to the next response. For a length of 70000 the
            // requests are at most 65536 and then what is left.
            const int n = t.Read(buffer, left < kBodyBlock ? left : kBodyBlock);
            if (n <= 0 || !WriteAll(file, buffer, n)) return false;
            c.received += n;
        }
    } else {
        int n;
        while ((n = t.Read(buffer, kBodyBlock)) > 0) {
            // Compared by subtraction, since adding first could overflow the 32-bit count.
            if (!WriteAll(file, buffer, n) || c.received > INT32_MAX - n) return false;
            c.received += n;
        }
        // The server ended this body by closing, so the connection cannot carry another request.
        c.close = true;
    }
    return c.received > 0;
}

// A state machine over blocks that may end anywhere, even inside a size or a line end, so what it
// knows is kept in the variables outside the read loop. Some cases change the state without
// advancing i, leaving the byte to the next state.
int DecodeChunked(HTTPConnection& c, Vex::File& file) {
    enum State { Size, Extension, SizeEnd, SizeEnd2, Data, DataEnd, DataEnd2, Trailer, TrailerEnd, TrailerEnd2 };
    NetTransport* t = c.GetTransport();
    if (t == nullptr) return 0;
    State state = Size;
    int64_t size = 0;       // of the current chunk
    int64_t left = 0;       // bytes of the chunk still to come
    int64_t written = 0;
    int64_t trailerLength = 0;
    char lineEnd = 0;       // the line-end byte just consumed
    char block[kChunkBlock];
    while (true) {
        const int n = t->Read(block, kChunkBlock);
        // The connection ended before the last chunk; bytes already written stay in the file, but
        // the result is 0.
        if (n <= 0) return 0;
        int i = 0;
        while (i < n) {
            const char b = block[i];
            switch (state) {
            case Size:
                if (Vex::AsciiIsDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) {
                    const int digit = Vex::AsciiIsDigit(b) ? b - '0' : (Vex::AsciiToLower(b) - 'a' + 10);
                    // "3e8" runs through 3 and 62 to 1000; "80000000" is refused at its eighth
                    // digit.
                    size = size * 16 + digit;
                    if (size > INT32_MAX) return 0;
                    ++i;
                } else if (b == ' ') {
                    ++i;
                } else if (b == ';') {
                    state = Extension;
                    ++i;
                } else if (b == '\r' || b == '\n') {
                    state = SizeEnd;
                } else {
                    return 0;
                }
                break;
            case Extension:
                if (b == '\r' || b == '\n') state = SizeEnd;
                else ++i;
                break;
            case SizeEnd:
            case DataEnd:
            case TrailerEnd:
                if (b != '\r' && b != '\n') return 0;
                // Remembered so that the next state can tell the LF of a CR LF from a second bare
                // LF.
                lineEnd = b;
                ++i;
                // An empty line ending in LF closes the body: waiting for a byte after it
                // could block on a kept-alive connection.
                if (state == TrailerEnd && trailerLength == 0 && b == '\n') return static_cast<int>(written);
                state = state == SizeEnd ? SizeEnd2 : (state == DataEnd ? DataEnd2 : TrailerEnd2);
                break;
            case SizeEnd2:
            case DataEnd2:
            case TrailerEnd2:
                // After a bare LF another LF is a line of its own and stays unread: in "0\n\n" it
                // is the empty line that ends the body.
                if (b == '\r' || (b == '\n' && lineEnd != '\n')) ++i;
                if (state == SizeEnd2) {
                    left = size;
                    trailerLength = 0;
                    // A chunk of size 0 is the last one; only trailer lines and the closing empty
                    // line follow.
                    state = size > 0 ? Data : Trailer;
                } else if (state == DataEnd2) {
                    // Size accumulates digits, so the next chunk has to start from 0.
                    size = 0;
                    state = Size;
                } else {
                    // An empty line ends the body; a line with content was a trailer header and is
                    // skipped.
                    if (trailerLength == 0) return static_cast<int>(written);
                    trailerLength = 0;
                    state = Trailer;
                }
                break;
            case Data: {
                const int64_t available = n - i;
                // Takes what the block holds of this chunk, and no more than the chunk has left.
                const int32_t take = static_cast<int32_t>(available < left ? available : left);
                if (!WriteAll(file, block + i, take)) return 0;
                written += take;
                if (written > INT32_MAX) return 0;
                left -= take;
                i += take;
                if (left == 0) state = DataEnd;
                break;
            }
            case Trailer:
                if (b == '\r' || b == '\n') state = TrailerEnd;
                else { ++trailerLength; ++i; }
                break;
            }
        }
    }
}

// Builds the whole body in memory first, because its length is sent in the header before it.
void HttpPostMultipart(const char* target, HTTPConnection& c, const ACSChunkRef& form) {
    if (c.GetStatus() != 0) return;
    c.SendFormatted("POST %s HTTP/1.1\r\n", target ? target : "");
    SendUserAgent(c);
    c.SendFormatted("%s", HostHeader(c.url).c_str());
    c.SendFormatted("Connection: Close\r\n");
    c.SendFormatted("Content-type: multipart/form-data, boundary=1E3N2D4\r\n");
    SendCookies(c);

    std::string body;
    const uint32_t children = form.GetChildCount();
    for (uint32_t i = 0; i < children; ++i) {
        const Vex::PString name = form.GetChildName(i);
        body += "--1E3N2D4\r\n";
        const ACSChunkRef part = form.GetContainerAt(i);
        if (form.GetChildKind(name) == kChunkContainer) {
            // A container without "filedata" still becomes a file part, with length 0.
            const ACSRawDataRef data = part.GetChildData(Vex::PString("filedata"));
            const int32_t size = data ? data->GetSize() : 0;
            body += Vex::String::Format("content-disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n",
                                        name.c_str(), part.GetString(Vex::PString("filename")).c_str());
            body += "Content-type: application/binary\r\n";
            body += "Content-Transfer-Encoding: binary\r\n";
            body += Vex::String::Format("Content-Length: %d\r\n", static_cast<int>(size));
            body += "\r\n";
            // Appended by length, so zero bytes in the data survive.
            if (size > 0) body.append(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(size));
            body += "\r\n";
        } else {
            body += Vex::String::Format("content-disposition: form-data; name=\"%s\"\r\n", name.c_str());
            body += "\r\n";
            body += form.GetString(name);
            body += "\r\n";
        }
    }
    body += "--1E3N2D4--\r\n";
    c.SendFormatted("Content-length: %zu\r\n", body.size());
    c.SendFormatted("\r\n");
    NetTransport* t = c.GetTransport();
    for (size_t sent = 0; t != nullptr && sent < body.size();) {
        const size_t left = body.size() - sent;
        // Write takes an int and may accept less than offered, so the loop continues from what was
        // taken and stops on an error.
        const int n = t->Write(body.data() + sent, left > INT32_MAX ? INT32_MAX : static_cast<int>(left));
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    c.received = 0;
    c.contentLength = 0;
}

// Only the second write is judged: the first one to a peer that has gone can still succeed locally
// and merely provoke the reset that makes the second fail.
void HttpProbeConnection(HTTPConnection& c) {
    if (c.close) return;
    c.SendFormatted("\r\n");
    if (!c.SendFormatted("\r\n")) c.close = true;
}
