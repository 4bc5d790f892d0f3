#pragma once
// Two scene components that let a scene use the audio service without scripts: a button that
// plays a sound when clicked, and music that starts with the object's first update (after the
// start-up has initialised the service, which happens when the start-up object wakes).

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"

#include <cstdint>
#include <string>

namespace hk
{
class ButtonSound : public engine::Behaviour
{
public:
    // A sound name of the table "audioConfig".
    std::string audioName;

    // Listens to the Button on the same object (none: nothing to listen to).
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Button> m_button;
    std::uint64_t m_listener = 0;
};

class MusicOnStart : public engine::Behaviour
{
public:
    std::string audioName;
    bool loop = true;
    bool fadeIn = false;

    void Start() override;
};

// Registers ButtonSound and MusicOnStart with the component registry under those names.
void RegisterAudioServiceComponents();
} // namespace hk
