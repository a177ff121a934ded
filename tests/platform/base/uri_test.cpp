#include "platform/base/uri.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct UriCase {
    const char* text;
    bool wellFormed;
    const char* host;
};

TEST(Uri, WellFormedAbsoluteAndHost) {
    const UriCase cases[] = {
        {"https://www.example.org/a", true, "www.example.org"},
        {"http://Example.COM", true, "example.com"},
        {"https://commons.wikimedia.org/wiki/File:Moss.jpg?uselang=en#top", true,
         "commons.wikimedia.org"},
        {"http://user:pa%20ss@host.example:8080/p", true, "host.example"},
        {"http://127.0.0.1:80/", true, "127.0.0.1"},
        {"http://[::1]:8080/x", true, "[::1]"},
        {"http://[2001:db8::7]/", true, "[2001:db8::7]"},
        {"http://[1:2:3:4:5:6:7:8]", true, "[1:2:3:4:5:6:7:8]"},
        {"http://[::ffff:192.0.2.128]/", true, "[::ffff:192.0.2.128]"},
        {"http://[1:2:3:4:5:6:1.2.3.4]/", true, "[1:2:3:4:5:6:1.2.3.4]"},
        {"http://[v7.fe80:zone]/", true, "[v7.fe80:zone]"},
        {"http://a.b/%C3%A9t%C3%A9", true, "a.b"},
        {"http://host:/path", true, "host"},  // an empty port is allowed
        {"mailto:someone@example.org", true, ""},
        {"urn:isbn:0451450523", true, ""},
        {"file:///etc/hosts", true, ""},
        {"ftp://ftp.example.org/pub", true, "ftp.example.org"},

        {"", false, ""},
        {"example.org", false, ""},
        {"/relative/path", false, ""},
        {"//example.org/no-scheme", false, ""},
        {"1http://example.org", false, ""},
        {"ht tp://example.org", false, ""},
        {"http://exa mple.org", false, ""},
        {"http://example.org/a b", false, ""},
        {"http://example.org/%zz", false, ""},
        {"http://example.org/%4", false, ""},
        {"http://example.org/<script>", false, ""},
        {"http://example.org/\"q\"", false, ""},
        {"http://", false, ""},
        {"https:no-host", false, ""},
        {"http://host:99999/", false, ""},
        {"http://host:8a/", false, ""},
        {"http://[::1/", false, ""},
        {"http://[1::2::3]/", false, ""},
        {"http://[1:2:3:4:5:6:7:8:9]/", false, ""},
        {"http://[12345::]/", false, ""},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", false, ""},
        {"http://[::1.2.3.256]/", false, ""},
        {"http://[::1]:8080:9/", false, ""},
        {"http://[::1]x/", false, ""},
        {"http://ex\\ample.org", false, ""},
        {"http://example.org/#a#b", false, ""},
        {"http://\xc3\xa9.example/", false, ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Uri::IsWellFormedAbsolute(c.text), c.wellFormed);
        EXPECT_EQ(Uri::Host(c.text), c.host);
    }
}

}  // namespace
}  // namespace qm
