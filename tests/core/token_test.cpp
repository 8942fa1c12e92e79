// ES256 token verification against tokens and key sets made by an
// established JOSE library, and every way a token or key set is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorent/encoding.hpp"
#include "quorent/token.hpp"

using namespace quorent;
using token::verify_token;

namespace {

// Produced with the npm package jose 5 (SignJWT / CompactSign with ES256 keys from generateKeyPair,
// exportJWK, calculateJwkThumbprint) and kept here as fixed data.
const std::string kJwk1 =
    "{\"kty\":\"EC\",\"x\":\"k5-XxpXdSyWx_3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ\",\"y\":\"brnI8VcEyQL78KgT2c0VP-4U7V_"
    "qorEmt9ztIEefHGM\",\"crv\":\"P-256\"}";
const std::string kJwk2 =
    "{\"kty\":\"EC\",\"x\":\"vhFj9i0-DoYq7zDRcr9G_ieY1_Q755yDx_r4RlVJ_5A\",\"y\":"
    "\"qUYvOydn1qoq4Fo3iH5gU7OUDF9RlzKmmOIwl_Y4E88\",\"crv\":\"P-256\"}";
const std::string kThumb1Hex = "5864a3a557bf58d9872e02f9e0d48e75608682dedcbf1e904137ad33ff8c4c28";
const std::string kJwksNoKid =
    "{\"keys\":[{\"kty\":\"EC\",\"x\":\"vhFj9i0-DoYq7zDRcr9G_ieY1_Q755yDx_r4RlVJ_5A\",\"y\":"
    "\"qUYvOydn1qoq4Fo3iH5gU7OUDF9RlzKmmOIwl_Y4E88\",\"crv\":\"P-256\"},{\"kty\":\"EC\",\"x\":\"k5-XxpXdSyWx_"
    "3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ\",\"y\":\"brnI8VcEyQL78KgT2c0VP-4U7V_qorEmt9ztIEefHGM\",\"crv\":\"P-256\"}]}";
const std::string kTokThumb =
    "eyJhbGciOiJFUzI1NiIsImtpZCI6IjU4NjRhM2E1NTdiZjU4ZDk4NzJlMDJmOWUwZDQ4ZTc1NjA4NjgyZGVkY2JmMWU5MDQxMzdhZDMzZmY4YzRjMj"
    "gifQ.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjEwMDB9.QvzR02KlU8rK_b1i2qzdDuom-cH-"
    "WeWH2kfMKAxJp5UTMjJZFIWHOzupjYJ-eLy57IFqASXotK-F26ciS7oWSw";
const std::string kTokNoKid =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjEwMDB9."
    "jScSOCreeRBzX1lwfhXu6emycghBLuIYTMSVoaHEJ-a6PKt6IHoG5ucej1RtbyuFwElUkua3QKxnzJGrUdOmDg";
const std::string kTokFirst =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjEwMDB9.bhnpxEttXD3oyqHzXWbdEbWiJB2F6KLhg_8_"
    "WhtFvF2TXVrjerMcNkZCK8f4jXhgWPqG9sZbOJ0K7t1il179Sg";
// Signed with a third key (kJwk3) over exact payload texts.
const std::string kJwk3 =
    "{\"kty\":\"EC\",\"x\":\"yylnj6iUmSTcfye1GH6evbTwwvZ-GBYK-r-idwKpPVA\",\"y\":\"t4m54qVY_"
    "0FskqlFlCFk05TDeDsC20Q6kYFwnp9tebg\",\"crv\":\"P-256\"}";
const std::string kTokMaxExp =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjE4NDQ2NzQ0MDczNzA5NTUxNjE1fQ."
    "o2klK5FkPBmM8gupWL7rJBNUyBVAR6Itz1UOLKbzs9PqlHnonuo2TOtC9-MbgeWWjW3UV0y8n9dPsSCMoNmVIQ";
const std::string kTokNoIat =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjEwMDAsInRpZCI6bnVsbCwibm9uY2UiOm51bGx9."
    "PwTqGUy7E0RCBosxmYWgbrPfKIvYO1vBf-ukhmzR3LkKqVguuH_Yp2VKh__ncwxD5T-gHxueET7UNfKJigRq8g";
const std::string kTokAudArray =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwic3ViIjoicyIsImF1ZCI6WyJ4Il0sImV4cCI6MTAwMH0.8nfJoo8KnC4epOaqbkbmOIY_lJM5_"
    "rJqz4l9FenpxB-Nrt_8MhEhTcx_8fTJLIoNduSZy-FgjjJZi507SRE6jA";
const std::string kTokMissingSub =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJpIiwiYXVkIjoiYSIsImV4cCI6MTAwMH0.68pjh8gMI2VsnsYbzwKJKDMBKawiQAt_9MB_wUz4xWQx6B-"
    "JxsYtmCPzKxrUbXLkFwxoczjIESzOnRvF6aI3eA";
const std::string kTokArrayClaims =
    "eyJhbGciOiJFUzI1NiJ9.WyJpIiwicyIsImEiLDEwMDAsNSw5XQ.GhZapzaY7AcYQ52HAwvHliVdCznqdKpCaS1kQtJ0T_"
    "l4JbJlFWe2IhcqF1NLNV66NeGarW98wHiHYHiNrWPlcg";
const std::string kTokIssSlash =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJodHRwczovL2kvIiwic3ViIjoicyIsImF1ZCI6ImEiLCJleHAiOjEwMDB9.E7mQev9y-oFBn_"
    "NrhBQVMeTwi8B-cUIh71WbPwTVaX3vEZgaJJ3fhkTZsiTvWr_d3ASsyvBy-meHJjHgMdy2bg";

std::string b64(const std::string& text) {
    return base64url_encode_var(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct Parts {
    std::string header, payload, signature;
};

Parts split(const std::string& jwt) {
    const auto a = jwt.find('.');
    const auto b = jwt.find('.', a + 1);
    return {jwt.substr(0, a), jwt.substr(a + 1, b - a - 1), jwt.substr(b + 1)};
}

std::string join(const Parts& p) { return p.header + "." + p.payload + "." + p.signature; }

// The displayed outcome: "ok" or the failure's text.
std::string verify(const std::string& jwt, const std::string& jwks, const std::string& iss = "i",
                   const std::string& aud = "a", std::uint64_t now = 1000) {
    auto r = verify_token(jwt, jwks, iss, aud, now);
    return r.ok() ? "ok" : r.error().display();
}

std::string set_of(const std::string& jwk) { return "{\"keys\":[" + jwk + "]}"; }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(Token, VerifiesTokensOfAnEstablishedLibrary) {
    // Without a kid the first key is taken (a kid that names a key: the
    // interface test).
    EXPECT_EQ(verify(kTokFirst, kJwksNoKid), "ok");
    EXPECT_EQ(verify(kTokNoKid, set_of(kJwk1)), "ok");
    EXPECT_EQ(verify(kTokNoKid, kJwksNoKid), "jwt: bad signature");
}

TEST(Token, KidSelectsByKidThenByThumbprint) {
    // The kid is the thumbprint of a key that has no kid member.
    EXPECT_EQ(verify(kTokThumb, kJwksNoKid), "ok");
    // A key whose own kid differs still matches by thumbprint.
    const std::string relabelled = "{\"keys\":[" + kJwk2 + ",{\"kid\":\"zz\"," + kJwk1.substr(1) + "]}";
    EXPECT_EQ(verify(kTokThumb, relabelled), "ok");
    // Thumbprints are compared byte for byte: upper case does not match.
    std::string upper = kThumb1Hex;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Parts p = split(kTokThumb);
    p.header = b64("{\"alg\":\"ES256\",\"kid\":\"" + upper + "\"}");
    EXPECT_EQ(verify(join(p), kJwksNoKid), "bad key: no matching key");
    // The key type is not examined when verifying.
    std::string rsa = kJwk1;
    rsa.replace(rsa.find("\"EC\""), 4, "\"RSA\"");
    EXPECT_EQ(verify(kTokNoKid, set_of(rsa)), "ok");
}

TEST(Token, ExpiryHasSixtySecondsOfLeeway) {
    EXPECT_EQ(verify(kTokNoKid, set_of(kJwk1), "i", "a", 1060), "ok");
    EXPECT_EQ(verify(kTokNoKid, set_of(kJwk1), "i", "a", 1061), "claim: expired");
    EXPECT_EQ(verify(kTokMaxExp, set_of(kJwk3), "i", "a", UINT64_MAX), "ok");
}

TEST(Token, ClaimsAreReadWithTheRecordRules) {
    auto r = verify_token(kTokNoIat, set_of(kJwk3), "i", "a", 0);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().iat, 0u);
    EXPECT_FALSE(r.value().tid);
    EXPECT_FALSE(r.value().nonce);
    EXPECT_TRUE(starts_with(verify(kTokAudArray, set_of(kJwk3)), "jwt: invalid type"))
        << verify(kTokAudArray, set_of(kJwk3));
    EXPECT_TRUE(starts_with(verify(kTokMissingSub, set_of(kJwk3)), "jwt: missing field `sub` at line 1 column "));
    auto arr = verify_token(kTokArrayClaims, set_of(kJwk3), "i", "a", 0);
    ASSERT_TRUE(arr.ok()) << arr.error().display();
    EXPECT_EQ(arr.value().iat, 5u);
    EXPECT_EQ(arr.value().tid, std::optional<std::uint64_t>(9));
    // No canonicalisation of iss or aud.
    EXPECT_EQ(verify(kTokIssSlash, set_of(kJwk3), "https://i"), "claim: iss mismatch");
    EXPECT_EQ(verify(kTokIssSlash, set_of(kJwk3), "https://I/"), "claim: iss mismatch");
    EXPECT_EQ(verify(kTokIssSlash, set_of(kJwk3), "https://i/", "A"), "claim: aud mismatch");
}

TEST(Token, MalformedTokensAreRefusedInOrder) {
    const std::string jwks = set_of(kJwk1);
    EXPECT_EQ(verify("a.b", jwks), "jwt: not a 3-part JWT");
    EXPECT_EQ(verify("a.b.c.d", jwks), "jwt: not a 3-part JWT");
    EXPECT_EQ(verify("", jwks), "jwt: not a 3-part JWT");
    Parts p = split(kTokNoKid);
    // A trailing "." leaves an empty signature.
    EXPECT_EQ(verify(p.header + "." + p.payload + ".", jwks), "jwt: signature error");
    EXPECT_EQ(verify(p.header + "=." + p.payload + "." + p.signature, jwks),
              "jwt: base64: Invalid symbol 61, offset 20.");
    EXPECT_EQ(verify("eyJ+bGciOiJFUzI1NiJ9." + p.payload + "." + p.signature, jwks),
              "jwt: base64: Invalid symbol 43, offset 3.");
    EXPECT_TRUE(starts_with(verify(b64("{\"alg\":") + "." + p.payload + "." + p.signature, jwks), "jwt: "));
    for (const char* header : {"{\"alg\":\"es256\"}", "{\"alg\":\"RS256\"}", "[\"ES256\"]", "{}", "{\"alg\":1}"})
        EXPECT_EQ(verify(b64(header) + "." + p.payload + "." + p.signature, jwks), "jwt: alg must be ES256") << header;
    // A DER signature, and r or s outside 1 .. n-1.
    Bytes der(71, 0x30);
    EXPECT_EQ(verify(p.header + "." + p.payload + "." + base64url_encode_var(der), jwks), "jwt: signature error");
    Bytes rs(64, 0);
    rs[63] = 1;
    EXPECT_EQ(verify(p.header + "." + p.payload + "." + base64url_encode_var(rs), jwks), "jwt: signature error");
    Bytes n_as_r = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
    n_as_r.resize(64, 1);
    EXPECT_EQ(verify(p.header + "." + p.payload + "." + base64url_encode_var(n_as_r), jwks), "jwt: signature error");
    // A tampered payload fails on the signature even though its claims would also fail.
    EXPECT_EQ(verify(p.header + "." + b64("{\"iss\":\"x\"}") + "." + p.signature, jwks), "jwt: bad signature");
    // The signing input is the text as it stands: a bad payload segment is
    // only decoded after the signature has been checked.
    EXPECT_EQ(verify(p.header + ".@@." + p.signature, jwks), "jwt: bad signature");
}

TEST(Token, MalformedKeySetsAreRefusedInOrder) {
    const std::string tok = kTokNoKid;
    EXPECT_TRUE(starts_with(verify(tok, "{"), "bad key: "));
    EXPECT_TRUE(verify(tok, "{").find(" at line 1 column ") != std::string::npos);
    EXPECT_EQ(verify(tok, "{}"), "bad key: no keys");
    EXPECT_EQ(verify(tok, "[]"), "bad key: no keys");
    EXPECT_EQ(verify(tok, "{\"keys\":{}}"), "bad key: no keys");
    EXPECT_EQ(verify(tok, "{\"keys\":[]}"), "bad key: no matching key");
    EXPECT_EQ(verify(tok, "{\"keys\":[1]}"), "bad key: no x");
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"AAAA\"}]}"), "bad key: no y");
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"AA=A\",\"y\":\"AAAA\"}]}"), "jwt: base64: Invalid symbol 61, offset 2.");
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"AAAA\",\"y\":\"A\"}]}"), "jwt: base64: Invalid input length: 1");
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"AAAA\",\"y\":\"AAAA\"}]}"), "bad key: x/y must be 32 bytes");
    const std::string zero = base64url_encode_var(Bytes(32, 0));
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"" + zero + "\",\"y\":\"" + zero + "\"}]}"), "bad key: signature error");
    // A coordinate at or above the field prime is not a point.
    const std::string ff = base64url_encode_var(Bytes(32, 0xff));
    EXPECT_EQ(verify(tok, "{\"keys\":[{\"x\":\"" + ff + "\",\"y\":\"" + zero + "\"}]}"), "bad key: signature error");
}
