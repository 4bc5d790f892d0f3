#pragma once
// The two small schemas native code knows. The game's own protocols are encoded and decoded by
// its scripts.

namespace hk
{
// Server to client: the package header and the server's heartbeat push.
class s2c
{
public:
    static constexpr const char* sproto = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\n"
                                          "heartbeat 1 {}\n\n";
};

// Client to server: the package header and the greeting request.
class c2s
{
public:
    static constexpr const char* sproto = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\n"
                                          "sayhello 1 {\n\trequest {\n\t  what 0 : string\n\t}\n\tresponse {\n\t  "
                                          "error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";
};
} // namespace hk
