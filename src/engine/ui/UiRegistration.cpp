/*
 * Describes the widgets as data: each type gets a name and a list of named fields that point at
 * its members. Helper templates append the fields that graphics or selectable widgets have in
 * common, so each registration lists just what is particular to its type. Fields reach members
 * directly, without the setters, so loaded values fire no events. A second table, at the end,
 * names the setters that stored listeners can call, and those do notify.
 */
#include "engine/ui/UiRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ListenerMethods.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace hk::engine
{
namespace
{
// An event's stored listeners as a listeners field.
template <class C, class... Args> FieldInfo EventField(std::string name, WidgetEvent<Args...> C::*event)
{
    // The lambda keeps the member pointer, not an object, so one description serves every instance
    // of C. It returns the address of the stored listener list as void*, and the Listeners kind is
    // what tells a reader how to treat it. The static_cast is not checked at run time, so the
    // component passed in must really be a C.
    return FieldInfo{std::move(name),
                     FieldKind::Listeners,
                     [event](Component& c) -> void* { return &(static_cast<C&>(c).*event).persistentListeners(); },
                     &detail::RefOpsOf<Object>(),
                     {}};
}

// Takes the type's own fields by value, appends the shared ones and returns the list, so the
// shared fields come last.
template <class C> std::vector<FieldInfo> GraphicFields(std::vector<FieldInfo> own)
{
    // For an inherited member, &C::raycastTarget has the type of a pointer into the base class.
    // The cast turns it into a pointer into C, so the field is described as belonging to the
    // registered type like its neighbours.
    own.push_back(Field("raycastTarget", static_cast<bool C::*>(&C::raycastTarget)));
    own.push_back(Field("color", static_cast<Color C::*>(&C::color)));
    return own;
}

// The counterpart for widgets built on Selectable; their events and values stay in the list each
// type passes in.
template <class C> std::vector<FieldInfo> SelectableFields(std::vector<FieldInfo> own)
{
    own.push_back(Field("interactable", static_cast<bool C::*>(&C::interactable)));
    own.push_back(Field("targetGraphic", static_cast<Ref<Graphic> C::*>(&C::targetGraphic)));
    return own;
}
} // namespace

// Toggle and Slider declare this function a friend, which is what lets it point at their private
// m_isOn and m_value.
void RegisterUiComponents()
{
    // alignment is a plain int holding a TextAnchor value, for example 4 for MIDDLE_CENTER.
    ComponentRegistry::Register<Text>("Text", GraphicFields<Text>({
                                                  Field("text", &Text::text),
                                                  Field("fontSize", &Text::fontSize),
                                                  Field("alignment", &Text::alignment),
                                                  Field("supportRichText", &Text::supportRichText),
                                                  Field("font", &Text::font),
                                                  Field("horizontalOverflow", &Text::horizontalOverflow),
                                                  Field("verticalOverflow", &Text::verticalOverflow),
                                                  Field("lineSpacing", &Text::lineSpacing),
                                              }));
    // Close to Text but not interchangeable with it: fontSize is a float here, and the markup
    // switch is called richText, not supportRichText.
    ComponentRegistry::Register<RichText>("RichText", GraphicFields<RichText>({
                                                          Field("text", &RichText::text),
                                                          Field("fontSize", &RichText::fontSize),
                                                          Field("alignment", &RichText::alignment),
                                                          Field("richText", &RichText::richText),
                                                      }));
    ComponentRegistry::Register<Image>("Image", GraphicFields<Image>({
                                                    Field("preserveAspect", &Image::preserveAspect),
                                                    AssetField("sprite", &Image::sprite, &Graphic::assetMissing),
                                                    Field("type", &Image::type),
                                                    Field("fillMethod", &Image::fillMethod),
                                                    Field("fillOrigin", &Image::fillOrigin),
                                                    Field("fillAmount", &Image::fillAmount),
                                                    Field("fillCenter", &Image::fillCenter),
                                                    Field("fillClockwise", &Image::fillClockwise),
                                                    Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier),
                                                }));
    ComponentRegistry::Register<RawImage>("RawImage",
                                          GraphicFields<RawImage>({
                                              AssetField("texture", &RawImage::texture, &Graphic::assetMissing),
                                          }));
    // The mask has no settings; its presence, active and enabled, is all that counts, so its field
    // list is empty.
    ComponentRegistry::Register<RectMask2D>("RectMask2D", {});
    // Does not go through GraphicFields: it lists its own color, has no raycastTarget field, and
    // uses its own assetMissing member.
    ComponentRegistry::Register<SpriteRenderer>(
        "SpriteRenderer", {
                              AssetField("sprite", &SpriteRenderer::sprite, &SpriteRenderer::assetMissing),
                              Field("color", &SpriteRenderer::color),
                              Field("sortingOrder", &SpriteRenderer::sortingOrder),
                          });
    ComponentRegistry::Register<Button>("Button", SelectableFields<Button>({
                                                      EventField("onClick", &Button::onClick),
                                                  }));
    // isOn writes m_isOn without calling Set, so loading neither notifies nor touches the check
    // mark; OnEnable brings the mark in line later.
    ComponentRegistry::Register<Toggle>("Toggle", SelectableFields<Toggle>({
                                                      Field("isOn", &Toggle::m_isOn),
                                                      Field("graphic", &Toggle::graphic),
                                                      EventField("onValueChanged", &Toggle::onValueChanged),
                                                  }));
    // value writes m_value unclamped, so the order of the range fields does not matter. Slider's
    // Awake then clamps it silently and draws the bar: a stored 15 in a range of 0 to 10 becomes
    // 10.
    ComponentRegistry::Register<Slider>("Slider", SelectableFields<Slider>({
                                                      Field("minValue", &Slider::minValue),
                                                      Field("maxValue", &Slider::maxValue),
                                                      Field("wholeNumbers", &Slider::wholeNumbers),
                                                      Field("fillRect", &Slider::fillRect),
                                                      Field("value", &Slider::m_value),
                                                      EventField("onValueChanged", &Slider::onValueChanged),
                                                  }));
    // The two events are separate fields, each with its own stored listener list.
    ComponentRegistry::Register<InputField>("InputField", SelectableFields<InputField>({
                                                              Field("text", &InputField::m_text),
                                                              Field("textComponent", &InputField::textComponent),
                                                              EventField("onValueChanged", &InputField::onValueChanged),
                                                              EventField("onEndEdit", &InputField::onEndEdit),
                                                          }));
    ComponentRegistry::Register<Dropdown>("Dropdown", SelectableFields<Dropdown>({
                                                          Field("options", &Dropdown::options),
                                                          Field("value", &Dropdown::m_value),
                                                          Field("captionText", &Dropdown::captionText),
                                                          EventField("onValueChanged", &Dropdown::onValueChanged),
                                                      }));

    // What stored listeners can set on other widgets.
    ListenerMethods::Register<Toggle>("SetIsOn", &Toggle::SetIsOn);
    // This is the notifying setter, so a stored listener that moves a slider can set off that
    // slider's own listeners. Two sliders with equal ranges that pass their values to each other
    // still stop: the first already holds the value when it comes back, and Set returns early.
    ListenerMethods::Register<Slider>("SetValue", &Slider::SetValue);
    // Shares its method name with the slider's entry; the type argument tells them apart.
    ListenerMethods::Register<Dropdown>("SetValue", &Dropdown::SetValue);
    ListenerMethods::Register<InputField>("SetText", &InputField::SetText);
}
} // namespace hk::engine
