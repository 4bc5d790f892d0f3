#pragma once
// The bridge to the Java side of an Android build: an object of a named Java class, made with
// constructor arguments, whose instance methods are called by name with string, number and
// bool arguments. The Java side calls back into the scene by object and method name
// (AndroidBridge::UnitySendMessage, over the engine's message-by-name facility).
//
// This engine runs on the desktop, where no Java virtual machine exists: every creation and
// call is recorded, in order, and logged, so that developers see what a device would do and
// tests read the record and answer with the calls the Java side would make.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hk::engine
{
// The Java argument kinds: boolean, int, long, float, double, String.
using AndroidValue = std::variant<bool, std::int32_t, std::int64_t, float, double, std::string>;

inline AndroidValue ToAndroidValue(bool v)
{
    return v;
}
inline AndroidValue ToAndroidValue(std::int32_t v)
{
    return v;
}
inline AndroidValue ToAndroidValue(std::int64_t v)
{
    return v;
}
inline AndroidValue ToAndroidValue(float v)
{
    return v;
}
inline AndroidValue ToAndroidValue(double v)
{
    return v;
}
inline AndroidValue ToAndroidValue(std::string v)
{
    return AndroidValue(std::in_place_type<std::string>, std::move(v));
}
inline AndroidValue ToAndroidValue(const char* v)
{
    return AndroidValue(std::in_place_type<std::string>, v);
}

// One entry of the desktop record.
struct AndroidCall
{
    enum class Kind
    {
        New,  // a constructor: `method` is empty
        Call, // an instance method
    };
    Kind kind;
    std::string className;
    int instance; // numbers the objects from 1, in order of creation
    std::string method;
    std::vector<AndroidValue> args;
};

class AndroidJavaObject
{
public:
    AndroidJavaObject(std::string className, std::vector<AndroidValue> args);
    template <class... A>
    explicit AndroidJavaObject(std::string className, A&&... args)
        : AndroidJavaObject(std::move(className), std::vector<AndroidValue>{ToAndroidValue(std::forward<A>(args))...})
    {
    }

    void Call(std::string_view methodName, std::vector<AndroidValue> args);
    template <class... A> void Call(std::string_view methodName, A&&... args)
    {
        Call(methodName, std::vector<AndroidValue>{ToAndroidValue(std::forward<A>(args))...});
    }

    const std::string& className() const { return m_className; }
    int instance() const { return m_instance; }

private:
    std::string m_className;
    int m_instance;
};

class AndroidBridge
{
public:
    // Every creation and call so far, in order (a copy).
    static std::vector<AndroidCall> Record();
    static void ClearRecord();

    // What the Java side calls to reach the scene: the method `methodName` of the object
    // `objectName`, with `message` as its string argument (see SendMessageTo). False when the
    // object or method is missing, which is one warning.
    static bool UnitySendMessage(std::string_view objectName, std::string_view methodName, const std::string& message);

    // "name(arg, ...)" with strings quoted, as the log shows a call.
    static std::string Describe(std::string_view name, const std::vector<AndroidValue>& args);

private:
    friend class AndroidJavaObject;
    static int Add(AndroidCall call);
};
} // namespace hk::engine
