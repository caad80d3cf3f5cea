#include "net/url/url_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Row {
    std::string text;
    const char* scheme;
    const char* user;
    const char* password;
    std::string host;
    int32_t port;
    std::string path;
    std::string query;
    std::string formatted;
};

TEST(UrlParts, ParsesByTheStopRules) {
    const std::string longScheme(40, 's');
    const std::string longQuery = "?" + std::string(599, 'q');
    const std::string longUser(70, 'u');
    const std::string longPass(70, 'p');
    const std::string longHost(200, 'h');
    const std::string longPath = "/" + std::string(300, 'd');
    const Row rows[] = {
        {"http://host", "http", "", "", "host", 0, "", "", "http://host"},
        {"host/dir/file.zip", "", "", "", "host", 0, "/dir/file.zip", "", "http://host/dir/file.zip"},
        {"ftp://me:pw@host:2121/pub/a.zip", "ftp", "me", "pw", "host", 2121, "/pub/a.zip", "",
         "ftp://me:pw@host:2121/pub/a.zip"},
        {"ftp://me@host:2121/pub/a.zip", "ftp", "me", "", "host", 2121, "/pub/a.zip", "",
         "ftp://me@host:2121/pub/a.zip"},
        // the '@' search ends at the first '/'
        {"http://host:8080/a@b?x", "http", "", "", "host", 8080, "/a@b", "?x",
         "http://host:8080/a@b?x"},
        {"http://h/p?a=1?b", "http", "", "", "h", 0, "/p", "?a=1?b", "http://h/p?a=1?b"},
        // a password only when the next stop after ':' is '@'
        {"u:p:q@h", "", "u", "", "p", 0, "q@h", "", "http://u@pq@h"},
        {"http://u:p@h:81/x", "http", "u", "p", "h", 81, "/x", "", "http://u:p@h:81/x"},
        // after a user name ended by '@', a further '@' ends the host as well
        {"http://u@h@x/p", "http", "u", "", "h", 0, "@x/p", "", "http://u@h@x/p"},
        // after a password, it does not
        {"http://u:p@h@x/p", "http", "u", "p", "h@x", 0, "/p", "", "http://u:p@h@x/p"},
        {"//h/x", "", "", "", "", 0, "//h/x", "", "http:////h/x"},
        {"host:80/x", "", "", "", "host", 80, "/x", "", "http://host:80/x"},
        {"http://h:/x", "http", "", "", "h", 0, "/x", "", "http://h/x"},
        {"http://h:12ab/x", "http", "", "", "h", 12, "ab/x", "", "http://h:12ab/x"},
        {"http://h:99999999999/x", "http", "", "", "h", INT32_MAX, "/x", "",
         "http://h:2147483647/x"},
        {"", "", "", "", "", 0, "", "", "http://"},
        {"@h/x", "", "", "", "h", 0, "/x", "", "http://h/x"},
        // fields are cut to their widths
        {longScheme + "://h", "sssssssssssssssssssssssssssssss", "", "", "h", 0, "", "",
         std::string(31, 's') + "://h"},
        {"http://h/p" + longQuery, "http", "", "", "h", 0, "/p", longQuery.substr(0, 511),
         "http://h/p" + longQuery.substr(0, 511)},
        {"http://" + longUser + ":" + longPass + "@" + longHost + longPath, "http",
         nullptr, nullptr, longHost.substr(0, 127), 0, longPath.substr(0, 255), "",
         "http://" + longUser.substr(0, 63) + ":" + longPass.substr(0, 63) + "@" +
             longHost.substr(0, 127) + longPath.substr(0, 255)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 80));
        UrlParts u;
        std::memset(&u, 0x5A, sizeof u);  // every field must be cleared first
        ParseUrl(r.text.c_str(), u);
        EXPECT_STREQ(u.scheme, r.scheme);
        EXPECT_STREQ(u.user, r.user ? r.user : longUser.substr(0, 63).c_str());
        EXPECT_STREQ(u.password, r.password ? r.password : longPass.substr(0, 63).c_str());
        EXPECT_EQ(u.host, r.host);
        EXPECT_EQ(u.port, r.port);
        EXPECT_EQ(u.path, r.path);
        EXPECT_EQ(u.query, r.query);
        EXPECT_EQ(FormatUrl(u).View(), r.formatted);
    }
}

UrlParts Parse(const char* text) {
    UrlParts u;
    ParseUrl(text, u);
    return u;
}

TEST(UrlParts, DefaultPortsAndIdentity) {
    EXPECT_EQ(DefaultUrlPort(Parse("HTTPS://h")), 443);
    EXPECT_EQ(DefaultUrlPort(Parse("gopher://h")), 80);
    EXPECT_EQ(DefaultUrlPort(Parse("ftp://h:0")), 21);
    EXPECT_EQ(DefaultUrlPort(Parse("h")), 80);
    EXPECT_EQ(DefaultUrlPort(Parse("https://h:8443")), 8443);

    EXPECT_TRUE(UrlPartsEqual(Parse("HTTP://Host/a"), Parse("http://host/a")));
    EXPECT_TRUE(UrlPartsEqual(Parse("http://U@h/a"), Parse("http://u@H/a")));
    EXPECT_FALSE(UrlPartsEqual(Parse("http://host/a"), Parse("http://host/A")));
    EXPECT_FALSE(UrlPartsEqual(Parse("http://u:P@h/a"), Parse("http://u:p@h/a")));
    EXPECT_FALSE(UrlPartsEqual(Parse("http://h/a?x"), Parse("http://h/a?X")));
    EXPECT_FALSE(UrlPartsEqual(Parse("http://h:80/a"), Parse("http://h/a")));

    UrlParts bare = UrlWithoutPath(Parse("http://u@h:81/a?b"));
    EXPECT_TRUE(UrlPartsEqual(bare, Parse("http://u@h:81")));
    EXPECT_EQ(UrlPathAndQuery(Parse("http://h/a/b?c=1")).View(), "/a/b?c=1");

    UrlParts cleared = Parse("ftp://u:p@h:2/x?y");
    ClearUrl(cleared);
    EXPECT_TRUE(UrlPartsEqual(cleared, Parse("")));

    Vex::PString null;
    UrlParts fromNull = Parse("http://x");
    ParseRecordUrl(null, fromNull);
    EXPECT_TRUE(UrlPartsEqual(fromNull, Parse("")));
}

TEST(UrlParts, InheritsFromTheBaseAsAWhole) {
    UrlParts u = Parse("/next.html");
    InheritUrlParts(u, Parse("https://u:pw@h:444/x?q"));
    EXPECT_STREQ(u.scheme, "https");
    EXPECT_STREQ(u.user, "u");
    EXPECT_STREQ(u.password, "pw");
    EXPECT_STREQ(u.host, "h");
    EXPECT_EQ(u.port, 444);
    EXPECT_STREQ(u.path, "/next.html");
    EXPECT_STREQ(u.query, "");

    // A URL with its own host keeps all four fields, even when they are empty.
    UrlParts own = Parse("other/y");
    InheritUrlParts(own, Parse("ftp://u:pw@h:21/x"));
    EXPECT_STREQ(own.scheme, "ftp");
    EXPECT_STREQ(own.host, "other");
    EXPECT_STREQ(own.user, "");
    EXPECT_EQ(own.port, 0);
}

TEST(UrlParts, LogFormHidesThePassword) {
    const UrlParts u = Parse("ftp://me:secret@host/a");
    EXPECT_EQ(FormatUrlForLog(u).View(), "ftp://me:***@host/a");
    EXPECT_EQ(FormatUrlForLog(Parse("ftp://me@host/a")).View(), "ftp://me@host/a");
    EXPECT_EQ(FormatUrlForLog(u).View().find("secret"), std::string_view::npos);
}

TEST(UrlParts, ControlBytesInAnyFieldAreFound) {
    EXPECT_FALSE(UrlHasControlBytes(Parse("http://u:p@h:1/a b?c=\x80")));
    for (const char* text : {"http://h/a\r\nHost: x", "http://h/a?x\ty", "ftp://u\x01:p@h/",
                             "ftp://u:p\x7F@h/", "http://h\n/x", "ht\x1Ftp://h/"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(UrlHasControlBytes(Parse(text)));
    }
}

} // namespace
