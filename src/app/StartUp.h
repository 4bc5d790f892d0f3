#pragma once
// The application's entry point: the behaviour on the first scene that starts the native
// services in their fixed order, lets the update run and then starts the game.

#include "app/Base.h"
#include "engine/core/GameObject.h"
#include "net/NetworkMsgEventRegister.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hk
{
// A piece the game package lacks, found while the start-up runs. Without a required one the
// game cannot start; the others only fail a strict run.
struct StartProblem
{
    bool required;
    std::string text; // names the file or the function
};

class StartUp : public Base
{
public:
    static StartUp* getInstance();

    // The names of the steps run so far, in their order ("GameLogger.Init", ...), and what the
    // package lacks; both begin anew with each start-up.
    static const std::vector<std::string>& Steps() { return s_steps; }
    static const std::vector<StartProblem>& Problems() { return s_problems; }
    static bool HasRequiredProblem();
    // Records one step of the sequence (the facade's steps included).
    static void Step(const char* name) { s_steps.emplace_back(name); }

    void InitBeforeHotUpdate();
    void InitAfterHotUpdate();
    void StartGame();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    // Effect objects assigned in the scene. "paritcles": the field name scenes use.
    std::vector<engine::Ref<engine::GameObject>> paritcles;

private:
    static void Problem(bool required, std::string text);
    // A missing function is a problem, and the call is made all the same (it logs the miss);
    // true when the function ran.
    static bool CallMain(const char* name, bool required);
    // The scripts' archive and file list, after the facade has opened them.
    static void CheckScripts();

    static inline engine::Ref<StartUp> instance;
    static inline std::vector<std::string> s_steps;
    static inline std::vector<StartProblem> s_problems;
    std::optional<NetworkMsgEventRegister> m_networkMsgEventRegister;
    std::function<void()> m_okCb;
};
} // namespace hk
