/*
 * Connects scene objects to the audio service. ButtonSound adds a click listener when it wakes and
 * removes it when destroyed, while MusicOnStart makes a single request in Start. Both are offered
 * to scenes through the component registry.
 */
#include "audio/SceneSounds.h"

#include "audio/AudioMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace hk
{
void ButtonSound::Awake()
{
    engine::Button* button = gameObject()->GetComponent<engine::Button>();
    if (!button)
        return;
    m_button = button;
    // The name is read at each click, so a later change to audioName takes effect. The callback
    // holds this object's address, which is why OnDestroy must remove it.
    m_listener = button->onClick.AddListener([this] { AudioMgr::instance().PlaySound(audioName); });
}

void ButtonSound::OnDestroy()
{
    // Null when Awake found no button, in which case there is no listener to remove.
    if (engine::Button* button = m_button.Get())
        button->onClick.RemoveListener(m_listener);
}

void MusicOnStart::Start()
{
    // The last argument leaves other music channels playing; only the channel chosen for this row
    // is taken.
    AudioMgr::instance().PlayMusic(audioName, loop, fadeIn, false);
}

void RegisterAudioServiceComponents()
{
    engine::ComponentRegistry::Register<ButtonSound>("ButtonSound",
                                                     {engine::Field("audioName", &ButtonSound::audioName)});
    engine::ComponentRegistry::Register<MusicOnStart>("MusicOnStart",
                                                      {
                                                          engine::Field("audioName", &MusicOnStart::audioName),
                                                          engine::Field("loop", &MusicOnStart::loop),
                                                          engine::Field("fadeIn", &MusicOnStart::fadeIn),
                                                      });
}
} // namespace hk
