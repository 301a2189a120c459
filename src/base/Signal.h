/*
 * Delivers typed notifications to a list of callbacks and gives each subscriber an object that
 * ends its subscription. That Connection refers weakly to a shared entry, so it may outlive the
 * Signal. Disconnecting only clears the entry's flag, and a later `connect` removes the entry from
 * the list.
 */
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ojovela {

// Ends a subscription when destroyed (or on `disconnect`).
class Connection {
  public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            // Assigning over the function alone would leave the old subscription connected.
            disconnect();
            disconnect_ = std::exchange(other.disconnect_, {});
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        // Emptied before the call, so a repeated or re-entrant disconnect finds nothing to do.
        if (disconnect_) std::exchange(disconnect_, {})();
    }

  private:
    std::function<void()> disconnect_;
};

// A list of subscribers called in subscription order. Main-thread only, like the models that
// own it. Subscribers may connect or disconnect while it emits.
template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    [[nodiscard]] Connection connect(Slot slot) {
        prune();
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        entries_.push_back(entry);
        return Connection([weak = std::weak_ptr<Entry>(entry)] {
            if (auto strong = weak.lock()) strong->connected = false;
        });
    }

    void emit(const Args&... args) const {
        // A slot that connects may prune or reallocate `entries_`; the copy keeps iteration valid
        // and its entries alive. Slots added meanwhile wait for the next emit.
        const auto snapshot = entries_;
        for (const auto& entry : snapshot) {
            // Read at call time, so a slot disconnected by an earlier one is skipped.
            if (entry->connected) entry->slot(args...);
        }
    }

    std::size_t size() const {
        std::size_t count = 0;
        for (const auto& entry : entries_) count += entry->connected ? 1 : 0;
        return count;
    }

  private:
    struct Entry {
        Slot slot;
        bool connected;
    };

    void prune() {
        std::erase_if(entries_, [](const auto& entry) { return !entry->connected; });
    }

    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace ojovela
