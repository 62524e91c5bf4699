// How the host API names an asset's type and hands an asset over.
//
// An asset look-up takes the C++ type it asks for (AssetOf<T>()) and gives a type-erased shared pointer
// that holds an object of exactly that type, or null; AssetCast<T> turns it back. The game code's managers
// own the assets; a caller keeps one alive only while it holds the pointer.
#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>

using AssetType = std::type_index;
using AssetPtr = std::shared_ptr<void>;

template <class T>
AssetType AssetOf() {
    return std::type_index(typeid(T));
}

template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& asset) {
    return std::static_pointer_cast<T>(asset);
}
