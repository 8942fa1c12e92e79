// Fixed vectors shared by the core and interface tests. Each was computed
// independently of this library and is kept here as data.
// Laid out by hand (fixed vectors laid out by hand):
// clang-format off
#pragma once

#include <string>

namespace vectors {

// ---- wallet signatures (EIP-191) ------------------------------------------------
// From ethers v6 on Node.js: new Wallet(key) with .address,
// .signingKey.compressedPublicKey / .publicKey and .signMessageSync(text).

// The origin vouch for (tenant 7, "web", "https://shop.test", epoch 3,
// expiry 1700000000).
inline const std::string kVouchText =
    "https://shop.test is claiming to act for Quorent tenant 7.\n"
    "\n"
    "Signing this authorises https://shop.test to ask people and agents for deeds\n"
    "belonging to the tenant below. Only sign it if you administer that\n"
    "tenant AND you control https://shop.test \xE2\x80\x94 anyone holding this signature can\n"
    "make holders believe https://shop.test speaks for you.\n"
    "\n"
    "Tenant: 7\n"
    "Audience: web\n"
    "Origin: https://shop.test\n"
    "Epoch: 3\n"
    "Expires (unix seconds): 1700000000\n"
    "\n"
    "quorent-origin-v1";

// The client-credentials assertion for ("shop.test", 7, "n-1", 1700000000).
inline const std::string kAssertionText =
    "Quorent client-credentials\ndomain: shop.test\ntenant: 7\nnonce: n-1\nissued-at: 1700000000";

// The signed texts, in the order of KeyVector::sigs.
inline const std::string kTexts[] = {
    "", "hello", std::string(1000, 'x'), "h\xC3\xA9llo \xE2\x80\x94 w\xC3\xB6rld", kVouchText, kAssertionText,
};
enum Text { kTextEmpty, kTextHello, kTextLong, kTextUnicode, kTextVouch, kTextAssertion };

struct KeyVector {
    const char* key;
    const char* address;
    const char* compressed;
    const char* uncompressed;
    const char* sigs[6];  // r || s || v over kTexts, in order
};

inline const KeyVector kKeys[] = {
    {"0000000000000000000000000000000000000000000000000000000000000001",
     "0x7e5f4552091a69125d5dfcb7b8c2659029395bdf",
     "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
     "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
     "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8",
     {"0ac02a3eb3039b7a3ebb6a35f1e0dd31a4ed51781205a2c193354752a25edad50593868baf38c519b78bdc61a23c3f55e058c29f8b83d79ae48cc47d931afaed1b",
      "e5ddc160e4c8f92de507c7db9b982d4f9b7197bfa421864aeadc586bc96b09ae0ba0c5b131650ae4994cff1839341d00f3735ef5abc62ac8fe2cf50f65208e2a1b",
      "e59e37ef2dd87341e53da2881da1ca14b4105aee170f37762b290da92a083dc6699ed859ea26c4824fb5328f1981eb0a2d41de380e26af41b255bc4e61b513521c",
      "75882172a506600978c51f543da3a9db8725b66fc612a3cb12db02bbacf6e5cb39595238cf608e53ae35eafd6a002d31279dfcb7fbc8dfcbcef4e02539db09651b",
      "be8ac548c9d6c3fc912ee0f1d7991c1d02130fdfcf4658046a4f0541527a090309fd5a349bb801a638677a9a45296f6741b52be5cf399b5ed1e404af5139bab01b",
      "1d6793b54a51a36f59d5aad5c53a83ce5ef982dcc9d04e63169ce49d7b4a34522f3ff3a4064ec95efee567cdda19468fd8a149de4afd3a045abcdfd7315c01691b"}},
    {"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
     "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23",
     "024e3b81af9c2234cad09d679ce6035ed1392347ce64ce405f5dcd36228a25de6e",
     "044e3b81af9c2234cad09d679ce6035ed1392347ce64ce405f5dcd36228a25de6e"
     "47fd35c4215d1edf53e6f83de344615ce719bdb0fd878f6ed76f06dd277956de",
     {"8a68b4e66cd2b575338e16069d7b65f6f67c7ceae8945dccf8cb7bdb06278d933dd9c888f3444ca4698464079a067ad3cfffe96d493b8ecf56885169d0fdfe7d1b",
      "a5d58782075bdf09490159d634d1aae66a8f6777c7247d2f233e9511cfd7c64c34f288cdbcea5370e4863fdbe9f4d86654c2ba1d86589e9ebb64494c649008591b",
      "1c9d56750c30e2e28f902d5fe53ca8b1f644c509692532acd45b886929ecc2f8190784864c68353345d54ce0aab9364d3a004e2b1c3904cb87ad72ca2ae74a771b",
      "1b32dac944a8fc0bed6ae53ad3690c83aca8aeae899bd3d4568f205def08f36e10887613f4d858dff81e64f91dde1add86d536a687a16f4700a2173f07aea4441b",
      "7eac74802c2830316c04e24dd89742e6706af414ce127ea43aa354f2ec66c01862f7ef5bb5a7cab5dd94e37242a297666e123033c0da7e358d978836ef552ee61c",
      "655366ced13172cc01374d3596a811fffd689606e8b07391c1516fda863a9ea93f4b2d3b7c7f319b778da9b95c21ab209dbd915a09608cb2acbc80f4e810d8e21c"}},
    {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
     "0x80c0dbf239224071c59dd8970ab9d542e3414ab2",
     "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
     "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
     "b7c52588d95c3b9aa25b0403f1eef75702e84bb7597aabe663b82f6f04ef2777",
     {"7f0369ff554ebf5e11da5d6a7fac510d4d61a4635b14c2b70062c048b9b882b02b3d3c67492573d59fc2ae7739a14b2204775306623bda6bf7832b982c17abcd1c",
      "8648246ef6426fcf581e12142a8ca3ff42ba15e5c01c8e64c184aa2a12883df24ccae02753833791cdf68e695fbfbc50f1a812f2485e735286d530bfdea9e47e1b",
      "123d9976429fb51cc4c414328659119805437d3e234cc5314ae2f82e9fa652853ecf604ec057bb5ad50eb39c1c46d4adf61a0d4f8e72473fe9212639c280479c1c",
      "bddc6be19e36095a7cacc01859dbffd0267017715b45597aa9d02f8b48dd94da3e288367b99126e066ae2abc07555d71e4329b55656af9523e4b36165800a2661c",
      "6adcd5e41f73fd1ecc8147856d280d5973e2c51f862d714e3d90a0c8f9d163584408f85b0c9e59c7bc6f9d96692f1372d60a4c6fdface72d0dbe2e8da57b4e831b",
      "b77311ddbdf80bc212610d39cfa0117f3848038eb4ad1859cc655764b01d106b00e028e26b2fbb12851d6775b797a96bec192f46b16f09d3d27b79a0907af99e1b"}},
    {"00c0ffee00112233445566778899aabbccddeeff00112233445566778899aabb",
     "0x451404437014ff5e18039586011da042780833a6",
     "039b7c0a015115e14c8a3321a905f588c78715850b36543961262932a05c1ae36c",
     "049b7c0a015115e14c8a3321a905f588c78715850b36543961262932a05c1ae36c"
     "0dda7b90d5d926bf7898f21e13421554701100b3e686d67dd71fc4ebb40a6005",
     {"b1e28b9938be35602604644860a5d716b890dbad24a8b8ada043a25e5bfd3cc847a3164bb303a6c051de83d50a18cb8d1ba462e6e3a91d70784cb1616ba517121c",
      "959340fb13f2c9b18e56079be69c38650aa542cff877f8e4a336066337e6c38a3d15a8a538245451c98dc2cc4755d71725a1c4eb3fcccc544a887f38975117ca1c",
      "0160a7020974c4e5926426d61c43bf5e9d3e7308f16d584886409b095f1b7bb4077f6da352c1d87e33c1a13bbf1980f78cf8d69eb6810e07869b1238bf58ebf31c",
      "e5157d481b8c383e6211b497e26a493622e18a0231108a7e7f315de477561a5218042edf34855feeeb7747fd2afbb7e978a5a0cb18ae86813b6e3b55695928b21c",
      "365d9b378199a60ab3e4aab081196009321e195b5487a2b38f36e31c42114d742d66dda403afd7cdf5e614e687f5e2a10779698388c61fe7f48ad9da837a8b741c",
      "5c46eb257a1b26cf35c47629dd2eecc7e071ff756e33d3b811827da0ec46714752821c42c2ba59d805649ac66fdd8da8f6f3a6c5c8e2d8fdfe7fb6a02b574d1e1b"}},
};

// The secp256k1 group order n, big-endian hex.
inline const std::string kOrder = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

// ---- user keys and deeds ----------------------------------------------------------
// From Node.js 20 with @noble/secp256k1 2.x, @noble/hashes 1.x and
// node:crypto's hkdfSync('sha256', seed, <empty salt>, info, 32):
//   wallet key = sha256("quorent deeds test wallet"), with address kWalletAddr
//   kRootSig   = its EIP-191 signature (v = 27 + recovery id) over the root
//                binding of "https://shop.test"
//   kRootSeed  = sha256(kRootSig)
//   kAppKey    = the first HKDF output below n over
//                "tenant:7|origin:https://shop.test|ctr:C", kAppPub its key
//   kSub       = the user pseudonym of kAppPub
//   kDeedSig   = kAppKey's low-s RFC 6979 signature, compact r || s, over
//                sha256 of the user binding (7, "app", "https://shop.test",
//                "c1", 1700000000)
//   kAdminSig  = the wallet's signature over the admin binding ("console", 7,
//                "c1", 1700000000)
inline const std::string kWalletAddr = "0xd13d5d041e07f8eba188caf4c08038b12deef1a1";
inline const std::string kRootSig =
    "1f8ab2c9ddb85c1f6a2464238dd41ab5b7b29db585a9772738c07173c2c0101b385bd6f78c9747ba86c4284c0fe4557d1daad2ccc1c7cdb"
    "1c24478f6d0a70b701c";
inline const std::string kRootSeed = "8a264ff0ab04bfcf9442a85523c405fcb236d8d10638749e1895dc5838773949";
inline const std::string kAppKey = "31cad8dbab63f6074a3806889fb570e1493b8840c0c71b0c051c64f46a9832a4";
inline const std::string kAppPub = "031ebd157e5e7a6763dcea8069159baf0e9e9dbe3c1eef59dbeda0e332e77a6c83";
inline const std::string kSub = "7f57b5cf13c37e2ec05640a5d224eecbc68d38333a241db3efba9350eb814281";
inline const std::string kDeedSig =
    "b1df2d3adc0503b4bcd1f61f6b963e9fadbcfa5c19e7b0916f542124199b613843fb0dc97892704239218c8ef670194eb9ee26f68f1ba214e"
    "3015794ba002871";
inline const std::string kAdminSig =
    "89fca02614ee0d3e6b31161579dd57bc90578e9dbc10f44d6de3c843e3968bc86ca42aeb84678acccda42c87d48ab8f04458b0f31ffc7d6"
    "73b04c11814eb558e1b";

// ---- tokens -----------------------------------------------------------------------
// From the npm package jose 5 (SignJWT with ES256 keys from generateKeyPair,
// exportJWK): a key set of two keys, and a token signed by the one with kid
// "k1" (iss "https://auth.quorent.test/", sub "user-42", aud "app",
// exp 1700000000, iat 1699990000, tid 7, nonce "n-1").
inline const std::string kJwks = "{\"keys\":[{\"kty\":\"EC\",\"x\":\"vhFj9i0-DoYq7zDRcr9G_ieY1_Q755yDx_r4RlVJ_5A\",\"y\":\"qUYvOydn1qoq4Fo3iH5gU7OUDF9RlzKmmOIwl_Y4E88\",\"crv\":\"P-256\",\"kid\":\"other\",\"alg\":\"ES256\",\"use\":\"sig\"},{\"kty\":\"EC\",\"x\":\"k5-XxpXdSyWx_3A1JXXIbCFd9gqJdYTB-V6IBIzD3FQ\",\"y\":\"brnI8VcEyQL78KgT2c0VP-4U7V_qorEmt9ztIEefHGM\",\"crv\":\"P-256\",\"kid\":\"k1\",\"alg\":\"ES256\",\"use\":\"sig\"}]}";
inline const std::string kTokKid = "eyJhbGciOiJFUzI1NiIsImtpZCI6ImsxIiwidHlwIjoiSldUIn0.eyJpc3MiOiJodHRwczovL2F1dGgucXVvcmVudC50ZXN0LyIsInN1YiI6InVzZXItNDIiLCJhdWQiOiJhcHAiLCJleHAiOjE3MDAwMDAwMDAsImlhdCI6MTY5OTk5MDAwMCwidGlkIjo3LCJub25jZSI6Im4tMSIsImV4dHJhIjp7ImEiOjF9fQ.5fhU9YOhuZ6JcniMPMsqS1NILU3bvZKyzsbHDNYcvkOU3aDMTqPDl2fGY-MN8U2zNwmKVU9Ou7tnNXF9kw3apg";

// ---- origin refusals ----------------------------------------------------------------

inline const std::string kOriginScheme = "origin: must start with https:// or http://";
inline const std::string kOriginPath =
    "origin: must be scheme://host[:port], optionally with one trailing slash, and no path";
inline const std::string kOriginForbidden =
    "origin: contains a forbidden character \xE2\x80\x94 userinfo ('@'), query ('?'), fragment ('#') and "
    "percent-encoding ('%') are not allowed in a bare scheme://host[:port] origin";

}  // namespace vectors
// clang-format on
