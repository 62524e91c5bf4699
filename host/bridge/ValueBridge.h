// A value whose storage belongs to whoever binds it: reads ask the bound getter, writes go to the bound
// setter; with nothing bound a read gives the default and a write is dropped. Nothing is ever stored here.
// The getter and setter are called from a copy, so one may rebind or clear them while it runs; what it
// raises reaches the caller.
#pragma once

#include <functional>
#include <utility>

class GlobalBridge;

template <class T>
class ValueBridge {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    // Replaces both delegates at once; either may be empty.
    void SetData(Getter getter, Setter setter) {
        _getter = std::move(getter);
        _setter = std::move(setter);
    }

    T Value() const {
        if (!_getter) return _defaultValue;
        Getter getter = _getter;
        return getter();
    }
    void SetValue(T value) const {
        if (!_setter) return;
        Setter setter = _setter;
        setter(std::move(value));
    }

private:
    // Only the host API makes bridged values.
    friend class GlobalBridge;
    ValueBridge() : _defaultValue{} {}
    explicit ValueBridge(T defaultValue) : _defaultValue(std::move(defaultValue)) {}

    Getter _getter;
    Setter _setter;
    const T _defaultValue;
};
