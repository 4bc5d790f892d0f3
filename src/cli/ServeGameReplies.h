#pragma once
// The replies script of `serve-game --replies FILE.lua`: a Lua file, run once at start, that
// returns a table of handlers by request name. A handler gets the request's argument as a
// table (and the session number) and returns the response as a table:
//
//   local replies = {}
//   function replies.login(request, session)
//       push("notice", { text = "welcome, " .. request.name })  -- after the response, to this client
//       return { error_code = 0, token = "t-" .. session }
//   end
//   every(5, function() push("notice", { text = "tick" }) end)  -- to every client
//   return replies
//
// Globals for the script: push(name, table), every(seconds, fn), log(text), and, with
// --private-key, decrypt(bytes): the RSA (PKCS#1 v1.5) decipherment under the key that
// keygen wrote, for a session key a client sent enciphered under the public half.
// The script runs under one lock: on the server's thread for requests, on the caller's for
// timers; pushes made by timers are returned, not sent, so that no lock is held while sending.

#include "net/DevGameServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hk::cli
{
class ReplyScript
{
public:
    // Throws std::runtime_error naming the file when it does not load or run.
    ReplyScript(const std::string& file, std::string privateKeyPem);
    ~ReplyScript();
    ReplyScript(const ReplyScript&) = delete;
    ReplyScript& operator=(const ReplyScript&) = delete;

    // The reply to a request; without a handler for it, no response (the built-in answer)
    // and a log line. Throws std::runtime_error with the script's error.
    DevGameServerReply Answer(const std::string& proto, const SpObject* arg, std::int32_t session);
    // Runs the timers that are due and returns what they pushed.
    std::vector<std::pair<std::string, SpObject>> RunDueTimers(std::chrono::steady_clock::time_point now);
    // When the next timer is due; max() when there is none.
    std::chrono::steady_clock::time_point NextDue() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace hk::cli
