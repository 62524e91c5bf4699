/*
 * Resolves Java class names against one process-wide map of definitions and runs the C++ function
 * stored under a method's name. The map is guarded by one mutex and gets its default classes on
 * first use. Opening a handle takes shared ownership of the definition, so calls run without the
 * registry lock, and a class unregistered or replaced later still works through handles already
 * open. Dispose gives up that share, after which calls throw.
 */
#include "engine/android/AndroidJava.h"

#include <atomic>
#include <mutex>

namespace engine {
namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<JavaClassDef>> classes;
    bool defaultsInstalled = false;
};
Registry& R() {
    static Registry r;
    return r;
}
std::atomic<int> g_openHandles{0};

// Installs outside the lock, with the flag already set: the installers call Register and Define,
// which come back here and then lock the same non-recursive mutex.
void EnsureDefaults() {
    bool install = false;
    {
        std::lock_guard lock(R().mutex);
        if (!R().defaultsInstalled) {
            R().defaultsInstalled = true;
            install = true;
        }
    }
    if (install) InstallStandInPlugins();
}
} // namespace

void JavaRegistry::Register(const std::string& className, JavaClassDef def) {
    EnsureDefaults();
    std::lock_guard lock(R().mutex);
    // Puts a new definition in the slot rather than overwriting the old one, which open handles
    // may still share.
    R().classes[className] = std::make_shared<JavaClassDef>(std::move(def));
}

JavaClassDef& JavaRegistry::Define(const std::string& className) {
    EnsureDefaults();
    std::lock_guard lock(R().mutex);
    // An existing definition is returned itself, so methods added to it also show through open
    // handles.
    auto& slot = R().classes[className];
    if (!slot) slot = std::make_shared<JavaClassDef>();
    return *slot;
}

void JavaRegistry::Unregister(const std::string& className) {
    EnsureDefaults();
    std::lock_guard lock(R().mutex);
    R().classes.erase(className);
}

void JavaRegistry::ResetToDefaults() {
    {
        std::lock_guard lock(R().mutex);
        R().classes.clear();
        // Set even if nothing was installed yet; otherwise the first Register during the install
        // below would start a second one.
        R().defaultsInstalled = true;
    }
    InstallStandInPlugins();
}

bool JavaRegistry::Has(const std::string& className) { return Find(className) != nullptr; }

int JavaRegistry::OpenHandles() { return g_openHandles.load(); }

std::shared_ptr<const JavaClassDef> JavaRegistry::Find(const std::string& className) {
    EnsureDefaults();
    std::lock_guard lock(R().mutex);
    auto it = R().classes.find(className);
    if (it == R().classes.end()) return nullptr;
    return it->second;
}

AndroidJavaClass::AndroidJavaClass(const std::string& className) : name_(className) {
    def_ = JavaRegistry::Find(className);
    if (!def_) throw JavaException("java.lang.ClassNotFoundException: " + className);
    // Counted last, because a constructor that throws gets no destructor call to take the count
    // back.
    ++g_openHandles;
}

AndroidJavaClass::~AndroidJavaClass() { Dispose(); }

void AndroidJavaClass::Dispose() {
    // A non-null def_ marks the handle as open, so Dispose followed by the destructor lowers the
    // count once.
    if (def_) {
        def_.reset();
        --g_openHandles;
    }
}

namespace {
JavaValue CallStaticOf(const JavaClassDef& def, const std::string& className, const std::string& method,
                       const JavaArgs& args) {
    auto it = def.staticMethods.find(method);
    if (it == def.staticMethods.end())
        throw JavaException("java.lang.NoSuchMethodError: no static method " + method + " in " + className);
    return it->second(args);
}
} // namespace

JavaValue AndroidJavaClass::Invoke(const std::string& method, const JavaArgs& args) {
    if (!def_) throw JavaException("java.lang.IllegalStateException: class handle released: " + name_);
    return CallStaticOf(*def_, name_, method, args);
}

AndroidJavaObject::AndroidJavaObject(ArgsTag, const std::string& className, const JavaArgs& args) : name_(className) {
    def_ = JavaRegistry::Find(className);
    if (!def_) throw JavaException("java.lang.ClassNotFoundException: " + className);
    if (!def_->constructor) throw JavaException("java.lang.NoSuchMethodError: no constructor in " + className);
    self_ = std::make_shared<JavaInstance>();
    self_->className = className;
    // May throw as well, hence the count is raised only afterwards.
    def_->constructor(*self_, args);
    ++g_openHandles;
}

AndroidJavaObject::~AndroidJavaObject() { Dispose(); }

void AndroidJavaObject::Dispose() {
    if (def_) {
        def_.reset();
        self_.reset();
        --g_openHandles;
    }
}

JavaValue AndroidJavaObject::Invoke(const std::string& method, const JavaArgs& args) {
    if (!def_) throw JavaException("java.lang.IllegalStateException: object released: " + name_);
    auto it = def_->methods.find(method);
    if (it == def_->methods.end())
        throw JavaException("java.lang.NoSuchMethodError: no method " + method + " in " + name_);
    return it->second(*self_, args);
}

JavaValue AndroidJavaObject::InvokeStatic(const std::string& method, const JavaArgs& args) {
    if (!def_) throw JavaException("java.lang.IllegalStateException: object released: " + name_);
    // The instance is not passed on; it only supplies the class.
    return CallStaticOf(*def_, name_, method, args);
}

} // namespace engine
