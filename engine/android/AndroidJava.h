// The bridge to Java classes, over a registry of stand-in plug-in classes.
//
//   engine::AndroidJavaClass cls("com.zorvagames.device.DeviceUtils");
//   std::string id = cls.CallStatic<std::string>("GetDeviceID");
//
// A missing class or method raises engine::JavaException, as on a device without the plug-in. Stand-ins
// answer with facts of this machine where that means something; tests register their own classes.
// Calls may come from any thread; a registered method runs on the calling thread.
#pragma once

#include "engine/core/Errors.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

struct JavaInstance;

// A value crossing the bridge. std::monostate is Java's null.
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                               std::vector<uint8_t>, std::shared_ptr<JavaInstance>>;
using JavaArgs = std::vector<JavaValue>;
using JavaMethod = std::function<JavaValue(const JavaArgs&)>;
using JavaInstanceMethod = std::function<JavaValue(JavaInstance&, const JavaArgs&)>;

// State of one constructed Java object.
struct JavaInstance {
    std::string className;
    std::map<std::string, JavaValue> fields;
};

// A stand-in Java class: static methods, a constructor, instance methods.
struct JavaClassDef {
    std::map<std::string, JavaMethod> staticMethods;
    std::function<void(JavaInstance&, const JavaArgs&)> constructor; // empty: no public constructor
    std::map<std::string, JavaInstanceMethod> methods;
};

class JavaRegistry {
public:
    // Adds or replaces a class. Adding methods to an existing class: Define(name).staticMethods[...] = ...
    static void Register(const std::string& className, JavaClassDef def);
    static JavaClassDef& Define(const std::string& className);
    static void Unregister(const std::string& className);
    // Restores the stand-ins this machine offers (tests call it between cases).
    static void ResetToDefaults();
    static bool Has(const std::string& className);

    // Class handles opened and not yet released, for tests of handle discipline.
    static int OpenHandles();

private:
    friend class AndroidJavaClass;
    friend class AndroidJavaObject;
    static std::shared_ptr<const JavaClassDef> Find(const std::string& className);
};

namespace detail {
template <class R>
R FromJava(const JavaValue& v, const std::string& what) {
    if constexpr (std::is_same_v<R, JavaValue>) {
        return v;
    } else if constexpr (std::is_same_v<R, std::string>) {
        if (std::holds_alternative<std::monostate>(v)) return {};
        if (auto* s = std::get_if<std::string>(&v)) return *s;
    } else if constexpr (std::is_same_v<R, int64_t>) {
        if (auto* i = std::get_if<int64_t>(&v)) return *i;
        if (auto* i = std::get_if<int32_t>(&v)) return *i;
    } else if constexpr (std::is_same_v<R, double>) {
        if (auto* d = std::get_if<double>(&v)) return *d;
        if (auto* f = std::get_if<float>(&v)) return *f;
    } else if constexpr (std::is_same_v<R, std::vector<uint8_t>>) {
        if (std::holds_alternative<std::monostate>(v)) return {};
        if (auto* b = std::get_if<std::vector<uint8_t>>(&v)) return *b;
    } else {
        if (auto* r = std::get_if<R>(&v)) return *r;
    }
    throw JavaException("java.lang.ClassCastException: unexpected return type of " + what);
}
} // namespace detail

// A handle on a Java class; opening it looks the class up, Dispose (or the destructor) releases it.
class AndroidJavaClass {
public:
    explicit AndroidJavaClass(const std::string& className);
    ~AndroidJavaClass();
    AndroidJavaClass(const AndroidJavaClass&) = delete;
    AndroidJavaClass& operator=(const AndroidJavaClass&) = delete;

    void Dispose();
    const std::string& className() const { return name_; }

    template <class R = void, class... A>
    R CallStatic(const std::string& method, A&&... args) {
        JavaValue v = Invoke(method, JavaArgs{JavaValue(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return detail::FromJava<R>(v, name_ + "." + method);
    }

private:
    JavaValue Invoke(const std::string& method, const JavaArgs& args);
    std::string name_;
    std::shared_ptr<const JavaClassDef> def_;
};

// An instance of a Java class, made through the class's constructor.
class AndroidJavaObject {
public:
    template <class... A>
    explicit AndroidJavaObject(const std::string& className, A&&... args)
        : AndroidJavaObject(ArgsTag{}, className, JavaArgs{JavaValue(std::forward<A>(args))...}) {}
    ~AndroidJavaObject();
    AndroidJavaObject(const AndroidJavaObject&) = delete;
    AndroidJavaObject& operator=(const AndroidJavaObject&) = delete;

    void Dispose();

    template <class R = void, class... A>
    R Call(const std::string& method, A&&... args) {
        JavaValue v = Invoke(method, JavaArgs{JavaValue(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return detail::FromJava<R>(v, name_ + "." + method);
    }
    // A static method of the object's class, called through the instance.
    template <class R = void, class... A>
    R CallStatic(const std::string& method, A&&... args) {
        JavaValue v = InvokeStatic(method, JavaArgs{JavaValue(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return detail::FromJava<R>(v, name_ + "." + method);
    }

private:
    struct ArgsTag {};
    AndroidJavaObject(ArgsTag, const std::string& className, const JavaArgs& args);
    JavaValue Invoke(const std::string& method, const JavaArgs& args);
    JavaValue InvokeStatic(const std::string& method, const JavaArgs& args);
    std::string name_;
    std::shared_ptr<const JavaClassDef> def_;
    std::shared_ptr<JavaInstance> self_;
};

// Installs this machine's stand-in plug-in classes into the registry (StandInPlugins.cpp).
void InstallStandInPlugins();

} // namespace engine
