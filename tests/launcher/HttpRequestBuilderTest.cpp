// The query builder: pairs in insertion order, percent-encoded keys and values, skipped and empty values.
#include "launcher/HttpRequestBuilder.h"

#include "engine/core/Errors.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

TEST(HttpRequestBuilderTest, PairsKeepTheirOrderAndEveryPartIsEncoded) {
    HttpRequestBuilder b("ssoGetServerList");
    // Without parameters the name stands alone, with no question mark.
    EXPECT_EQ(b.GetUrlParam(), "ssoGetServerList");
    b.AddURlParam("v", "1.0.2");
    // A nullopt value drops the whole pair, so "none" is missing from the expected text and leaves
    // no stray separator.
    b.AddURlParam("none", std::nullopt);
    b.AddURlParam("au_k", "");
    b.AddURlParam("media source", R"({"a":"x&y=z"})");
    EXPECT_EQ(b.GetUrlParam(), "ssoGetServerList?v=1.0.2&au_k=&media%20source=%7B%22a%22%3A%22x%26y%3Dz%22%7D");
}

// Escaping works on bytes, not characters: the two UTF-8 bytes of "é" become two escapes, %C3%A9.
TEST(HttpRequestBuilderTest, EscapeKeepsOnlyTheUnreservedCharacters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"AZaz09-_.~", "AZaz09-_.~"}, {"a b+c/d?", "a%20b%2Bc%2Fd%3F"}, {"é", "%C3%A9"}, {"%", "%25"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpRequestBuilder::Escape(c.in), c.out) << c.in;
}

TEST(HttpRequestBuilderTest, KeyAddedTwiceIsRefused) {
    HttpRequestBuilder b("api");
    b.AddURlParam("k", "1");
    EXPECT_THROW(b.AddURlParam("k", "2"), engine::ArgumentException);
    // The refused call must leave the builder as it was, with the first value and no half-added
    // pair.
    EXPECT_EQ(b.GetUrlParam(), "api?k=1");
}
