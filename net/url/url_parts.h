#pragma once
// The URL record of the network code: one fixed-size plain record, copied by value between
// the download code, the cache and the download-station client. Every text field is
// NUL-terminated and cut to its width minus one; nothing is decoded or case-folded.
#include <cstdint>

#include "vex/base/pstring.h"

struct UrlParts {
    char scheme[32];
    char user[64];
    char password[64];
    char host[128];
    int32_t port;  // 0: the scheme's default port
    char path[256];
    char query[512];
};
static_assert(sizeof(UrlParts) == 1060, "UrlParts is a 1060-byte record");

// Splits a URL text into its fields. Always succeeds; every field is cleared first.
// A null text parses as the empty text.
void ParseUrl(const char* text, UrlParts& out);
// ParseUrl on an interned string's text; a null string parses as the empty text.
void ParseRecordUrl(const Vex::PString& text, UrlParts& out);

// The whole URL ("http" stands in for an empty scheme).
Vex::PString FormatUrl(const UrlParts& url);
// As FormatUrl with the password shown as "***": the form for log lines.
Vex::PString FormatUrlForLog(const UrlParts& url);
// Path followed by query: the HTTP request target.
Vex::PString UrlPathAndQuery(const UrlParts& url);

// The port to connect to: the explicit one, else 443 for "https", 21 for "ftp", 80 otherwise.
uint16_t DefaultUrlPort(const UrlParts& url);
// Scheme, user and host ignore ASCII case; password, path and query are exact; ports are
// compared as stored.
bool UrlPartsEqual(const UrlParts& a, const UrlParts& b);
// Completes a relative URL from the one it came from: an empty scheme takes the base's; an
// empty host takes the base's user, password, host and port together.
void InheritUrlParts(UrlParts& url, const UrlParts& base);
// A copy with path and query emptied: the identity of a server connection.
UrlParts UrlWithoutPath(const UrlParts& url);
// Empties every text field and sets the port to 0.
void ClearUrl(UrlParts& url);

// True when some field holds a byte below 0x20 or 0x7F. Such a URL would carry line breaks
// into protocol command lines, so requests refuse it.
bool UrlHasControlBytes(const UrlParts& url);
