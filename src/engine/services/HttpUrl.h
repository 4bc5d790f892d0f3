#pragma once
// The address rule of every update download: https, or http whose host is a loopback address
// (`localhost`, 127.0.0.0/8, `::1`), and never user information in the address. The host is
// decided by libcurl's own URL parser, the one the transfer connects with, so that a text
// such as "http://localhost:99@example.org/" cannot pass the rule and reach another host.

#include <optional>
#include <string>
#include <string_view>

namespace hk::engine
{
struct WebUrl
{
    std::string scheme; // lower case: "http" or "https"
    std::string host;   // lower case; an IPv6 address without brackets; IPv4 in dotted form
    bool loopback = false;
    std::string url; // the whole address as the parser writes it back
};

// An absolute http or https address without user information, or no value.
std::optional<WebUrl> ParseWebUrl(std::string_view url);
// https anywhere, or http to a loopback host only.
bool IsSecureOrLoopbackUrl(std::string_view url);
// Whether a transfer that asked for `from` may follow a redirect to `location` (absolute or
// relative to `from`); the resolved address is written to `target`. A redirect keeps the
// rule: https only to https, a loopback address only to a loopback address, plain http to
// another host only up to https.
bool RedirectAllowed(std::string_view from, std::string_view location, std::string& target);
} // namespace hk::engine
