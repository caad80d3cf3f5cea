#pragma once
// An HTTP/1.1 client connection: GET requests with the cookies of its jar, the status line
// and headers of the response, and bodies (length-delimited, chunked or up to the close)
// written straight into a file. One request is in flight at a time.
#include <cstdint>

#include "net/http/http_cookie_jar.h"
#include "core/soup/acs_chunk_ref.h"
#include "net/http/net_connection.h"
#include "vex/base/file.h"
#include "vex/base/string.h"

// Response states.
enum HttpResponseState : int32_t {
    kHttpSuccess = 0,     // 2xx
    kHttpRedirect = 1,    // 3xx
    kHttpFailure = 2,     // 4xx, 5xx, or no recognised status line yet
    kHttpNoResponse = 3,  // not a single line came
};

class HTTPConnection : public NetConnection, public HTTPCookieJar {
public:
    HTTPConnection();

    // 6 without a transport; the transport's error code when set; else 0 for success and
    // redirects, 4 for a failure, 7 when no response came.
    int GetStatus() override;

    int32_t responseState = kHttpSuccess;
    Vex::String location;          // the last "Location: " header
    bool close = false;            // the server ends the connection: no reuse
    Vex::String transferEncoding;  // the last "Transfer-Encoding: " header
    int32_t contentLength = 0;     // the last "Content-Length: " header, 0 when absent
    // Set when the last Content-Length did not fit 31 bits: the body is then refused.
    bool contentLengthTooLarge = false;
};

// Sends a GET request for the formatted target (at most 2047 characters) with the
// User-Agent line, the Host line (with the port when it is not the scheme's default) and
// the jar's cookies. Nothing is sent when GetStatus is not 0.
void HttpSendGet(HTTPConnection& connection, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Reads the status line and the headers; false for a failure status or no response.
bool HttpReadResponse(HTTPConnection& connection);
// Writes the body into a new file at the path; true when some bytes came and the body was
// complete.
bool HttpReceiveBody(HTTPConnection& connection, const char* localPath);
// Decodes a chunked body into the file; the body bytes written, 0 on any failure.
int DecodeChunked(HTTPConnection& connection, Vex::File& file);
// Sends a multipart form upload: each container child of the form is a file part (its
// "filename" text and "filedata" bytes), every other child a text field. Nothing is sent
// when GetStatus is not 0.
void HttpPostMultipart(const char* target, HTTPConnection& connection, const ACSChunkRef& form);
// Tests whether a kept-alive connection still takes writes; sets the close flag when not.
void HttpProbeConnection(HTTPConnection& connection);
