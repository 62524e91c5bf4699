// A multicast event: handlers are added and removed by the id that Add gives.
#pragma once

#include "engine/core/Object.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace engine::render {

// Main thread only. A handler removed while the event is being raised is not called after its removal; one
// added while it is being raised is first called the next time. A handler that throws is logged (the
// engine log) and the others are still called.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    int Add(Handler handler) {
        const int id = nextId_++;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    void Remove(int id) {
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [id](auto& h) { return h.first == id; }),
                        handlers_.end());
    }
    size_t Count() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

    void Invoke(Args... args) {
        const auto snapshot = handlers_;
        for (const auto& entry : snapshot)
            if (Contains(entry.first)) CallGameCode([&] { entry.second(args...); });
    }

private:
    bool Contains(int id) const {
        return std::any_of(handlers_.begin(), handlers_.end(), [id](auto& h) { return h.first == id; });
    }
    int nextId_ = 1;
    std::vector<std::pair<int, Handler>> handlers_;
};

} // namespace engine::render
