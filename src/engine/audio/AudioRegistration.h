#pragma once

namespace hk::engine
{
// Registers AudioSource with the component registry (fields loop, mute, volume).
void RegisterAudioComponents();
} // namespace hk::engine
