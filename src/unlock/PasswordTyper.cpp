#include "unlock/PasswordTyper.h"
#include "base/DeviceWords.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "unlock/Utf8.h"

namespace ojovela {

using std::chrono::microseconds;

namespace {

const std::string notTypedLine =
    std::string("contraseña NO escrita: el ") + device::computer + " ya no está bloqueado";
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
    explicit Run(PasswordTyper& typer) : t_(typer) {}

    bool stopped() const { return stopped_; }

    // Posts one event while the session is still locked; once it is not, releases every key
    // that could be held and posts nothing more.
    void post(const KeyEvent& event, microseconds gap) {
        if (stopped_) return;
        if (t_.probes_.isScreenLocked()) {
            tryPost(event);
            t_.sleeper_.sleep(gap);
            return;
        }
        stopped_ = true;
        for (std::uint16_t code :
             {event.code, keycodes::shift, keycodes::option, keycodes::command}) {
            tryPost(KeyEvent{code, false, eventflags::none, std::nullopt, false});
        }
    }

    void press(std::uint16_t code, std::uint64_t flags, microseconds gap) {
        post(KeyEvent{code, true, flags, std::nullopt, false}, gap);
        post(KeyEvent{code, false, flags, std::nullopt, false}, gap);
    }

  private:
    // An event that cannot be created or posted is skipped.
    void tryPost(const KeyEvent& event) { t_.poster_.post(event); }

    PasswordTyper& t_;
    bool stopped_ = false;
};

PasswordTyper::PasswordTyper(SystemProbes& probes, KeyEventPoster& poster, Sleeper& sleeper,
                             const Clock& clock, Log& log)
    : probes_(probes), poster_(poster), sleeper_(sleeper), clock_(clock), log_(log) {}

TypingOutcome PasswordTyper::typePassword(const SecureString& password, const KeyMap& map,
                                          std::int64_t extraDeletes, bool retry) {
    if (!probes_.isScreenLocked()) {
        log_.log(notTypedLine);
        return TypingOutcome::notLocked;
    }
    // Let a key the user is pressing come up first, so its modifiers do not mix with ours.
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
    if (!probes_.isScreenLocked()) {
        log_.log(notTypedLine);
        return TypingOutcome::notLocked;
    }
    // Right before the first key (the deletes included): the lock belief is not enough.
    if (!poster_.keyboardHeldByAnotherClient()) {
        log_.log(noLockScreenLine);
        return TypingOutcome::noLockScreen;
    }

    const Date start = clock_.now();
    const bool capsLock = (poster_.modifierFlags() & eventflags::capsLock) != 0;
    const TypingTiming timing = retry ? TypingTiming::retry() : TypingTiming::firstAttempt();
    Run run(*this);

    // To the end of the field, then clear it with Command+Delete.
    run.press(keycodes::rightArrow, eventflags::none, timing.keyGap);
    sleeper_.sleep(timing.afterArrow);
    run.post({keycodes::command, true, eventflags::command, std::nullopt, false}, timing.keyGap);
    run.press(keycodes::deleteKey, eventflags::command, timing.keyGap);
    run.post({keycodes::command, false, eventflags::none, std::nullopt, false}, timing.keyGap);

    // Whatever the shortcut left behind, one character at a time.
    const std::string_view text = password.view();
    const std::size_t characters = countCharacters(text);
    const int deletes = plainDeletes(extraDeletes, retry, characters);
    for (int i = 0; i < deletes; ++i) {
        run.press(keycodes::deleteKey, eventflags::none, timing.deleteGap);
    }

    std::size_t keyless = 0;
    utf8::forEachCharacter(text, [&](char32_t first, std::size_t codePoints) {
        const char16_t unit = utf8::firstUnit(first);
        // Only single code points of the basic plane can have a key of their own.
        const std::optional<Stroke> stroke =
            codePoints == 1 && first < 0x10000 ? map.stroke(unit) : std::nullopt;
        if (stroke) {
            const std::uint64_t flags =
                (stroke->shift ? eventflags::shift : 0) | (stroke->option ? eventflags::option : 0);
            if (stroke->shift) {
                run.post({keycodes::shift, true, eventflags::shift, std::nullopt, false},
                         timing.keyGap);
            }
            if (stroke->option) {
                run.post({keycodes::option, true,
                          eventflags::option | (stroke->shift ? eventflags::shift : 0),
                          std::nullopt, false},
                         timing.keyGap);
            }
            run.post({stroke->code, true, flags, unit, false}, timing.keyGap);
            run.post({stroke->code, false, flags, unit, false}, timing.keyGap);
            if (stroke->option) {
                run.post({keycodes::option, false, stroke->shift ? eventflags::shift : 0,
                          std::nullopt, false},
                         timing.keyGap);
            }
            if (stroke->shift) {
                run.post({keycodes::shift, false, eventflags::none, std::nullopt, false},
                         timing.keyGap);
            }
        } else {
            ++keyless;
            run.post({keycodes::keyless, true, eventflags::none, unit, true}, timing.keyGap);
            run.post({keycodes::keyless, false, eventflags::none, unit, true}, timing.keyGap);
        }
        sleeper_.sleep(timing.characterGap);
    });

    sleeper_.sleep(timing.beforeReturn);
    run.press(keycodes::returnKey, eventflags::none, timing.keyGap);

    if (run.stopped()) {
        log_.log(std::string("escritura de la contraseña PARADA: el ") + device::computer +
                 " se desbloqueó mientras Ojovela escribía");
        return TypingOutcome::stopped;
    }
    // Truncated to whole milliseconds; the nanosecond keeps exact values from rounding down.
    const auto elapsedMs = static_cast<long long>(std::floor((clock_.now() - start) * 1e3 + 1e-6));
    std::string line =
        "contraseña escrita con teclas reales en " + std::to_string(elapsedMs) + " ms";
    if (retry) line += " (ritmo lento)";
    line += " (" + std::to_string(characters) + " caracteres, " + std::to_string(keyless) +
            " sin tecla, " + std::to_string(deletes) + " borradas antes";
    if (retry) line += ", tras un intento fallido";
    if (capsLock) line += ", BLOQ MAYÚS ACTIVADO";
    line += ")";
    log_.log(line);
    return TypingOutcome::typed;
}

}  // namespace ojovela
