/*
 * Calls a behaviour's method by name through ListenerMethods::Call, on a given object or on one
 * looked up by name. SendMessage lets an exception of the method pass to its caller, while
 * SendMessageTo catches it and also logs a missing object or method.
 */
#include "engine/core/SendMessage.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/ListenerMethods.h"

namespace hk::engine
{
bool SendMessage(GameObject& target, std::string_view methodName, const std::optional<std::string>& argument)
{
    // If no component takes the string form, control falls through to the form without an
    // argument, and the argument is dropped.
    if (argument && ListenerMethods::Call(target, methodName, ListenerArgument(*argument)))
        return true;
    return ListenerMethods::Call(target, methodName, ListenerArgument());
}

bool SendMessageTo(std::string_view objectName, std::string_view methodName, const std::optional<std::string>& argument)
{
    GameObject* target = GameObject::Find(objectName);
    if (!target)
    {
        Debug::LogWarning("SendMessage " + std::string(methodName) + ": no object '" + std::string(objectName) + "'");
        return false;
    }
    try
    {
        if (SendMessage(*target, methodName, argument))
            return true;
    }
    catch (const std::exception& e)
    {
        // As for any engine callback: logged, and the caller goes on.
        Debug::LogException("SendMessage " + std::string(methodName) + " on '" + std::string(objectName) +
                            "' failed: " + e.what());
        // True because the message did reach a method; false is kept for a missing object or
        // method.
        return true;
    }
    Debug::LogWarning("SendMessage: '" + std::string(objectName) + "' has no method " + std::string(methodName));
    return false;
}
} // namespace hk::engine
