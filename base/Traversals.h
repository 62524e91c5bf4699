// Walkers over lists and dictionaries, and invokers of action lists.
//
// Going forward the element count is read again before each step, so elements that the action adds are
// visited too; going in reverse it is read once, so an action that shrinks the list makes a later step
// fall outside it, which raises engine::ArgumentOutOfRangeException. Elements are passed by value, so an
// action may grow the list it walks. An empty (missing) action makes a walk do nothing.
#pragma once

#include "engine/core/Errors.h"

#include <algorithm>
#include <functional>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <vector>

class Traversals {
public:
    // act(element) or act(index, element).
    template <class T, class F> static void Traversal(std::vector<T>& list, F&& act, bool reverse = false) {
        if (IsEmpty(act)) return;
        auto call = [&](size_t i) {
            if (i >= list.size()) throw engine::ArgumentOutOfRangeException("index");
            T e = list[i];
            if constexpr (std::is_invocable_v<F&, int, T>)
                act(static_cast<int>(i), e);
            else
                act(e);
        };
        if (!reverse) {
            for (size_t i = 0; i < list.size(); ++i)
                call(i);
        } else {
            for (size_t i = list.size(); i-- > 0;)
                call(i);
        }
    }

    // Copies the keys, sorts them with keyComparer (a negative result: the first goes first) when given,
    // then calls act(key, value of key) over them; a key that the action removed raises
    // engine::ArgumentException.
    template <class Map, class F>
    [[deprecated("foreach")]] static void Traversal(
        Map& dict, F&& act,
        const std::function<int(const typename Map::key_type&, const typename Map::key_type&)>& keyComparer,
        bool reverse = false) {
        if (IsEmpty(act)) return;
        std::vector<typename Map::key_type> keys;
        for (auto& kv : dict)
            keys.push_back(kv.first);
        if (keyComparer)
            std::stable_sort(keys.begin(), keys.end(),
                             [&](const auto& a, const auto& b) { return keyComparer(a, b) < 0; });
        auto call = [&](const typename Map::key_type& key) {
            auto it = dict.find(key);
            if (it == dict.end())
                throw engine::ArgumentException("The given key was not present in the dictionary.");
            auto value = it->second; // the action may remove it
            act(key, value);
        };
        if (!reverse) {
            for (size_t i = 0; i < keys.size(); ++i)
                call(keys[i]);
        } else {
            for (size_t i = keys.size(); i-- > 0;)
                call(keys[i]);
        }
    }

    // Calls each action in order (empty ones are skipped).
    static void Invoke(const std::vector<std::function<void()>>& actionList) {
        for (size_t i = 0; i < actionList.size(); ++i)
            if (actionList[i]) actionList[i]();
    }
    template <class T>
    static void Invoke(const std::vector<std::function<void(T)>>& actionList, const T& data) {
        for (size_t i = 0; i < actionList.size(); ++i)
            if (actionList[i]) actionList[i](data);
    }
    template <class T> static void Invoke(const std::function<void(T)>& action, const std::vector<T>& data) {
        if (!action) return;
        for (size_t i = 0; i < data.size(); ++i)
            action(data[i]);
    }

private:
    template <class F> static bool IsEmpty(const F& f) {
        if constexpr (std::is_constructible_v<bool, const F&>)
            return !static_cast<bool>(f);
        else
            return false;
    }
};
