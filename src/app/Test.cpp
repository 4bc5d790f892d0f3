/*
 * A trial behaviour that connects to a fixed server and exercises the resource, text, music and
 * effect services along the way. Start registers for network states and opens the connection; a
 * successful connection then triggers the greetings, whose replies come back to OnSayHello and are
 * logged. OnDestroy undoes the registration.
 */
#include "app/Test.h"

#include "app/GameLogger.h"
#include "app/GlobalObjs.h"
#include "audio/AudioMgr.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "fx/ParticleManager.h"
#include "net/ClientNet.h"
#include "res/ResourceManager.h"
#include "script/LuaManager.h"
#include "ui/I18N.h"

namespace hk
{
Test* Test::Create()
{
    return engine::GameObject::Create("Test")->AddComponent<Test>();
}

void Test::Start()
{
    ClientNet* net = ClientNet::instance();
    // Registered before Connect, so that no state change of this attempt is missed.
    net->AddNetStateListener(this);
    m_listening = true;
    net->Connect(HOST, PORT, false);
    ExerciseServices();
}

void Test::ExerciseServices()
{
    // A background that could not be created is skipped, and the other services are still tried.
    if (engine::GameObject* bg = ResourceManager::instance().InstantiateGameObject(BACKGROUND_RES_ID))
        bg->transform()->SetParent(GlobalObjs::s_bgPanel.Get(), false);
    GameLogger::LogGreen(I18N::GetStr(I18N_ID));
    AudioMgr::instance().PlayMusic(MUSIC, true, false, false);
    ParticleManager::instance().PlayParticle(EFFECT_RES_ID, EFFECT_SECONDS, true);
    StartCoroutine(PlayEffectAgain());
}

engine::Routine Test::PlayEffectAgain()
{
    // Suspends only this routine; Start has long returned when the effect plays the second time.
    co_await engine::WaitForSeconds{EFFECT_AGAIN_AFTER};
    ParticleManager::instance().PlayParticle(EFFECT_RES_ID, EFFECT_SECONDS, true);
}

void Test::OnDestroy()
{
    // The flag is set only in Start, so an object destroyed earlier removes nothing. The client
    // may already be gone by now, hence the null test.
    if (m_listening)
        if (ClientNet* net = ClientNet::Existing())
            net->RemoveNetStateListener(this);
    m_listening = false;
}

void Test::OnNetStateChanged(NetState state, const std::optional<std::string>& /*param*/)
{
    switch (state)
    {
    case NetState::ConnectFail:
        GameLogger::LogYellow("连接skynet服务端失败");
        break;
    case NetState::ConnectSuccess:
        GameLogger::LogGreen("连接skynet服务端成功");
        // The scripts' side of the greeting, when the script host runs.
        if (LuaManager::Exists())
            LuaManager::GetInstance().CallFunction("Main.Send");
        // Two separate requests go out, each with its own reply callback.
        CSSayHello();
        CSSayHello();
        break;
    default:
        GameLogger::Log(std::string("网络状态更新: ") + NetStateName(state));
        break;
    }
}

void Test::CSSayHello()
{
    // The request is a local object, so the pointer given to Send is valid only until this method
    // returns.
    const SpObject request(ArgType::Table, {"what", "hello, skynet"});
    ClientNet::instance()->Send("sayhello", &request, NetCallback::Member(this, &Test::OnSayHello));
}

void Test::OnSayHello(const std::string& /*protoName*/, const SpObject* arg)
{
    // The -1 and the empty text below are the fallbacks handed to the readers, so a logged -1 need
    // not come from the server.
    const std::int32_t errorCode = SpObject::AsInt(arg, "error_code", -1, false);
    const std::string msg = SpObject::AsString(arg, "msg", "", false);
    GameLogger::LogFormat("{0}: {1}", errorCode, msg);
}
} // namespace hk
