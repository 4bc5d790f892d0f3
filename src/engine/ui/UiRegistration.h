#pragma once

namespace hk::engine
{
// Registers the widgets with the component registry, under the type names that scenes and
// templates use: Text, RichText, Image, RawImage, Button, Toggle, Slider, InputField, Dropdown.
void RegisterUiComponents();
} // namespace hk::engine
