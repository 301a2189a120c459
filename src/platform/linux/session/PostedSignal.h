#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"

namespace ojovela::linux_platform {

// Subscribers reached on the main queue, for adapters whose news arrive on their own threads.
// `connect` and `post` may be called from any thread; each post reaches the subscribers
// connected when it was made that are still connected when it runs.
template <class... Args>
class PostedSignal {
  public:
    using Slot = std::function<void(Args...)>;

    explicit PostedSignal(MainQueue& main) : main_(main), state_(std::make_shared<State>()) {}

    [[nodiscard]] Connection connect(Slot slot) {
        auto entry = std::make_shared<Entry>();
        entry->slot = std::move(slot);
        {
            std::lock_guard lock(state_->mutex);
            std::erase_if(state_->entries, [](const auto& e) { return !e->connected.load(); });
            state_->entries.push_back(entry);
        }
        return Connection([weak = std::weak_ptr<Entry>(entry)] {
            if (auto strong = weak.lock()) strong->connected = false;
        });
    }

    void post(Args... args) {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state_->mutex);
            for (const auto& entry : state_->entries) {
                if (entry->connected.load()) entries.push_back(entry);
            }
        }
        if (entries.empty()) return;
        main_.post([entries = std::move(entries), args...] {
            for (const auto& entry : entries) {
                if (entry->connected.load()) entry->slot(args...);
            }
        });
    }

  private:
    struct Entry {
        Slot slot;
        std::atomic<bool> connected{true};
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    MainQueue& main_;
    std::shared_ptr<State> state_;
};

}  // namespace ojovela::linux_platform
