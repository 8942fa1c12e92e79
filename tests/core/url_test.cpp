#include "quorent/url.hpp"

#include "quorent/json.hpp"
#include "json_text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

using quorent::url::parse;
using quorent::url::Url;

// The input as the parser sees it: leading and trailing C0 controls and
// spaces dropped, tabs and line breaks removed.
std::string preprocess(const std::string& input) {
    std::size_t b = 0, e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
    return out;
}

// The lower-cased scheme of an absolute URL text and the position after its
// ":", or an empty scheme for a relative reference.
std::string scheme_of(const std::string& s, std::size_t& rest) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ':') {
            rest = i + 1;
            std::string scheme = s.substr(0, i);
            for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return scheme;
        }
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

bool is_special(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Why a corpus case does not test absolute-URL parsing, or nullptr if it does.
// "about:blank" behaves as no base except for a fragment-only input; with
// another base an absolute input is parsed alone unless its scheme is a
// special one shared with the base and no two slashes follow the ":".
const char* skip_reason(const std::string& input, const quorent::json::Value& base) {
    const std::string in = preprocess(input);
    if (base.is_null()) return nullptr;
    const std::string b = *base.as_string();
    if (b == "about:blank")
        return !in.empty() && in[0] == '#' ? "fragment-only input resolved against about:blank" : nullptr;
    std::size_t rest = 0;
    const std::string scheme = scheme_of(in, rest);
    if (scheme.empty()) return "relative reference resolved against a base";
    std::size_t base_rest = 0;
    if (is_special(scheme) && scheme == scheme_of(b, base_rest)) {
        auto slash = [&](std::size_t i) { return i < in.size() && (in[i] == '/' || in[i] == '\\'); };
        if (!(slash(rest) && slash(rest + 1))) return "special-scheme input resolved against a same-scheme base";
    }
    return nullptr;
}

TEST(UrlCorpus, AbsoluteUrlCases) {
    std::ifstream file(QUORENT_URL_CORPUS, std::ios::binary);
    ASSERT_TRUE(file) << "missing " QUORENT_URL_CORPUS;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto parsed = quorent::json::parse(testdata::replace_lone_surrogates(text));
    ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
    ASSERT_NE(parsed.value().as_array(), nullptr);

    // A field of a case that the corpus always gives as a string.
    auto text_of = [](const quorent::json::Value& entry, std::string_view name) {
        const std::string* s = entry.find_string(name);
        EXPECT_NE(s, nullptr) << name;
        return s != nullptr ? *s : std::string();
    };
    int passed = 0, failed = 0, skipped = 0;
    std::map<std::string, int> skip_counts;
    for (const quorent::json::Value& entry : *parsed.value().as_array()) {
        if (entry.as_object() == nullptr) continue;  // comments
        const std::string input = text_of(entry, "input");
        const quorent::json::Value* base = entry.find("base");
        ASSERT_NE(base, nullptr) << input;
        if (const char* reason = skip_reason(input, *base)) {
            ++skipped;
            ++skip_counts[reason];
            continue;
        }
        const auto result = parse(input);
        std::ostringstream why;
        const quorent::json::Value* failure = entry.find("failure");
        if (failure != nullptr && failure->as_bool() != nullptr && *failure->as_bool()) {
            if (result.ok()) why << "parsed as " << result.value().href() << ", expected failure";
        } else if (!result.ok()) {
            why << "failed with '" << result.error().detail << "', expected " << text_of(entry, "href");
        } else {
            const Url& u = result.value();
            const std::pair<const char*, std::string> fields[] = {
                {"href", u.href()},       {"protocol", u.protocol()},  {"username", u.username},
                {"password", u.password}, {"host", u.host_and_port()}, {"hostname", u.hostname()},
                {"port", u.port_text()},  {"pathname", u.pathname()},  {"search", u.search()},
                {"hash", u.hash()},
            };
            for (const auto& [name, actual] : fields) {
                const std::string expected = text_of(entry, name);
                if (actual != expected) why << name << " '" << actual << "' != '" << expected << "'; ";
            }
        }
        if (why.str().empty()) {
            ++passed;
        } else {
            ++failed;
            std::string shown;
            quorent::json::write_string(shown, input);
            shown += " base ";
            quorent::json::write(shown, *base);
            ADD_FAILURE() << "input " << shown << ": " << why.str();
        }
    }
    std::cout << "[ corpus   ] passed " << passed << ", failed " << failed << ", skipped " << skipped << "\n";
    for (const auto& [reason, count] : skip_counts)
        std::cout << "[ corpus   ]   skipped " << count << ": " << reason << "\n";
    // Every case that applies to absolute-URL parsing passes.
    EXPECT_GE(passed, 500);
    EXPECT_EQ(failed, 0);
}

// Forms the corpus leaves out (file URLs, IP number forms, IDNA), and the
// reason of each kind of failure.
TEST(Url, HrefsAndReasons) {
    const std::pair<const char*, const char*> cases[] = {
        {"file://C|/x/../..", "file:///C:/"},
        {"file:///C:/../..", "file:///C:/"},
        {"file:///c|/a?q#f", "file:///c:/a?q#f"},
        {"file:c:\\x", "file:///c:/x"},
        {"file://localhost/x", "file:///x"},
        {"FILE://HoSt/x", "file://host/x"},
        {"file:foo", "file:///foo"},
        {"file:/a/b/../c", "file:///a/c"},
        {"file:////x", "file:////x"},
        {"file://[::1]/", "file://[::1]/"},
        {"file://1.2.3.4/", "file://1.2.3.4/"},
        {"file://host:80/", "fail: invalid domain character"},
        {"http://0300.0250.1/", "http://192.168.0.1/"},
        {"http://0xC0a80001/", "http://192.168.0.1/"},
        {"http://3232235521/", "http://192.168.0.1/"},
        {"http://[0:0:0:0:1:0:0:0]/", "http://[::1:0:0:0]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {"http://B\u00DCCHER.example/", "http://xn--bcher-kva.example/"},
        {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
        {"sc://\xC3\xBF/x y?a b#c d", "sc://%C3%BF/x%20y?a%20b#c%20d"},
        // UTS #46 with CheckBidi: a label mixing left-to-right letters and
        // Arabic is refused, and so is an ACE label that decodes to ASCII.
        {"http://pass\xD8\xA7/", "fail: invalid international domain name"},
        {"http://xn--1*xn--/", "fail: invalid international domain name"},
        {"http://xn--a/", "fail: invalid international domain name"},
        {" HTTPS://us%65r:p\xC3\xA9@Example.COM:443/a/./b/%2e%2E/c?x'y#f`g\n ",
         "https://us%65r:p%C3%A9@example.com/a/c?x%27y#f%60g"},
        {"ws://h:443/", "ws://h:443/"},
        {"foo://h/a'b?c'd#e'f", "foo://h/a'b?c'd#e'f"},
        {"mailto:User@Example.com", "mailto:User@Example.com"},
        // A double-dot segment at the end leaves an empty last segment.
        {"foo://a/..", "foo://a/"},
        {"foo:/..", "foo:/"},
        // Without a host, a path starting with an empty segment is kept
        // apart from an authority by "/.".
        {"foo:/.//p", "foo:/.//p"},
        {"example.com", "fail: relative URL without a base"},
        {"//example.com/x", "fail: relative URL without a base"},
        {"", "fail: relative URL without a base"},
        {"http://", "fail: empty host"},
        {"http://:80/", "fail: empty host"},
        {"http://user@/", "fail: empty host"},
        {"http://%C2%AD/", "fail: empty host"},
        {"http://a:99999/", "fail: invalid port number"},
        {"http://a:8x/", "fail: invalid port number"},
        {"http://1.2.3.256/", "fail: invalid IPv4 address"},
        {"http://0x100000000/", "fail: invalid IPv4 address"},
        {"http://1.2.3.4.5/", "fail: invalid IPv4 address"},
        {"http://[::1/", "fail: invalid IPv6 address"},
        {"foo://[1::2::3]/", "fail: invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", "fail: invalid IPv6 address"},
        {"http://[::01.2.3.4]/", "fail: invalid IPv6 address"},
        {"http://a b/", "fail: invalid domain character"},
        {"http://a%25b/", "fail: invalid domain character"},
        {"foo://a<b/", "fail: invalid domain character"},
    };
    for (const auto& [input, want] : cases) {
        const auto r = parse(input);
        EXPECT_EQ(r.ok() ? r.value().href() : "fail: " + r.error().detail, want) << input;
    }
}

TEST(Url, FormUrlencodedAppends) {
    std::string out = "q=";
    quorent::url::form_urlencode_append(out, "aZ09*-._ ~+/=&\xC3\xA9\x7F");
    EXPECT_EQ(out, "q=aZ09*-._+%7E%2B%2F%3D%26%C3%A9%7F");
}

}  // namespace
