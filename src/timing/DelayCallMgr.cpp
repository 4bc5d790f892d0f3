/*
 * Turns each delayed call into a coroutine that waits and then runs its callback. A tagged call is
 * also kept in m_coFuncDic, where a later Call or Cancel with the same tag finds and stops it.
 */
#include "timing/DelayCallMgr.h"

#include "engine/core/GameObject.h"

namespace hk
{
DelayCallMgr* DelayCallMgr::instance()
{
    if (!s_instance)
    {
        auto* go = engine::GameObject::Create("DelayCallMgr");
        s_instance = go->AddComponent<DelayCallMgr>();
    }
    return s_instance.Get();
}

// The callback is taken by value because the coroutine outlives the call that made it; a reference
// would dangle after the wait.
engine::Routine DelayCallMgr::DelayRoutine(float delayTime, Action cb)
{
    co_await engine::WaitForSeconds{delayTime};
    cb();
}

void DelayCallMgr::Call(float delayTime, Action cb)
{
    Call(std::string_view(), delayTime, std::move(cb));
}

void DelayCallMgr::Call(std::string_view tag, float delayTime, Action cb)
{
    // An empty callback returns before the tag is looked at, so it does not cancel a pending call.
    if (!cb)
        return;
    engine::Routine routine = DelayRoutine(delayTime, std::move(cb));
    if (tag.empty())
    {
        StartCoroutine(std::move(routine));
        return;
    }
    std::string key(tag);
    if (auto it = m_coFuncDic.find(key); it != m_coFuncDic.end())
    {
        StopCoroutine(it->second);
        m_coFuncDic.erase(it);
    }
    // The routine waits before its first step, so starting it runs no callback yet.
    m_coFuncDic[key] = StartCoroutine(std::move(routine));
}

void DelayCallMgr::Cancel(std::string_view tag)
{
    auto it = m_coFuncDic.find(std::string(tag));
    if (it == m_coFuncDic.end())
        return;
    StopCoroutine(it->second);
    m_coFuncDic.erase(it);
}

void DelayCallMgr::Clear()
{
    StopAllCoroutines();
    m_coFuncDic.clear();
}
} // namespace hk
