// Base of every engine object: a name, an id, and the rule that a destroyed object reads as none.
#pragma once

#include "engine/core/Debug.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Engine objects are owned by the engine (scenes own game objects, game objects own components) and
// reached through plain pointers or `Ref<T>` handles. Main thread only.
class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual const std::string& Name() const { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }
    int GetInstanceID() const { return id_; }
    // True once the object's teardown is over; its handles then read as none.
    bool IsDestroyed() const { return destroyed_; }

    // Destroys the object at the end of the current frame (after `delay` seconds of scaled time). Asked
    // again while it waits, it goes at the earlier of the two times.
    static void Destroy(Object* obj, double delay = 0);
    // Destroys the object now: its hooks run before this returns.
    static void DestroyImmediate(Object* obj);
    // Keeps the object (a game object, or the game object of a component) across scene loads.
    static void DontDestroyOnLoad(Object* obj);

protected:
    // The last step of the object's teardown, after every hook of it has run; it reads as none from here.
    virtual void OnTeardownEnd() {}
    // True once it is being destroyed: from the start of its teardown on, also once it is over.
    bool TeardownStarted() const { return destroying_; }

private:
    friend class Player;
    friend class SceneManager;
    friend class DestroyHold;
    // Destroys the given objects (a game object with its components and descendants) together, in three
    // passes over all of them: every behaviour is disabled (OnDisable), then destroyed (OnDestroy), while
    // everything that goes still reads as whole; only then do they read as none and leave their owners.
    // A hook that throws is logged and the teardown goes on. Objects already going are skipped. With
    // DisableOnly, OnDestroy is left out (the cut at the end of a Player's shutdown).
    enum class TeardownHooks { All, DisableOnly };
    static void Teardown(const std::vector<Object*>& targets, TeardownHooks hooks = TeardownHooks::All);
    void DestroyNow() { Teardown({this}); }
    // Cuts what a destroyed object still points at (its owner), just before the engine lets go of it.
    virtual void ForgetOwner() {}

    std::string name_;
    int id_;
    bool destroying_ = false; // set when the teardown starts, never cleared
    bool destroyed_ = false;
    bool destroyQueued_ = false;
};

// While one lives (main thread only), objects that are destroyed stay in memory, reading as none, until
// the outermost hold has ended: a hook may destroy its own behaviour, its object, its parent or anything
// else that a caller further up the stack still uses. The engine holds around each frame, each teardown,
// each call of game code and each of its own calls that reads on after running hooks. Once let go, a
// destroyed component reads its game object as null, so that whoever keeps one by `shared_ptr` past that
// point holds nothing that dangles.
class DestroyHold {
public:
    DestroyHold();
    ~DestroyHold();
    DestroyHold(const DestroyHold&) = delete;
    DestroyHold& operator=(const DestroyHold&) = delete;

private:
    friend class Object;
    // Keeps `going` until the outermost hold ends.
    static void Keep(std::vector<std::shared_ptr<Object>> going);
};

// Runs game code for the engine, under a hold: an exception from it is written to the engine log and goes
// no further, so that it costs that call alone. False when it threw.
template <class F>
bool CallGameCode(F&& f) {
    DestroyHold hold;
    try {
        f();
        return true;
    } catch (...) {
        Debug::LogException(std::current_exception());
        return false;
    }
}

// A handle that reads as none once its object has been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) {
        if (obj) ptr_ = std::static_pointer_cast<T>(obj->shared_from_this());
    }
    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.weak()) {}

    T* get() const {
        auto p = ptr_.lock();
        return (p && !p->IsDestroyed()) ? p.get() : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    void reset() { ptr_.reset(); }
    const std::weak_ptr<T>& weak() const { return ptr_; }

private:
    std::weak_ptr<T> ptr_;
};

} // namespace engine
