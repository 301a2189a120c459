#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/Signal.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyboardLayoutPort.h"
#include "unlock/typing/Sleeper.h"

namespace ojovela::sim {

// A keyboard layout given as a table of (key code, modifier state) to output. Keys not in the
// table produce nothing, as a layout's unused codes do.
class SimKeyboardLayout final : public KeyboardLayout {
  public:
    // A US layout on the Apple extended keyboard: letters, digits and punctuation with and
    // without Shift, a few Option characters (å ß ç ø π © ® ™ and, with Shift+Option, Å Ç),
    // Option+E and Option+U as dead keys (empty output), Return, Tab, Space, Escape, Delete
    // and the keypad.
    static SimKeyboardLayout usLike();

    std::optional<std::u16string> translate(std::uint16_t code,
                                            std::uint32_t modifierState) const noexcept override;

    void set(std::uint16_t code, std::uint32_t modifierState, std::u16string output) {
        keys_[{code, modifierState}] = std::move(output);
    }
    void remove(std::uint16_t code, std::uint32_t modifierState) {
        keys_.erase({code, modifierState});
    }
    // The translation of this key fails.
    void fail(std::uint16_t code, std::uint32_t modifierState) {
        keys_.erase({code, modifierState});
        failing_.insert({code, modifierState});
    }

  private:
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::u16string> keys_;
    std::set<std::pair<std::uint16_t, std::uint32_t>> failing_;
};

// The selected layout; `select` switches it and notifies observers at once.
class SimKeyboardLayouts final : public KeyboardLayoutPort {
  public:
    std::shared_ptr<const KeyboardLayout> currentLayout() noexcept override {
        ++reads;
        return layout_;
    }
    Connection observeLayoutChanges(std::function<void()> handler) noexcept override {
        return changed_.connect([handler = std::move(handler)] { handler(); });
    }

    // nullptr stands for an input source without layout data.
    void select(std::shared_ptr<const KeyboardLayout> layout) {
        layout_ = std::move(layout);
        changed_.emit();
    }
    int observers() const { return static_cast<int>(changed_.size()); }
    int reads = 0;

  private:
    std::shared_ptr<const KeyboardLayout> layout_;
    Signal<> changed_;
};

// Records every posted key event. The recorded text units are wiped when it goes away.
class RecordingKeyPoster final : public KeyEventPoster {
  public:
    ~RecordingKeyPoster() override;

    bool isTrusted(bool prompt) noexcept override;
    std::string untrustedReason() override;
    std::uint64_t modifierFlags() noexcept override { return flags_.load(); }
    bool post(const KeyEvent& event) noexcept override;
    bool keyboardHeldByAnotherClient() noexcept override;
    // Posts while the keyboard is held and the lock screen has not left; records the lock
    // screen each event was meant for.
    LockScreenPost postToLockScreen(const KeyEvent& event,
                                    const std::string& lockScreen) noexcept override;

    // The lock screen leaves the top after `events` events were posted into it.
    void loseLockScreenAfter(std::size_t events) { loseAfter_ = events; }
    // Each event posted into a lock screen, by the name it was meant for.
    std::vector<std::string> lockScreensPostedTo() const;

    void setTrusted(bool trusted) { trusted_ = trusted; }
    void setUntrustedReason(std::string reason);
    // Whether a lock screen holds the keyboard; it does unless told otherwise.
    void setKeyboardHeld(bool held) { held_ = held; }
    // The keyboard is taken only at the check numbered `check` (from 1), as a prompt that shows
    // after a wake would; the earlier checks find it free.
    void holdKeyboardFromCheck(int check) { heldFromCheck_ = check; }
    int keyboardChecks() const { return keyboardChecks_; }
    // How many events had been posted when the keyboard was last checked.
    std::size_t eventsAtLastCheck() const { return eventsAtCheck_; }
    void setModifierFlags(std::uint64_t flags) { flags_ = flags; }
    // Events whose index (counting every post, also failed ones) is in this set fail.
    void failPost(std::size_t index);
    // Called after each recorded event with the number of events recorded so far.
    void onPost(std::function<void(std::size_t count)> hook) { hook_ = std::move(hook); }

    std::vector<KeyEvent> events() const;
    int prompts() const { return prompts_; }

  private:
    mutable std::mutex mutex_;
    std::vector<KeyEvent> events_;
    std::vector<std::size_t> failing_;
    std::size_t posts_ = 0;
    std::function<void(std::size_t)> hook_;
    std::atomic<bool> trusted_{true};
    std::atomic<bool> held_{true};
    std::string untrustedReason_;  // guarded by mutex_
    std::atomic<int> keyboardChecks_{0};
    std::atomic<int> heldFromCheck_{0};
    std::atomic<std::size_t> eventsAtCheck_{0};
    std::atomic<std::uint64_t> flags_{0};
    std::atomic<int> prompts_{0};
    std::atomic<std::size_t> loseAfter_{static_cast<std::size_t>(-1)};
    std::vector<std::string> postedTo_;  // guarded by mutex_
};

// A sleeper that does not sleep: it records each pause and moves its own clock forward by it,
// so code timed with this clock sees the time it asked to wait.
class RecordingSleeper final : public Sleeper, public Clock {
  public:
    explicit RecordingSleeper(Date start = Date(0)) : start_(start) {}

    void sleep(std::chrono::microseconds duration) override;
    Date now() const override;

    std::vector<std::chrono::microseconds> pauses() const;
    std::chrono::microseconds total() const;
    // Moves the clock without recording a pause (time passing elsewhere).
    void advance(double seconds);

  private:
    mutable std::mutex mutex_;
    Date start_;
    // Whole microseconds, so that sums of pauses stay exact.
    std::chrono::microseconds elapsed_{0};
    double advanced_ = 0;
    std::vector<std::chrono::microseconds> pauses_;
};

}  // namespace ojovela::sim
