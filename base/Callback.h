// The result callbacks of the base library's asynchronous operations. Callback<> takes nothing.
#pragma once

#include <functional>

namespace engine {
class Object;
}

namespace ZorvaHot {

template <class... T>
using Callback = std::function<void(T...)>;

template <class T, class U>
using Callback2 = std::function<void(T, U)>;

using CallbackObj = std::function<void(engine::Object*)>;

} // namespace ZorvaHot
