// Many threads calling every exported operation at once, with varied inputs:
// each outcome must equal the one the same call gave on a single thread.
// The table below lists one entry per call; an operation gets several
// entries with different arguments (successes and each kind of failure).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host.hpp"

using namespace host;

namespace {

struct Call {
    std::string label;
    std::function<Outcome()> run;
};

std::string describe(const Outcome& o) {
    return "code " + std::to_string(o.code) + " variant " + std::to_string(o.variant) + " message [" + o.message +
           "] value [" + o.value + "]";
}

bool same(const Outcome& a, const Outcome& b) {
    return a.code == b.code && a.variant == b.variant && a.message == b.message && a.value == b.value;
}

// An integer result recorded as text, so that every entry compares alike.
template <class R, class F, class... Args>
Outcome call_number(F fn, Args... args) {
    auto [r, o] = call_int<R>(fn, args...);
    if (o.ok()) o.value = std::to_string(r);
    return o;
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::max(1, std::atoi(v));
}

// ---- the table ----------------------------------------------------------------

void add_buffer_calls(std::vector<Call>& t) {
    for (uint64_t size : {0u, 1u, 64u, 4096u}) {
        t.push_back({"rustbuffer_alloc " + std::to_string(size), [size] {
                         RustCallStatus st = fresh_status();
                         RustBuffer b = ffi_quorent_sdk_uniffi_rustbuffer_alloc(size, &st);
                         Outcome o;
                         read_status(st, o);
                         o.value = std::to_string(b.capacity) + "/" + std::to_string(b.len) + ":" + take(b);
                         return o;
                     }});
    }
    t.push_back({"rustbuffer_alloc overflow", [] {
                     RustCallStatus st = fresh_status();
                     ffi_quorent_sdk_uniffi_rustbuffer_alloc(uint64_t{1} << 63, &st);
                     Outcome o;
                     read_status(st, o);
                     return o;
                 }});
    for (const std::string& text : std::vector<std::string>{"", "abc", std::string(1000, 'x')}) {
        for (uint64_t additional : {0u, 1u, 10u, 5000u}) {
            t.push_back({"from_bytes+reserve " + std::to_string(text.size()) + "+" + std::to_string(additional),
                         [text, additional] {
                             RustCallStatus st = fresh_status();
                             RustBuffer b = ffi_quorent_sdk_uniffi_rustbuffer_reserve(buf(text), additional, &st);
                             Outcome o;
                             read_status(st, o);
                             o.value = std::to_string(b.capacity) + "/" + std::to_string(b.len) + ":" + take(b);
                             return o;
                         }});
        }
    }
    t.push_back({"rustbuffer_free inconsistent", [] {
                     RustCallStatus st = fresh_status();
                     ffi_quorent_sdk_uniffi_rustbuffer_free(RustBuffer{4, 0, nullptr}, &st);
                     Outcome o;
                     read_status(st, o);
                     return o;
                 }});
    t.push_back({"contract_version", [] {
                     Outcome o;
                     o.value = std::to_string(ffi_quorent_sdk_uniffi_uniffi_contract_version());
                     return o;
                 }});
}

void add_origin_calls(std::vector<Call>& t) {
    const char* origins[] = {
        "https://API.Shop.test",  "https://api.shop.test:443/", "http://localhost:80", "https://[2001:DB8::1]:443/",
        "https://B\xC3\x9C" "CHER.test", "HTTPS://shop.test",   "https://user@host/x",  "https://a%20b",
        "https://[::1]x",         "https://:80",                "https://a:b:c",        "https://[]",
        "https://[::1]:x",        "https://host:8o",            "",
    };
    for (const char* origin : origins) {
        const std::string text = origin;
        t.push_back({"normalize_origin " + text, [text] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_normalize_origin, buf(text));
                     }});
    }
    t.push_back({"normalize_origin long host", [] {
                     return call(uniffi_quorent_sdk_uniffi_fn_func_normalize_origin,
                                 buf("https://" + std::string(3000, 'A') + ".test:8443"));
                 }});
    t.push_back({"checksum normalize_origin", [] {
                     Outcome o;
                     o.value = std::to_string(uniffi_quorent_sdk_uniffi_checksum_func_normalize_origin());
                     return o;
                 }});
}

void add_oauth_calls(std::vector<Call>& t) {
    for (const std::string& verifier : std::vector<std::string>{
             "", "dBjftJeZ4CVP-mJ0DCMSpTTnCF6OSNYpv9gRU0jNfOlc8kU", std::string(4096, 'v'), "\xC3\xA9"}) {
        t.push_back({"pkce_challenge " + verifier.substr(0, 20), [verifier] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_pkce_challenge, buf(verifier));
                     }});
    }
    // Random, so not comparable with an earlier answer: the pair must be
    // consistent with pkce_challenge instead.
    t.push_back({"generate_pkce consistent", [] {
                     Outcome o = call(uniffi_quorent_sdk_uniffi_fn_func_generate_pkce);
                     if (!o.ok()) return o;
                     Cursor c(o.value);
                     const std::string verifier = c.str();
                     const std::string challenge = c.str();
                     Outcome check = call(uniffi_quorent_sdk_uniffi_fn_func_pkce_challenge, buf(verifier));
                     Outcome summary;
                     summary.value = verifier.size() == 43 && c.done() && check.ok() && check.value == challenge
                                         ? "consistent"
                                         : "inconsistent: " + o.value;
                     return summary;
                 }});
    const std::vector<std::vector<std::string>> authorize = {
        {"HTTPS://192.0.2.1:443/x/y?tenant=1#top", "c", "https://192.0.2.9/cb?a=b", "s t", "", "abc"},
        {"https://192.0.2.1:8443/realms/a/", "v", "v", "v", "v", "v"},
        {"https://idp.example/", "client", "https://app.example/cb", "st\xC3\xA9", "n~+", "*-._"},
        {"https://B\xC3\x9C" "CHER.example/realms/x", "c", "r", "s", "n", "cc"},
        {"idp.example", "c", "r", "s", "n", "cc"},
        {"https://idp.example:99999/", "c", "r", "s", "n", "cc"},
        {"https://[::1/", "c", "r", "s", "n", "cc"},
    };
    for (const auto& a : authorize) {
        t.push_back({"build_authorize_url " + a[0], [a] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_build_authorize_url, buf(a[0]), buf(a[1]),
                                     buf(a[2]), buf(a[3]), buf(a[4]), buf(a[5]));
                     }});
    }
}

const std::string kKey = std::string(62, '0') + "2a";  // a valid secret scalar
const std::string kG = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string kGFull = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                           "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
const std::string kAddr = "0x" + std::string(40, 'a');

// An EIP-191 signature made through the interface itself, to recover from.
std::string wallet_signature(const std::string& nonce) {
    Outcome o = call(uniffi_quorent_sdk_uniffi_fn_func_sign_client_assertion, buf(kKey), buf("shop.test"), uint64_t{7},
                     buf(nonce), uint64_t{1700000000});
    EXPECT_TRUE(o.ok()) << o.message;
    return o.value.substr(2);  // without its "0x"
}

void add_wallet_calls(std::vector<Call>& t) {
    const std::string sig_a = wallet_signature("a");
    const std::string sig_b = wallet_signature("b");
    const std::string high_v = sig_a.substr(0, sig_a.size() - 2) + "1d";
    for (const std::string& key : {kKey, "0x" + kKey, std::string(64, '0'), std::string("abc"), std::string(62, 'f')}) {
        for (const std::string& nonce : {std::string("n1"), std::string(500, 'n')}) {
            t.push_back({"sign_client_assertion " + key + " " + nonce.substr(0, 8), [key, nonce] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_sign_client_assertion, buf(key),
                                         buf("shop.test"), uint64_t{7}, buf(nonce), uint64_t{1700000000});
                         }});
        }
    }
    for (uint64_t tenant : {uint64_t{0}, uint64_t{7}, UINT64_MAX}) {
        t.push_back({"build_client_assertion " + std::to_string(tenant), [tenant] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_build_client_assertion, buf("shop.test"), tenant,
                                     buf("n\xC3\xA9"), uint64_t{1700000000});
                     }});
    }
    for (const std::string& signer : {kAddr, "0x" + std::string(38, '1'), "0X" + std::string(40, '1'), kAddr + "00"}) {
        t.push_back({"is_origin_voucher_calldata " + signer, [signer] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_is_origin_voucher_calldata, uint64_t{3}, buf(signer),
                                     uint64_t{9});
                     }});
    }
    const std::string word_true = be32(32) + std::string(31, '\0') + "\x01";
    const std::string word_false = be32(32) + std::string(32, '\0');
    for (const std::string& ret : {word_true, word_false, be32(31) + std::string(31, '\0'),
                                   be32(2) + std::string("\xAA"), std::string("\x80\0\0\0", 4)}) {
        t.push_back({"decode_bool_return " + std::to_string(ret.size()), [ret] {
                         return call_number<int8_t>(uniffi_quorent_sdk_uniffi_fn_func_decode_bool_return, buf(ret));
                     }});
    }
    for (const std::string& origin : {std::string("https://shop.test"), std::string("http://shop.test"),
                                      std::string("https://localhost:8443"), std::string("https://a/b")}) {
        for (int8_t allow : {int8_t{0}, int8_t{1}, int8_t{2}}) {
            t.push_back({"origin_vouch_binding " + origin + " " + std::to_string(allow), [origin, allow] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_origin_vouch_binding, uint64_t{7}, buf("web"),
                                         buf(origin), uint64_t{3}, uint64_t{1700000000}, allow);
                         }});
        }
        for (const std::string& sig : {sig_a, sig_b, high_v, std::string(130, '0'), "0x" + sig_a}) {
            t.push_back({"origin_vouch_signer " + origin + " " + sig.substr(0, 8), [origin, sig] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_origin_vouch_signer, uint64_t{7}, buf("web"),
                                         buf(origin), uint64_t{3}, uint64_t{1700000000}, buf(sig));
                         }});
        }
    }
    t.push_back({"origin_vouch_max_ttl_secs", [] {
                     return call_number<uint64_t>(uniffi_quorent_sdk_uniffi_fn_func_origin_vouch_max_ttl_secs);
                 }});
    for (const std::string& sig : {sig_a, sig_b, high_v, sig_a.substr(0, 128), "0x0x" + sig_a, std::string("zz")}) {
        t.push_back({"mint_admin_deed " + sig.substr(0, 8), [sig] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_mint_admin_deed, buf(sig), uint64_t{7},
                                     buf("admin.shop.test"), buf("c1"), uint64_t{1700000000});
                     }});
    }
    for (const std::string& addr : {kAddr, std::string(40, 'B'), std::string("0x12")}) {
        t.push_back({"mint_admin_deed_smartwallet " + addr, [addr, sig_a] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_mint_admin_deed_smartwallet, buf(addr), buf(sig_a),
                                     uint64_t{7}, buf("admin.shop.test"), buf("c1"), uint64_t{1700000000});
                     }});
    }
}

void add_user_calls(std::vector<Call>& t) {
    const std::string origins[] = {"https://Shop.test:443/", "https://shop.test", "http://localhost:8080",
                                   "https://a/b", "ftp://x"};
    for (const std::string& origin : origins) {
        t.push_back({"user_root_binding " + origin, [origin] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_user_root_binding, buf(origin));
                     }});
        t.push_back({"user_binding " + origin, [origin] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_user_binding, uint64_t{7}, buf("app"), buf(origin),
                                     buf("c1"), uint64_t{1700000000});
                     }});
        for (const std::string& seed : {std::string(64, '1'), std::string(62, '2'), std::string("0x11")}) {
            t.push_back({"derive_app_key " + origin + " " + seed.substr(0, 4), [origin, seed] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_derive_app_key, buf(seed), uint64_t{7},
                                         buf(origin));
                         }});
        }
        for (const std::string& key : {kKey, kKey.substr(2), std::string(64, '0'), std::string("0x") + kKey}) {
            t.push_back({"mint_user_deed " + origin + " " + key.substr(0, 4), [origin, key] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_mint_user_deed, buf(key), uint64_t{7},
                                         buf("app"), buf(origin), buf("c1"), uint64_t{1700000000});
                         }});
        }
        t.push_back({"mint_user_1271_deed " + origin, [origin] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_mint_user_1271_deed, buf(kAddr), buf("0xabcd"),
                                     uint64_t{7}, buf("app"), buf(origin), buf("c1"), uint64_t{1700000000});
                     }});
        t.push_back({"mint_user_passkey_deed " + origin, [origin] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_mint_user_passkey_deed, buf("04AB"), buf("49960d"),
                                     buf("eyJ0eXBlIjoid2ViYXV0aG4uZ2V0In0"), buf("3045"), uint64_t{7}, buf("app"),
                                     buf(origin), buf("c1"), uint64_t{1700000000});
                     }});
        t.push_back({"passkey_sub " + origin, [origin] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_passkey_sub, uint64_t{7}, buf(origin), buf("04AB"));
                     }});
    }
    for (const auto& [s1, s2] : std::vector<std::pair<std::string, std::string>>{
             {"aabb", "AABB"}, {"aabb", "aabc"}, {"", ""}, {"abc", "abc"}, {std::string(130, 'e'), std::string(130, 'e')}}) {
        t.push_back({"derive_root_seed " + s1.substr(0, 6) + "/" + s2.substr(0, 6), [s1, s2] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_derive_root_seed, buf("https://shop.test"), buf(s1),
                                     buf(s2));
                     }});
    }
    for (const std::string& pk : {kG, kGFull, "04" + kG.substr(2), std::string("02") + std::string(64, '0'), std::string("x")}) {
        t.push_back({"user_sub " + pk.substr(0, 6), [pk] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_user_sub, buf(pk));
                     }});
    }
}

void add_capability_calls(std::vector<Call>& t) {
    const std::string zero32(64, '0');
    const std::string grants[] = {
        R"([{"res":"r","act":["read","write"],"cav":{}}])",
        "[\n {\"cav\":{\"nb\":{\"b\":1,\"a\":{\"d\":2.50}}},\"act\":[],\"res\":\"r\"}\n]",
        R"([{"res":"r","act":["x"]}])",
        R"([{"res":"r")",
    };
    const std::string labels[] = {zero32, std::string(60, '0'), "0x" + zero32.substr(2), std::string(63, 'a')};
    for (const std::string& g : grants) {
        for (const std::string& label : labels) {
            t.push_back({"delegation_binding " + g.substr(0, 12) + " " + label.substr(0, 4), [g, label, zero32] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_delegation_binding, uint64_t{1}, buf("a"),
                                         buf("b"), buf(g), uint64_t{2}, buf(label), uint64_t{3}, buf(zero32));
                         }});
        }
        for (const std::string& pubkey : {std::string(1, '\0'), std::string("\x01") + be32(4) + "abcd",
                                          std::string("\x02"), std::string("\0\0", 2)}) {
            for (const std::string& sig : {std::string("0x0xab"), std::string(130, 'c'), std::string("zz")}) {
                t.push_back({"delegate " + g.substr(0, 12) + " " + std::to_string(pubkey.size()) + " " + sig.substr(0, 4),
                             [g, pubkey, sig, zero32] {
                                 return call(uniffi_quorent_sdk_uniffi_fn_func_delegate, uint64_t{1}, buf("a"), buf("b"),
                                             buf(g), uint64_t{2}, buf(zero32), uint64_t{3}, buf(zero32), buf(pubkey),
                                             buf(sig));
                             }});
            }
        }
    }
    const std::string link = R"({"iss":"a","to":"b","grants":[],"exp":2,"epoch_label":")" + zero32 +
                             R"(","epoch":3,"sig":"00"})";
    for (const std::string& l : {link, "[\"a\",\"b\",[],2,\"" + zero32 + "\",3,\"00\"]", std::string("{}"),
                                 link.substr(0, 20), std::string("")}) {
        t.push_back({"parent_ref_hash_link " + l.substr(0, 12), [l] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_parent_ref_hash_link, buf(l));
                     }});
    }
    for (const std::string& root : {std::string(""), std::string("0x") + std::string(40, 'a'), std::string(5000, 'r')}) {
        t.push_back({"parent_ref_hash_root " + root.substr(0, 8), [root] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_parent_ref_hash_root, buf(root));
                     }});
    }
    // A base deed minted here, with and without lists of its own.
    const Outcome minted = call(uniffi_quorent_sdk_uniffi_fn_func_mint_user_1271_deed, buf(kAddr), buf("ab"), uint64_t{7},
                                buf("app"), buf("https://shop.test"), buf("c1"), uint64_t{1700000000});
    EXPECT_TRUE(minted.ok()) << minted.message;
    const std::string base = minted.value;
    const std::string with_bad_lists = base.substr(0, base.size() - 2) + "\x01" + be32(1) + "[" + std::string(1, '\0');
    for (const std::string& deed : {base, with_bad_lists, base + "x", base.substr(0, 10)}) {
        for (const std::string& chain : {std::string("[]"), "[" + link + "," + link + "]", std::string("{")}) {
            t.push_back({"mint_capability_deed " + std::to_string(deed.size()) + " " + chain.substr(0, 6),
                         [deed, chain, g = grants[0]] {
                             return call(uniffi_quorent_sdk_uniffi_fn_func_mint_capability_deed, buf(deed), buf(g),
                                         buf(chain));
                         }});
        }
    }
}

// Produced with the npm package jose 5 (ES256, exportJWK) and kept as fixed
// data, as in the token tests.
const std::string kJwks = "{\"keys\":[{\"kty\":\"EC\",\"x\":\"vhFj9i0-DoYq7zDRcr9G_ieY1_Q755yDx_r4RlVJ_5A\",\"y\":\"qUYvOydn1qoq4Fo3iH5gU7OUDF9RlzKmmOIwl_Y4E88\",\"crv\":\"P-256\",\"kid\":\"other\",\"alg\":\"ES256\",\"use\":\"sig\"},{\"kty\":\"EC\",\"x\":\"k5-XxpXdSyWx_3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ\",\"y\":\"brnI8VcEyQL78KgT2c0VP-4U7V_qorEmt9ztIEefHGM\",\"crv\":\"P-256\",\"kid\":\"k1\",\"alg\":\"ES256\",\"use\":\"sig\"}]}";
const std::string kToken = "eyJhbGciOiJFUzI1NiIsImtpZCI6ImsxIiwidHlwIjoiSldUIn0.eyJpc3MiOiJodHRwczovL2F1dGgucXVvcmVudC50ZXN0LyIsInN1YiI6InVzZXItNDIiLCJhdWQiOiJhcHAiLCJleHAiOjE3MDAwMDAwMDAsImlhdCI6MTY5OTk5MDAwMCwidGlkIjo3LCJub25jZSI6Im4tMSIsImV4dHJhIjp7ImEiOjF9fQ.5fhU9YOhuZ6JcniMPMsqS1NILU3bvZKyzsbHDNYcvkOU3aDMTqPDl2fGY-MN8U2zNwmKVU9Ou7tnNXF9kw3apg";

void add_token_calls(std::vector<Call>& t) {
    const std::string bad_sig = kToken.substr(0, kToken.size() - 2) + "AA";
    for (const std::string& jwt : {kToken, bad_sig, std::string("x.y"), kToken + "="}) {
        for (const std::string& iss : {std::string("https://auth.quorent.test/"), std::string("https://auth.quorent.test")}) {
            for (uint64_t now : {uint64_t{1700000060}, uint64_t{1700000061}}) {
                t.push_back({"verify_token_at " + jwt.substr(jwt.size() > 4 ? jwt.size() - 4 : 0) + " " + iss + " " + std::to_string(now),
                             [jwt, iss, now] {
                                 return call(uniffi_quorent_sdk_uniffi_fn_func_verify_token_at, buf(jwt), buf(kJwks),
                                             buf(iss), buf("app"), now);
                             }});
            }
        }
    }
    t.push_back({"verify_token_at no keys", [] {
                     return call(uniffi_quorent_sdk_uniffi_fn_func_verify_token_at, buf(kToken), buf("{\"keys\":[]}"),
                                 buf("i"), buf("a"), uint64_t{0});
                 }});
    const std::string jwks[] = {
        R"({"kty":"EC","crv":"P-256","x":"k5-XxpXdSyWx_3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ","y":"brnI8VcEyQL78KgT2c0VP-4U7V_qorEmt9ztIEefHGM"})",
        "{ \"y\":\"b\", \"x\":\"a\", \"kty\":\"EC\", \"crv\":\"P\\u002d256\", \"kid\":\"k\" }",
        R"({"kty":"ec","crv":"P-256","x":"a","y":"b"})",
        R"({"kty":1})",
        R"({"kty":"EC","crv":"P-256","x":"a"})",
        R"([1,2)",
    };
    for (const std::string& jwk : jwks) {
        t.push_back({"issuer_key_id " + jwk.substr(0, 16), [jwk] {
                         return call(uniffi_quorent_sdk_uniffi_fn_func_issuer_key_id, buf(jwk));
                     }});
    }
}

std::vector<Call> table() {
    std::vector<Call> t;
    add_buffer_calls(t);
    add_origin_calls(t);
    add_oauth_calls(t);
    add_wallet_calls(t);
    add_user_calls(t);
    add_capability_calls(t);
    add_token_calls(t);
    return t;
}

}  // namespace

TEST(Concurrency, EveryCallGivesItsSingleThreadedAnswerUnderContention) {
    const std::vector<Call> calls = table();
    std::vector<Outcome> expected;
    expected.reserve(calls.size());
    for (const Call& c : calls) expected.push_back(c.run());
    // QUORENT_CONCURRENCY_SHOW=1 lists the table with its answers, to review new entries.
    if (std::getenv("QUORENT_CONCURRENCY_SHOW"))
        for (size_t i = 0; i < calls.size(); ++i) std::printf("%s => %s\n", calls[i].label.c_str(), describe(expected[i]).substr(0, 120).c_str());
    // The answers must be stable on one thread before they mean anything on many.
    for (size_t i = 0; i < calls.size(); ++i) ASSERT_TRUE(same(calls[i].run(), expected[i])) << calls[i].label;

    const int threads = env_int("QUORENT_CONCURRENCY_THREADS", 8);
    const int rounds = env_int("QUORENT_CONCURRENCY_ROUNDS", 20);
    std::atomic<long> checked{0};
    std::atomic<long> mismatches{0};
    std::mutex first_mutex;
    std::string first;
    std::atomic<bool> go{false};

    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            std::vector<size_t> order(calls.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::mt19937 rng(static_cast<unsigned>(k) * 7919u + 1u);
            while (!go.load()) std::this_thread::yield();
            for (int r = 0; r < rounds; ++r) {
                std::shuffle(order.begin(), order.end(), rng);
                for (size_t i : order) {
                    Outcome got = calls[i].run();
                    ++checked;
                    if (!same(got, expected[i])) {
                        ++mismatches;
                        std::lock_guard<std::mutex> lock(first_mutex);
                        if (first.empty())
                            first = calls[i].label + ": got " + describe(got) + ", expected " + describe(expected[i]);
                    }
                }
            }
        });
    }
    go.store(true);
    for (auto& th : pool) th.join();

    EXPECT_EQ(checked.load(), static_cast<long>(threads) * rounds * static_cast<long>(calls.size()));
    EXPECT_EQ(mismatches.load(), 0) << first;
}
