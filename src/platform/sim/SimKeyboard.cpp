/*
 * Builds a table-driven US keyboard layout, and records posted key events and requested pauses
 * instead of typing and waiting. A layout lookup goes through one map keyed by key code and
 * modifier state, after a separate set of keys whose lookup fails. The poster decides whether each
 * event is accepted, stores it under a mutex and then calls the hook with the mutex released. The
 * sleeper never blocks; it adds each pause to a virtual clock that callers read back.
 */
#include "platform/sim/SimKeyboard.h"

#include <algorithm>

#include "base/SecureString.h"

namespace ojovela::sim {

namespace {

// A lookup matches the whole modifier word, so Shift+Option needs entries of its own and does not
// fall back to those of Shift or Option.
constexpr std::uint32_t plain = 0;
constexpr std::uint32_t shift = modifierstate::shift;
constexpr std::uint32_t option = modifierstate::option;
constexpr std::uint32_t shiftOption = modifierstate::shift | modifierstate::option;

// One row fills two table entries. The member `plain` is a character, while the constant `plain`
// above is a modifier state.
struct Key {
    std::uint16_t code;
    char16_t plain;
    char16_t shifted;
};

// The character keys of the US ANSI layout by virtual key code.
constexpr Key usKeys[] = {
    {0, u'a', u'A'},   {1, u's', u'S'},  {2, u'd', u'D'},   {3, u'f', u'F'},  {4, u'h', u'H'},
    {5, u'g', u'G'},   {6, u'z', u'Z'},  {7, u'x', u'X'},   {8, u'c', u'C'},  {9, u'v', u'V'},
    {11, u'b', u'B'},  {12, u'q', u'Q'}, {13, u'w', u'W'},  {14, u'e', u'E'}, {15, u'r', u'R'},
    {16, u'y', u'Y'},  {17, u't', u'T'}, {18, u'1', u'!'},  {19, u'2', u'@'}, {20, u'3', u'#'},
    {21, u'4', u'$'},  {22, u'6', u'^'}, {23, u'5', u'%'},  {24, u'=', u'+'}, {25, u'9', u'('},
    {26, u'7', u'&'},  {27, u'-', u'_'}, {28, u'8', u'*'},  {29, u'0', u')'}, {30, u']', u'}'},
    {31, u'o', u'O'},  {32, u'u', u'U'}, {33, u'[', u'{'},  {34, u'i', u'I'}, {35, u'p', u'P'},
    {37, u'l', u'L'},  {38, u'j', u'J'}, {39, u'\'', u'"'}, {40, u'k', u'K'}, {41, u';', u':'},
    {42, u'\\', u'|'}, {43, u',', u'<'}, {44, u'/', u'?'},  {45, u'n', u'N'}, {46, u'm', u'M'},
    {47, u'.', u'>'},  {49, u' ', u' '}, {50, u'`', u'~'},
};

// Keypad keys and what they type with and without Shift.
constexpr Key usKeypad[] = {
    {65, u'.', u'.'}, {67, u'*', u'*'}, {69, u'+', u'+'}, {75, u'/', u'/'}, {76, 0x03, 0x03},
    {78, u'-', u'-'}, {81, u'=', u'='}, {82, u'0', u'0'}, {83, u'1', u'1'}, {84, u'2', u'2'},
    {85, u'3', u'3'}, {86, u'4', u'4'}, {87, u'5', u'5'}, {88, u'6', u'6'}, {89, u'7', u'7'},
    {91, u'8', u'8'}, {92, u'9', u'9'},
};

}  // namespace

SimKeyboardLayout SimKeyboardLayout::usLike() {
    SimKeyboardLayout layout;
    for (const Key& key : usKeys) {
        layout.set(key.code, plain, std::u16string(1, key.plain));
        layout.set(key.code, shift, std::u16string(1, key.shifted));
    }
    for (const Key& key : usKeypad) {
        layout.set(key.code, plain, std::u16string(1, key.plain));
        layout.set(key.code, shift, std::u16string(1, key.shifted));
    }
    // These keys give the same control character with and without Shift. With Option they have no
    // entry and so type nothing.
    for (std::uint32_t state : {plain, shift}) {
        layout.set(36, state, u"\r");
        layout.set(48, state, u"\t");
        layout.set(51, state, u"\x08");
        layout.set(53, state, u"\x1b");
    }
    layout.set(0, option, u"\u00e5");       // å
    layout.set(0, shiftOption, u"\u00c5");  // Å
    layout.set(1, option, u"\u00df");       // ß
    layout.set(8, option, u"\u00e7");       // ç
    layout.set(8, shiftOption, u"\u00c7");  // Ç
    layout.set(31, option, u"\u00f8");      // ø
    layout.set(35, option, u"\u03c0");      // π
    layout.set(5, option, u"\u00a9");       // ©
    layout.set(15, option, u"\u00ae");      // ®
    layout.set(19, option, u"\u2122");      // ™
    layout.set(14, option, u"");            // dead acute
    layout.set(32, option, u"");            // dead diaeresis
    return layout;
}

std::optional<std::u16string> SimKeyboardLayout::translate(
    std::uint16_t code, std::uint32_t modifierState) const noexcept {
    // nullopt means the lookup failed; an empty string means the key types nothing. The failing
    // set is asked first, so a key marked by `fail` goes on failing even if `set` stores an output
    // for it later.
    if (failing_.count({code, modifierState}) != 0) return std::nullopt;
    const auto found = keys_.find({code, modifierState});
    if (found == keys_.end()) return std::u16string();
    return found->second;
}

RecordingKeyPoster::~RecordingKeyPoster() {
    std::lock_guard lock(mutex_);
    for (KeyEvent& event : events_) {
        // The address is that of the unit inside the stored event, so the loop needs a non-const
        // reference. Events without a text unit are skipped.
        if (event.unicode) secureWipe(&*event.unicode, sizeof(char16_t));
    }
}

bool RecordingKeyPoster::isTrusted(bool prompt) noexcept {
    // Counts only prompts asked for while trust is missing.
    if (prompt && !trusted_) ++prompts_;
    return trusted_;
}

std::string RecordingKeyPoster::untrustedReason() {
    std::lock_guard lock(mutex_);
    return untrustedReason_;
}

void RecordingKeyPoster::setUntrustedReason(std::string reason) {
    std::lock_guard lock(mutex_);
    untrustedReason_ = std::move(reason);
}

bool RecordingKeyPoster::keyboardHeldByAnotherClient() noexcept {
    {
        std::lock_guard lock(mutex_);
        eventsAtCheck_ = events_.size();
    }
    // Checks count from 1. After `holdKeyboardFromCheck(3)`, checks 1 and 2 find the keyboard free
    // and check 3 finds it held, provided `held_` is set. The default of 0 holds it from the first
    // check.
    const int check = ++keyboardChecks_;
    return held_ && check >= heldFromCheck_;
}

bool RecordingKeyPoster::post(const KeyEvent& event) noexcept {
    std::function<void(std::size_t)> hook;
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        // The index counts attempts, so a failed post uses one up. After `failPost(1)`, the first
        // post is recorded, the second returns false, and the third is recorded with the hook
        // receiving 2.
        const std::size_t index = posts_++;
        if (std::find(failing_.begin(), failing_.end(), index) != failing_.end()) return false;
        events_.push_back(event);
        count = events_.size();
        hook = hook_;
    }
    // The hook runs on a copy with the mutex released, so it may call `events` or `post` itself;
    // the mutex is not recursive. An exception leaving the hook ends the program, since `post` is
    // noexcept.
    if (hook) hook(count);
    return true;
}

LockScreenPost RecordingKeyPoster::postToLockScreen(const KeyEvent& event,
                                                    const std::string& lockScreen) noexcept {
    {
        std::lock_guard lock(mutex_);
        // The limit counts posts into a lock screen, not all events: after
        // `loseLockScreenAfter(2)` two calls pass and the third gets `gone`. The default limit is
        // the largest size_t.
        if (!held_ || postedTo_.size() >= loseAfter_) return LockScreenPost::gone;
        // Recorded before the post is tried, so an event that then fails still counts towards the
        // limit.
        postedTo_.push_back(lockScreen);
    }
    return post(event) ? LockScreenPost::posted : LockScreenPost::failed;
}

std::vector<std::string> RecordingKeyPoster::lockScreensPostedTo() const {
    std::lock_guard lock(mutex_);
    return postedTo_;
}

void RecordingKeyPoster::failPost(std::size_t index) {
    std::lock_guard lock(mutex_);
    failing_.push_back(index);
}

std::vector<KeyEvent> RecordingKeyPoster::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void RecordingSleeper::sleep(std::chrono::microseconds duration) {
    std::lock_guard lock(mutex_);
    pauses_.push_back(duration);
    elapsed_ += duration;
}

Date RecordingSleeper::now() const {
    std::lock_guard lock(mutex_);
    // Slept microseconds become seconds here: a start of 0, pauses of 1500000 in total and
    // `advance(2)` read as 3.5.
    return start_ + (advanced_ + static_cast<double>(elapsed_.count()) / 1e6);
}

std::vector<std::chrono::microseconds> RecordingSleeper::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

std::chrono::microseconds RecordingSleeper::total() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
}

void RecordingSleeper::advance(double seconds) {
    std::lock_guard lock(mutex_);
    // Kept apart from `elapsed_`, so `total` still gives only the time slept.
    advanced_ += seconds;
}

}  // namespace ojovela::sim
