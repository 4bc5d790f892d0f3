/*
 * Forwards advertising requests from PanelMgr to a behaviour found in the scene. SetAds, InitAds
 * and ShowAds all go through FindAds first and return at once when it gives null, so no pointer to
 * the behaviour is held between calls. Requests are not queued: one made while the object is
 * absent is dropped after the warning.
 */
#include "app/GameLogger.h"
#include "platform/test.h"
#include "ui/PanelMgr.h"

#include <vector>

namespace hk
{
namespace
{
using platform::test;

// The advertising behaviour, or null after the warning that names what is missing.
test* FindAds(const char* operation)
{
    engine::GameObject* go = engine::GameObject::Find(test::OBJECT_NAME);
    if (!go)
    {
        GameLogger::LogWarning(std::string("PanelMgr.") + operation + ": no scene object \"" + test::OBJECT_NAME +
                               "\"; nothing sent");
        return nullptr;
    }
    test* ads = go->GetComponent<test>();
    if (!ads)
        GameLogger::LogWarning(std::string("PanelMgr.") + operation + ": the scene object \"" + test::OBJECT_NAME +
                               "\" has no test behaviour; nothing sent");
    return ads;
}

// Gives at least one part: "a__c" becomes "a", "" and "c", and an empty text becomes one empty
// part.
std::vector<std::string> SplitAtUnderscores(const std::string& data)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;)
    {
        std::size_t end = data.find('_', begin);
        parts.push_back(data.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}
} // namespace

void PanelMgr::SetAds(const std::string& data)
{
    test* ads = FindAds("SetAds");
    if (!ads)
        return;
    std::vector<std::string> parts = SplitAtUnderscores(data);
    // The size here is 1 or 2, which selects the wording: "a" lacks both ids, "a_b" only the last.
    // Returning before the assignments leaves the three earlier values untouched.
    if (parts.size() < 3)
    {
        GameLogger::LogWarning(std::string("PanelMgr.SetAds: the data has no ") +
                               (parts.size() == 1 ? "APPID and no ADSID" : "ADSID") +
                               " (expected PT_APPID_ADSID); nothing set");
        return;
    }
    ads->PT = parts[0];
    ads->APPID = parts[1];
    ads->ADSID = parts[2];
}

void PanelMgr::InitAds()
{
    if (test* ads = FindAds("InitAds"))
        ads->InitAds();
}

void PanelMgr::ShowAds(std::function<void()> callBack)
{
    test* ads = FindAds("ShowAds");
    if (!ads)
        return;
    // Stored before the request, so a reward raised during the call already finds it.
    ads->callBack = std::move(callBack);
    ads->ShowAds();
}
} // namespace hk
