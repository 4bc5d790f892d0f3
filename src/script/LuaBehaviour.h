#pragma once
// A behaviour that hands its life-cycle and clicks to Lua functions named after its scene
// object: NAME.Awake(gameObject), NAME.Start(), NAME.OnClick([go]). The name is read at each
// call, so a renamed object calls the functions of its new name.

#include "app/Base.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Ref.h"
#include "script/binding/LuaRef.h"

#include <string>
#include <unordered_map>

namespace hk
{
class LuaBehaviour : public Base
{
public:
    // The text handed over by OnInit.
    std::string data;
    // The archive handed over by OnInit; the source of LoadAsset. Its loader owns it.
    engine::Ref<engine::AssetBundle> bundle;
    // Click handlers by scene object name.
    std::unordered_map<std::string, lua::LuaFunction> buttons;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnClick();
    void OnClickEvent(engine::GameObject* go);
    void OnInit(engine::AssetBundle* archive, const std::string& text);
    // The template `name` of the stored archive; null without an archive or such a template.
    engine::GameObject* LoadAsset(const std::string& name);
    void RemoveClick(engine::GameObject* go);
    void ClearClick();

private:
    std::string ObjectName() const;
};
} // namespace hk
