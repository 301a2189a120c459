#include "unlock/typing/PasswordTyper.h"
#include "base/DeviceWords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "base/Utf8.h"

namespace ojovela {

using std::chrono::microseconds;

namespace {

const std::string notTypedLine =
    std::string("contraseña NO escrita: el ") + device::computer + " ya no está bloqueado";
const std::string unknownLockLine =
    std::string("contraseña NO escrita: no se sabe si el ") + device::computer + " está bloqueado";
const char* const unidentifiedLine =
    "contraseña NO escrita: ninguna pantalla de bloqueo conocida demostró que es ella";
const char* const noLockScreenLine =
    "contraseña NO escrita: ninguna pantalla de bloqueo tiene el teclado, las teclas irían a "
    "otra ventana";

// A physical key pressed this recently may still be held: wait for it.
constexpr double recentKeySeconds = 0.12;
constexpr microseconds recentKeyWait{30'000};
constexpr int recentKeyChecks = 5;
// The display wakes and the lock screen settles after a declaration of user activity.
constexpr double afterActivitySeconds = 0.15;

std::size_t countCharacters(std::string_view text) {
    std::size_t count = 0;
    utf8::forEachCharacter(text, [&](char32_t, std::size_t) { ++count; });
    return count;
}

struct Modifier {
    std::uint16_t code;
    std::uint64_t flag;
};
constexpr Modifier shiftKey{keycodes::shift, eventflags::shift};
constexpr Modifier optionKey{keycodes::option, eventflags::option};
constexpr Modifier commandKey{keycodes::command, eventflags::command};

// The key of one character; none when it must go through a spare key.
std::optional<Stroke> strokeOf(const KeyMap& map, char32_t first, std::size_t codePoints) {
    // Only single code points of the basic plane can have a key of their own.
    if (codePoints != 1 || first >= 0x10000) return std::nullopt;
    return map.stroke(utf8::firstUnit(first));
}

bool hasKeylessCharacter(std::string_view text, const KeyMap& map) {
    bool keyless = false;
    utf8::forEachCharacter(text, [&](char32_t first, std::size_t codePoints) {
        if (!strokeOf(map, first, codePoints)) keyless = true;
    });
    return keyless;
}

struct TypedRun {
    double seconds;
    std::size_t characters;
    std::size_t keyless;
    int deletes;
    bool retry;
    bool capsLock;
};

std::string typedLine(const TypedRun& r) {
    // Truncated to whole milliseconds; the nanosecond keeps exact values from rounding down.
    const auto elapsedMs = static_cast<long long>(std::floor(r.seconds * 1e3 + 1e-6));
    std::string line =
        "contraseña escrita con teclas reales en " + std::to_string(elapsedMs) + " ms";
    if (r.retry) line += " (ritmo lento)";
    line += " (" + std::to_string(r.characters) + " caracteres, " + std::to_string(r.keyless) +
            " sin tecla, " + std::to_string(r.deletes) + " borradas antes";
    if (r.retry) line += ", tras un intento fallido";
    if (r.capsLock) line += ", BLOQ MAYÚS ACTIVADO";
    return line + ")";
}

}  // namespace

TypingTiming TypingTiming::firstAttempt() {
    return {microseconds(3'000), microseconds(2'000), microseconds(40'000), microseconds(20'000),
            microseconds(1'000)};
}

TypingTiming TypingTiming::retry() {
    return {microseconds(10'000), microseconds(5'000), microseconds(90'000), microseconds(40'000),
            microseconds(1'000)};
}

int PasswordTyper::plainDeletes(std::int64_t extraDeletes, bool retry, std::size_t characters) {
    const std::int64_t previous = retry ? static_cast<std::int64_t>(characters) + 4 : 0;
    // Clamp each term first so that no sum can overflow.
    const std::int64_t total =
        std::min<std::int64_t>(std::max<std::int64_t>(extraDeletes, 0), maxPlainDeletes) +
        std::min<std::int64_t>(previous, maxPlainDeletes);
    return static_cast<int>(std::min<std::int64_t>(total, maxPlainDeletes));
}

// The state of one typing call.
class PasswordTyper::Run {
  public:
    Run(PasswordTyper& typer, std::string lockScreen, microseconds leastGap)
        : t_(typer), lockScreen_(std::move(lockScreen)), leastGap_(leastGap) {}

    bool stopped() const { return stopped_; }
    // The lock screen left the top or the keyboard (not the session being unlocked).
    bool lostLockScreen() const { return lost_; }
    bool cancelled() const { return cancelled_; }

    // Posts one event into the lock screen while the session is still locked and the lock
    // screen still on top holding the keyboard; once not, releases every key that could be
    // held and posts nothing more.
    void post(const KeyEvent& event, microseconds gap) {
        if (stopped_) return;
        if (t_.cancelled_.load()) {
            cancelled_ = true;
        } else if (t_.probes_.isScreenLocked()) {
            if (t_.poster_.postToLockScreen(event, lockScreen_) != LockScreenPost::gone) {
                t_.sleeper_.sleep(std::max(gap, leastGap_));
                return;
            }
            lost_ = true;
        }
        stopped_ = true;
        // Key releases type nothing wherever they land.
        for (std::uint16_t code :
             {event.code, keycodes::shift, keycodes::option, keycodes::command}) {
            t_.poster_.post(KeyEvent{code, false, eventflags::none, std::nullopt, false});
        }
    }

    void press(std::uint16_t code, std::uint64_t flags, microseconds gap) {
        post(KeyEvent{code, true, flags, std::nullopt, false}, gap);
        post(KeyEvent{code, false, flags, std::nullopt, false}, gap);
    }

    // The modifiers go down in order and come up in reverse, each event with the flags held
    // once it lands; the key, if any, goes down and up in between with all of them.
    void chord(std::span<const Modifier> held, std::optional<KeyEvent> key, microseconds gap) {
        std::uint64_t flags = eventflags::none;
        for (const Modifier& m : held) {
            flags |= m.flag;
            post(KeyEvent{m.code, true, flags, std::nullopt, false}, gap);
        }
        if (key) {
            key->flags = flags;
            key->down = true;
            post(*key, gap);
            key->down = false;
            post(*key, gap);
        }
        for (auto m = held.rbegin(); m != held.rend(); ++m) {
            flags &= ~m->flag;
            post(KeyEvent{m->code, false, flags, std::nullopt, false}, gap);
        }
    }

  private:
    PasswordTyper& t_;
    const std::string lockScreen_;
    // Some lock screens drop keys that come faster than this.
    const microseconds leastGap_;
    bool stopped_ = false;
    bool lost_ = false;
    bool cancelled_ = false;
};

PasswordTyper::PasswordTyper(SystemProbes& probes, KeyEventPoster& poster, Sleeper& sleeper,
                             const Clock& clock, Log& log, ProfileLookup profiles)
    : probes_(probes),
      poster_(poster),
      sleeper_(sleeper),
      clock_(clock),
      log_(log),
      profiles_(profiles) {}

std::string PasswordTyper::lockScreenRefusingPassword() const {
    std::lock_guard lock(refusalMutex_);
    return refusingLockScreen_;
}

// Why nothing may be typed now, said in the log; nullopt while the session is locked.
std::optional<TypingOutcome> PasswordTyper::unlessLocked() {
    const std::optional<bool> locked = probes_.screenLockedState();
    if (locked && *locked) return std::nullopt;
    log_.log(locked ? notTypedLine : unknownLockLine);
    return locked ? TypingOutcome::notLocked : TypingOutcome::lockUnknown;
}

// Said once per lock screen: the same refusal at every recognition would fill the log.
void PasswordTyper::refuse(const std::string& lockScreen) {
    {
        std::lock_guard lock(refusalMutex_);
        if (refusingLockScreen_ == lockScreen) return;
        refusingLockScreen_ = lockScreen;
    }
    log_.log("contraseña NO escrita: " + lockScreen +
             " pierde los caracteres que no tienen tecla en la distribución de teclado actual, "
             "y la contraseña tiene alguno");
}

void PasswordTyper::cancel() {
    cancelled_ = true;
}

bool PasswordTyper::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(runMutex_);
    return runEnded_.wait_for(lock, limit, [this] { return runs_ == 0; });
}

// Nothing is typed into a lock screen that did not prove who it is.
std::optional<TypingOutcome> PasswordTyper::unlessTrusted(
    const std::optional<LockScreenInfo>& lockScreen) {
    if (lockScreen && lockScreen->proven && !lockScreen->name.empty()) return std::nullopt;
    const std::optional<LockScreenInfo> untrusted = probes_.untrustedLockScreen();
    if (untrusted) {
        log_.log("contraseña NO escrita: " + untrustedLockScreenText(untrusted->name) +
                 " (vista por " + untrusted->detectedBy + ")");
    } else {
        log_.log(unidentifiedLine);
    }
    return TypingOutcome::untrustedLockScreen;
}

// A prompt that a wake brings up may take the keyboard only once it shows: asked a bounded
// number of times, never waited for blindly.
bool PasswordTyper::promptHoldsKeyboard(const LockScreenProfile& profile, Run& run) {
    if (profile.wakeWithShift) {
        run.chord(std::array{shiftKey}, std::nullopt, TypingTiming::firstAttempt().keyGap);
        if (run.stopped()) return false;
    }
    const auto checks = 1 + profile.promptWait / promptCheckGap;
    for (std::int64_t i = 0;; ++i) {
        if (poster_.keyboardHeldByAnotherClient()) return true;
        if (i + 1 >= checks) return false;
        sleeper_.sleep(promptCheckGap);
    }
}

void PasswordTyper::clearField(const LockScreenProfile& profile, const TypingTiming& timing,
                               Run& run) {
    if (profile.escapeClearsField) {
        // Its own gesture empties the field whatever is in it; the Right Arrow after it brings
        // back a prompt that Escape may have hidden, before any character.
        run.press(keycodes::escape, eventflags::none, timing.keyGap);
        sleeper_.sleep(timing.afterArrow);
        run.press(keycodes::rightArrow, eventflags::none, timing.keyGap);
        sleeper_.sleep(timing.afterArrow);
    } else {
        // To the end of the field, then clear it with Command+Delete.
        run.press(keycodes::rightArrow, eventflags::none, timing.keyGap);
        sleeper_.sleep(timing.afterArrow);
        run.chord(std::array{commandKey},
                  KeyEvent{keycodes::deleteKey, true, eventflags::none, std::nullopt, false},
                  timing.keyGap);
    }
}

TypingOutcome PasswordTyper::typePassword(const SecureString& password, const KeyMap& map,
                                          std::int64_t extraDeletes, bool retry) {
    {
        // Two runs at once would interleave their keys in one field.
        std::lock_guard lock(runMutex_);
        if (runs_ > 0) {
            log_.log("contraseña NO escrita: ya se está escribiendo");
            return TypingOutcome::alreadyTyping;
        }
        ++runs_;
    }
    const TypingOutcome outcome = type(password, map, extraDeletes, retry);
    // Told under the lock: the one waiting may destroy this typer as soon as it wakes.
    std::lock_guard lock(runMutex_);
    --runs_;
    runEnded_.notify_all();
    return outcome;
}

TypingOutcome PasswordTyper::stoppedOutcome(const Run& run) {
    if (run.cancelled()) {
        log_.log("escritura de la contraseña PARADA: Ojovela se está cerrando");
        return TypingOutcome::cancelled;
    }
    if (run.lostLockScreen()) {
        log_.log(
            "escritura de la contraseña PARADA: la pantalla de bloqueo ya no está delante "
            "con el teclado; no se escribe nada más");
        return TypingOutcome::lockScreenLost;
    }
    log_.log(std::string("escritura de la contraseña PARADA: el ") + device::computer +
             " se desbloqueó mientras Ojovela escribía");
    return TypingOutcome::stopped;
}

void PasswordTyper::typeCharacters(std::string_view text, const KeyMap& map,
                                   const TypingTiming& timing, Run& run, std::size_t& keyless) {
    utf8::forEachCharacter(text, [&](char32_t first, std::size_t codePoints) {
        const char16_t unit = utf8::firstUnit(first);
        const std::optional<Stroke> stroke = strokeOf(map, first, codePoints);
        if (!stroke) {
            ++keyless;
            run.chord({}, KeyEvent{keycodes::keyless, true, eventflags::none, unit, true},
                      timing.keyGap);
        } else {
            std::array<Modifier, 2> held{};
            std::size_t count = 0;
            if (stroke->shift) held[count++] = shiftKey;
            if (stroke->option) held[count++] = optionKey;
            run.chord(std::span(held).first(count),
                      KeyEvent{stroke->code, true, eventflags::none, unit, false}, timing.keyGap);
        }
        sleeper_.sleep(timing.characterGap);
    });
}

TypingOutcome PasswordTyper::type(const SecureString& password, const KeyMap& map,
                                  std::int64_t extraDeletes, bool retry) {
    if (cancelled_.load()) return TypingOutcome::cancelled;
    if (const auto refusal = unlessLocked()) return *refusal;
    const std::optional<LockScreenInfo> lockScreen = probes_.lockScreen();
    if (const auto refusal = unlessTrusted(lockScreen)) return *refusal;
    const LockScreenProfile profile = profiles_(lockScreen->name);
    const std::string_view text = password.view();
    if (!profile.takesKeylessCharacters && hasKeylessCharacter(text, map)) {
        refuse(lockScreen->name);
        return TypingOutcome::refusedByLockScreen;
    }
    waitForQuietKeyboard();
    if (const auto refusal = unlessLocked()) return *refusal;
    Run run(*this, lockScreen->name, profile.minimumKeyGap);
    // Right before the first key that could type (the deletes included): the lock belief is
    // not enough.
    if (!promptHoldsKeyboard(profile, run)) return unheldOutcome(run);

    const Date start = clock_.now();
    const bool capsLock = (poster_.modifierFlags() & eventflags::capsLock) != 0;
    const TypingTiming timing = retry ? TypingTiming::retry() : TypingTiming::firstAttempt();

    clearField(profile, timing, run);

    // Whatever the clearing left behind (a shortcut may delete one character or one word),
    // one character at a time.
    const std::size_t characters = countCharacters(text);
    const int deletes = plainDeletes(extraDeletes, retry, characters);
    for (int i = 0; i < deletes; ++i) {
        run.press(keycodes::deleteKey, eventflags::none, timing.deleteGap);
    }

    std::size_t keyless = 0;
    typeCharacters(text, map, timing, run, keyless);

    sleeper_.sleep(timing.beforeReturn);
    run.press(keycodes::returnKey, eventflags::none, timing.keyGap);

    if (run.stopped()) return stoppedOutcome(run);
    {
        std::lock_guard lock(refusalMutex_);
        refusingLockScreen_.clear();
    }
    log_.log(typedLine({clock_.now() - start, characters, keyless, deletes, retry, capsLock}));
    return TypingOutcome::typed;
}

// Let a key the user is pressing come up first, so its modifiers do not mix with ours, and
// the display settle after a declaration of user activity.
void PasswordTyper::waitForQuietKeyboard() {
    for (int i = 0; i < recentKeyChecks; ++i) {
        const double age =
            probes_.secondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown);
        if (!(age < recentKeySeconds)) break;
        sleeper_.sleep(recentKeyWait);
    }
    const double sinceActivity = clock_.now() - probes_.lastUserActivityDeclared();
    if (sinceActivity < afterActivitySeconds) {
        const double rest = std::min(afterActivitySeconds, afterActivitySeconds - sinceActivity);
        sleeper_.sleep(microseconds(std::llround(rest * 1e6)));
    }
}

// The prompt never took the keyboard, or the run stopped while it was asked for.
TypingOutcome PasswordTyper::unheldOutcome(const Run& run) {
    if (run.stopped() && !run.lostLockScreen() && !run.cancelled()) {
        log_.log(notTypedLine);
        return TypingOutcome::notLocked;
    }
    if (run.stopped()) return stoppedOutcome(run);
    log_.log(noLockScreenLine);
    return TypingOutcome::noLockScreen;
}

}  // namespace ojovela
