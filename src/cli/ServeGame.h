#pragma once
// `hearthkit serve-game`: the development game server on 127.0.0.1. It answers "sayhello" and
// the requests of the schemas in --schemas, pushes the server's "heartbeat" every
// --push-interval seconds and logs what it receives on standard error. With --replies, a Lua
// script makes the responses and may push the server requests of the schemas named *s2c*. Its first line on
// standard output is "listening on 127.0.0.1:PORT". Runs until SIGINT or SIGTERM.

#include <string>

namespace hk::cli
{
struct ServeGameOptions
{
    // 0 for a free one.
    int port = 8888;
    // Every *.sproto file in it declares requests to answer, except files whose name holds
    // "s2c": the server's own requests, read for a replies script to push. Empty: the
    // built-in schemas alone.
    std::string schemasDir;
    // Seconds between pushes; 0 for none.
    double pushInterval = 5.0;
    // A Lua file answering requests by name (cli/ServeGameReplies.h); empty: built-in answers.
    std::string repliesFile;
    // The RSA private key that keygen wrote, for the replies script's decrypt.
    std::string privateKeyFile;
};

int ServeGame(const ServeGameOptions& options);
} // namespace hk::cli
