#pragma once
// The cookies one server has set: at most four, kept with the server's URL (path and query
// empty). A plain record, copied whole.
#include <cstdint>

#include "net/url/url_parts.h"

struct HTTPCookieJar {
    static constexpr int kMaxCookies = 4;

    UrlParts url;
    int32_t count;
    char names[kMaxCookies][32];
    char values[kMaxCookies][256];

    // Copies the URL, the count and the first count names and values.
    static void Assign(const HTTPCookieJar& from, HTTPCookieJar& to);
    // Empties the jar.
    void Clear();
    // Stores a cookie: a held one of the same name (ignoring case; the last such one when
    // several match) takes the new name and value; otherwise it is appended while fewer than
    // four are held, else dropped.
    void Store(const char* name, const char* value);
};
