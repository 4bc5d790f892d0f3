#pragma once
// Runs a callback once after a delay in seconds of game time, optionally under a tag through
// which a pending call is replaced or cancelled. Main thread only.

#include "engine/core/Behaviour.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hk
{
class DelayCallMgr : public engine::Behaviour
{
public:
    using Action = std::function<void()>;

    // The service, made on a new scene object "DelayCallMgr" when none exists (never made, or
    // its object was destroyed: the new one starts with no tags).
    static DelayCallMgr* instance();

    void Call(float delayTime, Action cb);
    // An empty tag is no tag: the call can then only be stopped by Clear.
    void Call(std::string_view tag, float delayTime, Action cb);
    void Cancel(std::string_view tag);
    void Clear();

    // Tags registered so far; an entry stays after its call has run until reused or cancelled.
    std::size_t TagCount() const { return m_coFuncDic.size(); }

private:
    static engine::Routine DelayRoutine(float delayTime, Action cb);

    static inline engine::Ref<DelayCallMgr> s_instance;
    std::unordered_map<std::string, engine::Coroutine> m_coFuncDic;
};
} // namespace hk
