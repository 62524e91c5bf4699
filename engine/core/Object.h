// Base of every engine object: a name, an id, and the rule that a destroyed object reads as none.
#pragma once

#include <memory>
#include <string>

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
    bool IsDestroyed() const { return destroyed_; }

    // Destroys the object at the end of the current frame (after `delay` seconds of scaled time).
    static void Destroy(Object* obj, double delay = 0);
    // Destroys the object now: its hooks run before this returns.
    static void DestroyImmediate(Object* obj);
    // Keeps the object (a game object, or the game object of a component) across scene loads.
    static void DontDestroyOnLoad(Object* obj);

protected:
    // Runs the object's destruction: hooks, children, detaching from its owner. Called once.
    virtual void DestroyNow();
    void MarkDestroyed() { destroyed_ = true; }

private:
    friend class Player;
    std::string name_;
    int id_;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
};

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
