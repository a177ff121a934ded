/*
 * Drives AnswerCrossOrigin through a table of configured origins and requests, and compares both
 * its return value, which says whether the request was fully answered, and the headers it left on
 * the response.
 */
#include <gtest/gtest.h>

#include "server/http.h"

namespace qm::server {
namespace {

// Only the one configured origin gets the CORS headers, and only its preflight is answered
// here; everything else goes on to the routes untouched.
TEST(CrossOrigin, OnlyTheConfiguredOriginIsLetIn) {
    const std::string allowed = "https://play.example.org";
    const struct {
        const char* name;
        std::string configured, origin, method;
        bool preflight, answered, headers;
    } cases[] = {
        {"nothing configured", "", allowed, "GET", false, false, false},
        {"another origin", allowed, "https://evil.example", "GET", false, false, false},
        {"no origin (same page)", allowed, "", "GET", false, false, false},
        {"the origin, a GET", allowed, allowed, "GET", false, false, true},
        {"the origin, a preflight", allowed, allowed, "OPTIONS", true, true, true},
        {"another origin's preflight", allowed, "https://evil.example", "OPTIONS", true, false,
         false},
    };
    for (const auto& c : cases) {
        Request req;
        req.method = c.method;
        req.path = "/levels.manifest";
        // An empty origin in a row means the request carries no Origin header at all, as with a
        // page served from the same place.
        if (!c.origin.empty()) req.headers.push_back({"Origin", c.origin});
        if (c.preflight) req.headers.push_back({"Access-Control-Request-Method", "GET"});
        Response res;
        EXPECT_EQ(AnswerCrossOrigin(c.configured, req, res), c.answered) << c.name;
        // The allow header is expected on a plain GET too, where the function returns false. An
        // absent header reads as an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(res.Header("Access-Control-Allow-Origin"), c.headers ? allowed : "") << c.name;
        if (c.answered) {
            EXPECT_EQ(res.status, 204) << c.name;
            EXPECT_NE(res.Header("Access-Control-Allow-Headers").find("Range"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qm::server
