/*
 * Exposes assets, graphics, input controls and the sprite manager to scripts, and defines how
 * colours and rectangles cross between Lua tables and C++ values. Assets are handed out as raw
 * pointers, while a material, sprite or texture assigned to a widget goes through ShareOf, which
 * makes the widget a co-owner. Widget events are handed out as EventHandle objects that test the
 * widget on each use; the listeners themselves stay in the widget's event. Base classes are
 * registered before the classes that name them, so the order of the registrations matters.
 */
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "res/SpriteManager.h"
#include "script/api/Callbacks.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

#include <stdexcept>

// Colours cross as tables {r=, g=, b=, a=} (a defaults to 1), rectangles as {x=, y=, width=, height=}.
namespace hk::lua
{
template <> struct Stack<engine::Color>
{
    static bool Is(lua_State* L, int i, bool lenient)
    {
        // Only r, g and b are required: {r=1, g=0, b=0} passes, and Get supplies the alpha.
        i = detail::AbsIndex(L, i);
        return lua_type(L, i) == LUA_TTABLE && detail::HasNumberField(L, i, "r", lenient) &&
               detail::HasNumberField(L, i, "g", lenient) && detail::HasNumberField(L, i, "b", lenient);
    }
    static engine::Color Get(lua_State* L, int i)
    {
        // The push below moves the top of the stack, so an index of -1 would then name the key and
        // not the colour table; the absolute index keeps naming the table.
        i = detail::AbsIndex(L, i);
        lua_pushstring(L, "a");
        lua_rawget(L, i);
        // Only a real number counts as alpha. A missing field or a string such as "0.5" leaves
        // this false and the colour opaque, and the raw read above doesn't see a value supplied
        // through a metatable.
        const bool hasAlpha = lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
        return {detail::NumberField(L, i, "r"), detail::NumberField(L, i, "g"), detail::NumberField(L, i, "b"),
                hasAlpha ? detail::NumberField(L, i, "a") : 1.0f};
    }
    static void Push(lua_State* L, const engine::Color& c)
    {
        // Room for four named fields is reserved at once, so the table need not grow while they
        // are set.
        lua_createtable(L, 0, 4);
        detail::SetNumberField(L, "r", c.r);
        detail::SetNumberField(L, "g", c.g);
        detail::SetNumberField(L, "b", c.b);
        detail::SetNumberField(L, "a", c.a);
    }
    static std::string Name() { return "Color"; }
};

template <> struct Stack<engine::Rect>
{
    static bool Is(lua_State* L, int i, bool lenient)
    {
        // All four fields are required, unlike a colour's alpha: {x=0, y=0, width=10} is refused.
        i = detail::AbsIndex(L, i);
        return lua_type(L, i) == LUA_TTABLE && detail::HasNumberField(L, i, "x", lenient) &&
               detail::HasNumberField(L, i, "y", lenient) && detail::HasNumberField(L, i, "width", lenient) &&
               detail::HasNumberField(L, i, "height", lenient);
    }
    static engine::Rect Get(lua_State* L, int i)
    {
        i = detail::AbsIndex(L, i);
        return {detail::NumberField(L, i, "x"), detail::NumberField(L, i, "y"), detail::NumberField(L, i, "width"),
                detail::NumberField(L, i, "height")};
    }
    static void Push(lua_State* L, const engine::Rect& r)
    {
        lua_createtable(L, 0, 4);
        detail::SetNumberField(L, "x", r.x);
        detail::SetNumberField(L, "y", r.y);
        detail::SetNumberField(L, "width", r.width);
        detail::SetNumberField(L, "height", r.height);
    }
    static std::string Name() { return "Rect"; }
};
} // namespace hk::lua

namespace hk
{
namespace
{
using namespace engine;
constexpr const char* MODULE = "Engine";

// Scripts reach assets without owning them; a widget that keeps one takes a share of it.
template <class T> std::shared_ptr<T> ShareOf(T* asset)
{
    // A null asset gives an empty share, which lets the setters below clear a widget's material,
    // sprite or texture.
    if (!asset)
        return nullptr;
    // Joins the ownership that already exists; a shared_ptr made from the raw pointer would start
    // a second count and delete the asset twice. The result is empty for an object that no
    // shared_ptr owns, and that case is refused below.
    std::shared_ptr<T> shared = asset->weak_from_this().lock();
    if (!shared)
        throw std::invalid_argument("'" + asset->name() + "' is not a shared asset");
    return shared;
}

// A widget's event as scripts hold it: the widget stays the owner, and a handle kept after the
// widget is gone fails clearly instead of reaching freed memory.
template <class... A> struct EventHandle
{
    Ref<Component> widget;
    // Points into the widget and is not cleared when the widget goes, so it may be followed only
    // after the widget reference has been tested, as Get does.
    WidgetEvent<A...>* event;

    WidgetEvent<A...>& Get() const
    {
        if (!widget)
            throw MissingReferenceError("the widget of this event has been destroyed");
        return *event;
    }
};

// The event must be a member of the widget passed with it, since only that widget's life is
// checked. Each call makes a new handle: reading onClick twice gives two handles on one event, and
// a listener added through the first can be removed through the second.
template <class C, class... A> std::unique_ptr<EventHandle<A...>> HandleOf(C& widget, WidgetEvent<A...>& event)
{
    return std::make_unique<EventHandle<A...>>(EventHandle<A...>{&widget, &event});
}

// A run-time listener made from a Lua function, which it remembers for RemoveListener.
template <class... A> struct LuaListener
{
    // Kept beside the wrapped call because two std::function objects can't be compared with each
    // other; RemoveListener compares this function instead.
    lua::LuaFunction fn;
    std::function<void(A...)> call;

    void operator()(A... a) const { call(a...); }
};

// Registers the handle type for one argument list. The C++ type of a handle depends on that list,
// so each list used by a widget's event needs its own registration under its own name. The entries
// reach the event through Get, so using a handle after its widget is destroyed raises an error.
template <class... A> void RegisterEvent(lua::LuaState& state, const std::string& name)
{
    using Handle = EventHandle<A...>;
    lua::Class<Handle>(state, name, MODULE)
        .Method("AddListener",
                [](Handle& h, const lua::LuaFunction& fn) {
                    h.Get().AddListener(LuaListener<A...>{fn, WrapLuaFunction<A...>(fn)});
                })
        // A callback object (Engine.Action(fn) and the like).
        .Method("AddListener", [](Handle& h, std::function<void(A...)> fn) { h.Get().AddListener(std::move(fn)); })
        .Method("RemoveListener",
                [&state](Handle& h, const lua::LuaFunction& fn)
                {
                    lua_State* L = state.L();
                    return h.Get().RemoveListenerWhere(
                        [&](const std::function<void(A...)>& callback)
                        {
                            // Null unless the stored callable is exactly this LuaListener type, so
                            // listeners added as callback objects are passed over and stay
                            // registered.
                            const auto* listener = callback.template target<LuaListener<A...>>();
                            if (!listener)
                                return false;
                            listener->fn.Push(L);
                            fn.Push(L);
                            // Raw equality compares identity and runs no metamethod, so the script
                            // must pass the very function it added. Writing the same function
                            // expression out again in the call makes another value and removes
                            // nothing.
                            const bool same = lua_rawequal(L, -1, -2) != 0;
                            // Popped on each test, so the stack does not grow with the number of
                            // listeners.
                            lua_pop(L, 2);
                            return same;
                        });
                })
        .Method("RemoveAllListeners", [](Handle& h) { h.Get().RemoveAllListeners(); })
        .Method("Invoke", [](Handle& h, A... a) { h.Get().Invoke(a...); })
        .Method("GetPersistentEventCount", [](Handle& h) { return h.Get().GetPersistentEventCount(); });
}

// A property given only a getter can't be assigned by scripts; Material's color is the one
// property here opened for writing.
void RegisterAssets(lua::LuaState& state)
{
    lua::Class<Texture2D>(state, "Texture2D", MODULE)
        .Base<Object>()
        .Property<&Texture2D::width>("width")
        .Property<&Texture2D::height>("height")
        .Method<&Texture2D::Apply>("Apply")
        // The PNG file's bytes as a Lua string.
        .Method("EncodeToPNG",
                [](Texture2D& t)
                {
                    const std::vector<std::uint8_t> png = t.EncodeToPNG();
                    // Built from the byte range and not as a C string, because PNG data contains
                    // zero bytes that would cut it short.
                    return std::string(png.begin(), png.end());
                });
    lua::Class<Sprite>(state, "Sprite", MODULE)
        .Base<Object>()
        .Property("texture", [](Sprite& s) { return s.texture().get(); })
        .Property("rect", [](Sprite& s) { return s.rect(); })
        .Property("textureRect", [](Sprite& s) { return s.textureRect(); })
        .Property<&Sprite::pivot>("pivot");
    lua::Class<SpriteAtlas>(state, "SpriteAtlas", MODULE)
        .Base<Object>()
        .Method("GetSprite", [](SpriteAtlas& a, const std::string& name) { return a.GetSprite(name).get(); })
        .Property<&SpriteAtlas::spriteCount>("spriteCount");
    lua::Class<Material>(state, "Material", MODULE)
        .Base<Object>()
        .Property<&Material::shaderName>("shaderName")
        .Property("color", &Material::color, lua::rw);
}

void RegisterGraphics(lua::LuaState& state)
{
    // ShareOf throws before the assignment happens, so a material that isn't a shared asset raises
    // an error and leaves the old one in place. Image's sprite and RawImage's texture follow the
    // same pattern.
    lua::Class<Graphic>(state, "Graphic", MODULE)
        .Base<Behaviour>()
        .Property("color", &Graphic::color, lua::rw)
        .Property("raycastTarget", &Graphic::raycastTarget, lua::rw)
        .Property(
            "material", [](Graphic& g) { return g.material.get(); },
            [](Graphic& g, Material* m) { g.material = ShareOf(m); });
    lua::Class<Text>(state, "Text", MODULE)
        .Base<Graphic>()
        .Property("text", &Text::text, lua::rw)
        .Property("fontSize", &Text::fontSize, lua::rw)
        .Property("alignment", &Text::alignment, lua::rw)
        .Property("supportRichText", &Text::supportRichText, lua::rw);
    lua::Class<RichText>(state, "RichText", MODULE)
        .Base<Graphic>()
        .Property("text", &RichText::text, lua::rw)
        .Property("fontSize", &RichText::fontSize, lua::rw)
        .Property("alignment", &RichText::alignment, lua::rw)
        .Property("richText", &RichText::richText, lua::rw);
    lua::Class<Image>(state, "Image", MODULE)
        .Base<Graphic>()
        .Property(
            "sprite", [](Image& i) { return i.sprite.get(); }, [](Image& i, Sprite* s) { i.sprite = ShareOf(s); })
        .Property("preserveAspect", &Image::preserveAspect, lua::rw);
    lua::Class<RawImage>(state, "RawImage", MODULE)
        .Base<Graphic>()
        .Property(
            "texture", [](RawImage& r) { return r.texture.get(); },
            [](RawImage& r, Texture2D* t) { r.texture = ShareOf(t); })
        .Property("uvRect", &RawImage::uvRect, lua::rw);
}

void RegisterControls(lua::LuaState& state)
{
    RegisterEvent<>(state, "WidgetEvent");
    RegisterEvent<bool>(state, "WidgetEvent_bool");
    RegisterEvent<int>(state, "WidgetEvent_int");
    RegisterEvent<float>(state, "WidgetEvent_float");
    RegisterEvent<std::string>(state, "WidgetEvent_string");

    // targetGraphic is assigned directly, without ShareOf: it refers to another component and
    // takes no share in its ownership.
    lua::Class<Selectable>(state, "Selectable", MODULE)
        .Base<Behaviour>()
        .Property("interactable", &Selectable::interactable, lua::rw)
        .Property(
            "targetGraphic", [](Selectable& s) { return s.targetGraphic.Get(); },
            [](Selectable& s, Graphic* g) { s.targetGraphic = g; })
        .Property<&Selectable::image, &Selectable::SetImage>("image")
        .Method<&Selectable::IsInteractable>("IsInteractable");
    lua::Class<Button>(state, "Button", MODULE)
        .Base<Selectable>()
        .Property("onClick", [](Button& b) { return HandleOf(b, b.onClick); })
        .Method<&Button::Press>("Press");
    lua::Class<Toggle>(state, "Toggle", MODULE)
        .Base<Selectable>()
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Property(
            "graphic", [](Toggle& t) { return t.graphic.Get(); }, [](Toggle& t, Graphic* g) { t.graphic = g; })
        .Property("onValueChanged", [](Toggle& t) { return HandleOf(t, t.onValueChanged); })
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Method<&Toggle::Press>("Press");
    // value is written through SetValue, whereas minValue, maxValue and wholeNumbers are plain
    // fields. Assigning a limit runs no slider code, so the assignment by itself doesn't revisit
    // the current value.
    lua::Class<Slider>(state, "Slider", MODULE)
        .Base<Selectable>()
        .Property<&Slider::value, &Slider::SetValue>("value")
        .Property("minValue", &Slider::minValue, lua::rw)
        .Property("maxValue", &Slider::maxValue, lua::rw)
        .Property("wholeNumbers", &Slider::wholeNumbers, lua::rw)
        .Property<&Slider::normalizedValue>("normalizedValue")
        .Property("onValueChanged", [](Slider& s) { return HandleOf(s, s.onValueChanged); })
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Method<&Slider::Drag>("Drag");
    lua::Class<InputField>(state, "InputField", MODULE)
        .Base<Selectable>()
        .Property(
            "text", [](InputField& f) { return f.text(); },
            [](InputField& f, std::string t) { f.SetText(std::move(t)); })
        .Property(
            "textComponent", [](InputField& f) { return f.textComponent.Get(); },
            [](InputField& f, Text* t) { f.textComponent = t; })
        .Property("onValueChanged", [](InputField& f) { return HandleOf(f, f.onValueChanged); })
        .Property("onEndEdit", [](InputField& f) { return HandleOf(f, f.onEndEdit); })
        .Method<&InputField::SetTextWithoutNotify>("SetTextWithoutNotify")
        .Method<&InputField::EndEdit>("EndEdit")
        .Method<&InputField::Type>("Type");
    // The options getter returns a copy, so changing the list a script received leaves the
    // dropdown as it was; AddOptions and ClearOptions work on the dropdown itself.
    lua::Class<Dropdown>(state, "Dropdown", MODULE)
        .Base<Selectable>()
        .Property<&Dropdown::value, &Dropdown::SetValue>("value")
        .Property("options", [](Dropdown& d) { return d.options; })
        .Property(
            "captionText", [](Dropdown& d) { return d.captionText.Get(); },
            [](Dropdown& d, Text* t) { d.captionText = t; })
        .Property("onValueChanged", [](Dropdown& d) { return HandleOf(d, d.onValueChanged); })
        .Method<&Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Method<&Dropdown::Choose>("Choose")
        .Method<&Dropdown::AddOptions>("AddOptions")
        .Method<&Dropdown::ClearOptions>("ClearOptions")
        .Method<&Dropdown::RefreshShownValue>("RefreshShownValue");
}

void RegisterSpriteManager(lua::LuaState& state)
{
    using SM = SpriteManager;
    // Registered without a module, unlike the other classes here, so scripts find it as a global.
    // instance gives the address of the object that native code gets from SM::instance(), not a
    // copy. The casts choose one SetSprite overload for each widget type.
    lua::Class<SM>(state, "SpriteManager")
        .Constructor<>()
        .StaticProperty("instance", [] { return &SM::instance(); })
        .Method<&SM::Init>("Init")
        .Method("GetSprite", [](SM& m, const std::string& name) { return m.GetSprite(name).get(); })
        .Method<static_cast<void (SM::*)(Image*, const std::string&)>(&SM::SetSprite)>("SetSprite")
        .Method<static_cast<void (SM::*)(Button*, const std::string&)>(&SM::SetSprite)>("SetSprite")
        .Method<static_cast<void (SM::*)(RawImage*, const std::string&)>(&SM::SetSprite)>("SetSprite");
}
} // namespace

void RegisterWidgetApi(lua::LuaState& state)
{
    // Graphics name the asset types in their properties and controls name the graphics, so the
    // groups are registered in that order.
    RegisterAssets(state);
    RegisterGraphics(state);
    RegisterControls(state);
    RegisterSpriteManager(state);
}
} // namespace hk
