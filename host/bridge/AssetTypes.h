// How the host API names an asset's type and hands an asset over.
//
// An asset look-up takes the C++ type it asks for (AssetOf<T>()) and gives an AssetPtr: the asset together
// with its real type, or null. AssetCast<T> turns it back and raises engine::InvalidCastException when the
// asset is not a T (an engine object of a type derived from T counts as a T, as in a platform cast), so a
// wrong asset under a name is a clear error, never a wrongly typed pointer. The game code's managers own
// the assets; a caller keeps one alive only while it holds the pointer.
#pragma once

#include "engine/core/Errors.h"
#include "engine/core/Object.h"

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

using AssetType = std::type_index;

template <class T>
AssetType AssetOf() {
    return std::type_index(typeid(T));
}

class AssetPtr {
public:
    AssetPtr() = default;
    AssetPtr(std::nullptr_t) {}
    // The real type is the object's own: for an engine object its most derived type, else T.
    template <class T>
    AssetPtr(std::shared_ptr<T> asset) {
        using U = std::remove_const_t<T>;
        if (!asset) return;
        auto plain = std::const_pointer_cast<U>(std::move(asset));
        if constexpr (std::is_base_of_v<engine::Object, U>) {
            type_ = typeid(*plain);
            object_ = plain;
        } else {
            type_ = typeid(U);
        }
        ptr_ = std::move(plain);
    }

    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
    bool operator==(const AssetPtr& other) const { return ptr_ == other.ptr_; }
    // The asset's real type; that of void for none.
    AssetType type() const { return type_; }
    const void* get() const { return ptr_.get(); }

private:
    template <class T>
    friend std::shared_ptr<T> AssetCast(const AssetPtr& asset);

    std::shared_ptr<void> ptr_;
    std::shared_ptr<engine::Object> object_; // set for engine objects, so that a base type matches
    AssetType type_ = typeid(void);
};

namespace asset_detail {
// A readable name of a C++ type.
std::string TypeName(AssetType type);
[[noreturn]] void ThrowCast(AssetType from, AssetType to);
} // namespace asset_detail

template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& asset) {
    using U = std::remove_const_t<T>;
    if (!asset) return nullptr;
    if constexpr (std::is_base_of_v<engine::Object, U>) {
        if (auto typed = std::dynamic_pointer_cast<U>(asset.object_)) return typed;
    } else {
        if (asset.type_ == AssetOf<U>()) return std::static_pointer_cast<U>(asset.ptr_);
    }
    asset_detail::ThrowCast(asset.type_, AssetOf<U>());
}
