// The fake endpoint's own signature and form coding, against the vendor's published worked
// example: the system's crypto library (OpenSSL, or BCrypt on Windows) must agree with it.
#include <gtest/gtest.h>

#include <string>

#include "support/form_codec.h"
#include "support/rpc_signature.h"

namespace {

const char kChineseRr[] = "\xE4\xB8\xAD";  // the UTF-8 bytes of one Chinese character

// The string to sign sorts the parameters by name and leaves out Signature. It then
// percent-encodes the already encoded query a second time, so the colon in the timestamp becomes
// %3A and then %253A.
TEST(FakeDnsSigning, PublishedWorkedExample) {
    FormParams params = {{"Format", "XML"},
                         {"AccessKeyId", "testid"},
                         {"Action", "DescribeDomainRecords"},
                         {"SignatureMethod", "HMAC-SHA1"},
                         {"DomainName", "example.com"},
                         {"SignatureNonce", "f59ed6a9-83fc-473b-9cc6-99c95df3856e"},
                         {"SignatureVersion", "1.0"},
                         {"Version", "2015-01-09"},
                         {"Timestamp", "2016-03-24T16:41:54Z"},
                         {"Signature", "ignored"}};
    std::string expected =
        "GET&%2F&AccessKeyId%3Dtestid%26Action%3DDescribeDomainRecords%26DomainName%3Dexample.com"
        "%26Format%3DXML%26SignatureMethod%3DHMAC-SHA1%26SignatureNonce%3Df59ed6a9-83fc-473b-9cc6-"
        "99c95df3856e%26SignatureVersion%3D1.0%26Timestamp%3D2016-03-24T16%253A41%253A54Z%26Versio"
        "n%3D2015-01-09";
    EXPECT_EQ(rpc_string_to_sign("GET", params), expected);
    // The signature is taken over exactly the string checked just above, so a fault in building
    // the string and a fault in signing each fail their own assertion.
    EXPECT_EQ(rpc_signature(expected, "testsecret"), "uRpBayPGw0E+4ICT//xqOv/d+pA=");
}

TEST(FakeDnsSigning, FormDecodingAndEncoding) {
    struct Case {
        std::string form;
        std::string value;
    };
    // Plus decodes to a space but %2B decodes to a plus, and only the first equals sign splits
    // name from value. Lowercase hex is accepted. Each byte that starts no valid UTF-8 sequence
    // becomes U+FFFD, so two GBK bytes give two. A percent sign without two hex digits after it
    // stays literal.
    const Case decoded[] = {
        {"v=a+b", "a b"},
        {"v=a%2Bb", "a+b"},
        {"v=x%3Dy=z", "x=y=z"},
        {"v=%e4%b8%ad", kChineseRr},
        {"v=%D6%D0", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // GBK bytes are not UTF-8
        {"v=100%", "100%"},
    };
    for (const Case& c : decoded) {
        FormParams params = decode_form(c.form);
        ASSERT_EQ(params.size(), 1u) << c.form;
        EXPECT_EQ(params[0].second, c.value) << c.form;
    }
    // An empty segment between two ampersands is dropped, while a bare name and a name with an
    // empty value each count, giving three.
    EXPECT_EQ(decode_form("a=1&&b&c=").size(), 3u);
    // Only letters, digits and -_.~ pass unchanged; a space becomes %20 rather than a plus, and
    // the hex digits are uppercase.
    EXPECT_EQ(rfc3986_encode("Az09-_.~ *+/=&%:"), "Az09-_.~%20%2A%2B%2F%3D%26%25%3A");
    EXPECT_EQ(rfc3986_encode(kChineseRr), "%E4%B8%AD");
}

}  // namespace
