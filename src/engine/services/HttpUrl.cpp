#include "engine/services/HttpUrl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>

namespace hk::engine
{
namespace
{
struct UrlDeleter
{
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> Part(CURLU* u, CURLUPart part)
{
    char* value = nullptr;
    if (curl_url_get(u, part, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Only exact forms: the parser has already turned decimal, octal and hex IPv4 forms into
// dotted quads; anything that is still not a plain address (a trailing dot, a zone) is a
// name that a resolver could send anywhere.
bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<WebUrl> Read(CURLU* u)
{
    const auto scheme = Part(u, CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https"))
        return std::nullopt;
    // User information makes the text read one way to a person and another to the parser.
    if (Part(u, CURLUPART_USER) || Part(u, CURLUPART_PASSWORD) || Part(u, CURLUPART_OPTIONS) ||
        Part(u, CURLUPART_ZONEID))
        return std::nullopt;
    auto host = Part(u, CURLUPART_HOST);
    auto whole = Part(u, CURLUPART_URL);
    if (!host || host->empty() || !whole)
        return std::nullopt;
    WebUrl url;
    url.scheme = *scheme;
    url.host = Lower(*host);
    if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']')
        url.host = url.host.substr(1, url.host.size() - 2);
    url.loopback = IsLoopbackHost(url.host);
    url.url = std::move(*whole);
    return url;
}

UrlHandle Handle()
{
    return UrlHandle(curl_url());
}
} // namespace

std::optional<WebUrl> ParseWebUrl(std::string_view text)
{
    UrlHandle u = Handle();
    if (!u || text.find('\0') != std::string_view::npos ||
        curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return Read(u.get());
}

bool IsSecureOrLoopbackUrl(std::string_view text)
{
    const auto url = ParseWebUrl(text);
    return url && (url->scheme == "https" || url->loopback);
}

bool RedirectAllowed(std::string_view from, std::string_view location, std::string& target)
{
    target.clear();
    const auto origin = ParseWebUrl(from);
    UrlHandle u = Handle();
    if (!origin || !u || location.find('\0') != std::string_view::npos ||
        curl_url_set(u.get(), CURLUPART_URL, origin->url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        return false;
    const auto next = Read(u.get());
    if (!next)
        return false;
    target = next->url;
    return origin->loopback ? next->loopback : next->scheme == "https";
}
} // namespace hk::engine
