// verify_token_at through the exported function: the Claims record's
// nested form, and a refusal as a host receives it.
#include "host.hpp"

using namespace host;

namespace {

// Produced with the npm package jose 5 (SignJWT / CompactSign with ES256 keys from generateKeyPair,
// exportJWK, calculateJwkThumbprint) and kept here as fixed data.
const std::string kJwks = "{\"keys\":[{\"kty\":\"EC\",\"x\":\"vhFj9i0-DoYq7zDRcr9G_ieY1_Q755yDx_r4RlVJ_5A\",\"y\":\"qUYvOydn1qoq4Fo3iH5gU7OUDF9RlzKmmOIwl_Y4E88\",\"crv\":\"P-256\",\"kid\":\"other\",\"alg\":\"ES256\",\"use\":\"sig\"},{\"kty\":\"EC\",\"x\":\"k5-XxpXdSyWx_3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ\",\"y\":\"brnI8VcEyQL78KgT2c0VP-4U7V_qorEmt9ztIEefHGM\",\"crv\":\"P-256\",\"kid\":\"k1\",\"alg\":\"ES256\",\"use\":\"sig\"}]}";
const std::string kTokKid = "eyJhbGciOiJFUzI1NiIsImtpZCI6ImsxIiwidHlwIjoiSldUIn0.eyJpc3MiOiJodHRwczovL2F1dGgucXVvcmVudC50ZXN0LyIsInN1YiI6InVzZXItNDIiLCJhdWQiOiJhcHAiLCJleHAiOjE3MDAwMDAwMDAsImlhdCI6MTY5OTk5MDAwMCwidGlkIjo3LCJub25jZSI6Im4tMSIsImV4dHJhIjp7ImEiOjF9fQ.5fhU9YOhuZ6JcniMPMsqS1NILU3bvZKyzsbHDNYcvkOU3aDMTqPDl2fGY-MN8U2zNwmKVU9Ou7tnNXF9kw3apg";
// Signed with a third key (kJwk3) over exact payload texts.

Outcome verify(const std::string& jwt, const std::string& jwks, const std::string& iss, const std::string& aud,
               uint64_t now) {
    return call(uniffi_quorent_sdk_uniffi_fn_func_verify_token_at, buf(jwt), buf(jwks), buf(iss), buf(aud), now);
}

}  // namespace

TEST(VerifyTokenAt, ReturnsTheClaimsRecord) {
    Outcome o = verify(kTokKid, kJwks, "https://auth.quorent.test/", "app", 1700000060);
    ASSERT_TRUE(o.ok()) << o.message;
    Cursor c(o.value);
    EXPECT_EQ(c.str(), "https://auth.quorent.test/");
    EXPECT_EQ(c.str(), "user-42");
    EXPECT_EQ(c.str(), "app");
    EXPECT_EQ(c.u64(), 1700000000u);
    EXPECT_EQ(c.u64(), 1699990000u);
    EXPECT_EQ(c.opt_u64(), std::optional<uint64_t>(7));
    EXPECT_EQ(c.opt_str(), std::optional<std::string>("n-1"));
    EXPECT_TRUE(c.done());
}

TEST(VerifyTokenAt, RefusalsAreSdkErrorsWithTheirKindPrefix) {
    EXPECT_SDK_ERROR(verify(kTokKid, kJwks, "https://auth.quorent.test/", "app", 1700000061), 1, "claim: expired");
    EXPECT_SDK_ERROR(verify(kTokKid, kJwks, "https://auth.quorent.test", "app", 0), 1, "claim: iss mismatch");
    EXPECT_SDK_ERROR(verify(kTokKid, "{\"keys\":[]}", "i", "a", 0), 1, "bad key: no matching key");
    EXPECT_SDK_ERROR(verify("x.y", kJwks, "i", "a", 0), 1, "jwt: not a 3-part JWT");
}
