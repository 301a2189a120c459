#include "unlock/LockScan.h"
#include "base/DeviceWords.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Format.h"
#include "unlock/LockTriggers.h"

namespace ojovela {

namespace {

constexpr const char* waitingSuffix = " (esperando una acción para entrar)";

}  // namespace

LockScan::LockScan(Parts p)
    : dispatcher_(p.dispatcher),
      main_(p.dispatcher.main()),
      log_(p.log),
      store_(p.store),
      prefs_(p.prefs),
      vault_(p.vault),
      probes_(p.probes),
      keyMaps_(p.keyMaps),
      typePassword_(std::move(p.typePassword)),
      keyPoster_(p.keyPoster),
      auth_(p.auth),
      hud_(p.hud),
      lock_(p.lock),
      didFinishScan_(p.didFinishScan) {
    state_.scanStartedAt = now();
}

float LockScan::learningLimit(CameraKind kind) const {
    return std::min(store_.profile().learnLimit, learningThresholdFactor * store_.threshold(kind));
}

void LockScan::startScan(bool test) {
    if (state_.scanning) return;
    if (state_.typing) {
        log_.log("escaneo omitido: Ojovela está escribiendo la contraseña");
        return;
    }
    if (!store_.isEnrolled()) {
        log_.log("escaneo omitido: no hay cara registrada");
        return;
    }
    if (!test && !(lock_.isLocked && prefs_.unlockEnabled())) {
        log_.log(std::string("escaneo omitido: bloqueado = ") + boolText(lock_.isLocked) +
                 ", desbloqueo activado = " + boolText(prefs_.unlockEnabled()));
        return;
    }
    log_.log(std::string("escaneo iniciado (prueba = ") + boolText(test) + ")");
    state_.scanStartedAt = now();
    state_.wantsUnlock = false;
    state_.recognizedAt.reset();
    state_.blinkExtended = false;
    state_.scanBest.reset();
    state_.sawFace = false;
    state_.firstReadingAt.reset();
    state_.waitingForBlink = false;
    state_.scanning = true;
    state_.dryRun = test;
    state_.streak = 0;
    ++state_.scanID;
    hud_.show(lock_.isLocked);
    auth_.onReading = weakFactory_.bind(
        [](LockScan& scan, const Reading& reading) { scan.handleReading(reading); });
    auth_.camera().choose(prefs_.lockCamera());
    auth_.start();
}

void LockScan::stopScan() {
    state_.scanning = false;
    state_.wantsUnlock = false;
    state_.recognizedAt.reset();
    auth_.stop();
    if (didFinishScan_) didFinishScan_();
}

void LockScan::handleReading(const Reading& r) {
    if (!state_.scanning) return;
    if (!state_.firstReadingAt) {
        state_.firstReadingAt = now();
        if (state_.wantsUnlock) {
            state_.intentDeadline =
                std::max(state_.intentDeadline, now() + (entryWindow - firstReadingAllowance));
        }
    }
    if (now() - state_.lastLoggedReading > readingLogInterval) {
        state_.lastLoggedReading = now();
        log_.log(std::string("lectura: cara = ") + boolText(r.face) +
                 ", diferencia = " + (r.distance ? fixed3(*r.distance) : std::string("—")) + " / " +
                 fixed3(store_.threshold()) + ", atención = " + boolText(r.attentive) + " [" +
                 r.detail + "]");
    }
    const bool attentionOK = !prefs_.requireAttention() || r.attentive;
    if (r.distance && r.print && attentionOK &&
        (state_.scanBest ? *r.distance < state_.scanBest->distance : std::isfinite(*r.distance))) {
        state_.scanBest = ScanView{*r.print, *r.distance, r.kind};
    }
    if (r.face) {
        // The first face of a real scan wakes the display and resets the idle timer.
        if (!state_.sawFace && lock_.isLocked && !state_.dryRun &&
            now() - probes_.lastUserActivityDeclared() > activityRedeclaration) {
            dispatcher_.global(QoS::userInteractive).async([&probes = probes_] {
                probes.declareUserActivity();
            });
        }
        state_.sawFace = true;
        state_.streak = attentionOK && r.match ? state_.streak + 1 : 0;
    }
    if (state_.streak < qualifyingReadings) return;
    if (prefs_.requireBlink() && !r.blinked) {
        state_.waitingForBlink = true;
        hud_.model().label = "Parpadea";
        return;
    }
    if (!state_.recognizedAt) {
        log_.log("reconocido en " + fixed2(now() - state_.scanStartedAt) + " s" +
                 (state_.wantsUnlock ? "" : waitingSuffix));
    }
    state_.recognizedAt = now();
    if (state_.wantsUnlock) {
        enter();
        return;
    }
    // A watch: the success glyph tells the user they are recognised; an entry request soon
    // after enters at once.
    HUDModel& model = hud_.model();
    if (model.state.get() != GlyphState::success) {
        model.state = GlyphState::success;
        model.label = "Toca para entrar";
    }
}

void LockScan::checkDeadlines() {
    if (!state_.scanning) return;
    if (state_.wantsUnlock) {
        if (!(now() > state_.intentDeadline)) return;
        if (!state_.firstReadingAt && !(now() - state_.entryRequestedAt > firstReadingLimit))
            return;
        if (state_.waitingForBlink && !state_.blinkExtended) {
            state_.blinkExtended = true;
            state_.intentDeadline = now() + blinkExtension;
            log_.log("coincide, esperando el parpadeo: 3 s más");
        } else {
            failScan();
        }
        return;
    }
    if (now() > state_.watchUntil) {
        log_.log("sin acción de entrar: cámara apagada");
        stopScan();
        hud_.hideAfter(0);
    } else if (state_.recognizedAt && now() - *state_.recognizedAt > recognitionDisplay &&
               hud_.model().state.get() == GlyphState::success) {
        state_.recognizedAt.reset();
        hud_.model().state = GlyphState::scanning;
        hud_.model().label = std::string();
    }
}

void LockScan::showFailure() {
    hud_.model().fail();
    main_.after(failureIdleDelay, weakFactory_.bind([](LockScan& scan) {
        scan.hud_.model().state = GlyphState::idle;
    }));
    hud_.hideAfter(failureHideDelay);
}

void LockScan::failScan() {
    if (state_.sawFace) {
        log_.log("no reconocido");
        state_.failedAt = now();
        if (!state_.dryRun) state_.nearMiss = state_.scanBest;
        stopScan();
        showFailure();
        state_.cooldownUntil = now() + failureCooldown;
    } else {
        log_.log("nadie delante de la cámara: escaneo terminado");
        stopScan();
        hud_.hideAfter(0);
        state_.cooldownUntil = now() + emptyScanCooldown;
    }
}

void LockScan::enter() {
    if (!state_.dryRun) state_.nearMiss.reset();
    stopScan();
    HUDModel& model = hud_.model();
    model.state = GlyphState::success;
    model.label = std::string();
    if (state_.dryRun) {
        hud_.hideAfter(testSuccessHide);
        return;
    }
    const std::optional<SecureString>& cached = vault_.cachedPassword();
    if (!cached) {
        model.label = vault_.isStale() ? "Vuelve a guardar tu contraseña en Ajustes"
                                       : "Guarda tu contraseña en Ajustes";
        hud_.hideAfter(missingSetupHide);
        return;
    }
    if (!keyPoster_.isTrusted(false)) {
        // A session that keys cannot reach (Wayland) is no permission the user could give.
        const std::string reason = keyPoster_.untrustedReason();
        if (reason.empty()) {
            log_.log("sin permiso de Accesibilidad: no se puede escribir la contraseña");
            model.label = "Activa Accesibilidad en Ajustes";
        } else {
            log_.log("no se puede escribir la contraseña: " + reason);
            model.label = "No se puede escribir aquí";
        }
        hud_.hideAfter(missingSetupHide);
        return;
    }
    state_.cooldownUntil = now() + typingCooldown;
    state_.typing = true;
    KeyMap map = keyMaps_.current();
    // Keys the user pressed on the lock screen since the lock may have left characters in the
    // field. The counter wraps, and so does the difference.
    const std::uint32_t pressed = probes_.sessionKeyDownCounter() - state_.keyBaseline;
    const auto extra = static_cast<std::int64_t>(pressed);
    const bool retry = state_.typedThisLock;
    state_.typedThisLock = true;

    state_.typedAt = now();
    // Set on the main queue when no lock screen held the keyboard: nothing was typed, so there
    // is nothing for the later check to judge.
    auto refused = std::make_shared<bool>(false);
    // The typing thread gets its own copies and touches no controller state; the new key
    // counter and a refusal come back through the main queue.
    // After the run the typing thread touches nothing but its own copies and the main queue:
    // the program may be ending, with everything else going away.
    main_.after(typingDelay, [&global = dispatcher_.global(QoS::userInteractive), &main = main_,
                              type = typePassword_, password = *cached, map = std::move(map), extra,
                              retry, typedTime = *state_.typedAt, refused,
                              owner = weakFactory_.weakPtr()]() mutable {
        global.async([&main, type = std::move(type), password = std::move(password),
                      map = std::move(map), extra, retry, typedTime, refused = std::move(refused),
                      owner = std::move(owner)]() mutable {
            const TypingOutcome outcome =
                type ? type(password, map, extra, retry) : TypingOutcome::notLocked;
            password.clear();
            main.post(bindWeak(std::move(owner), [outcome, typedTime,
                                                  refused = std::move(refused)](LockScan& scan) {
                scan.typingFinished();
                // Nothing, or not the whole password, reached a lock screen: there is no
                // attempt for the later check to judge.
                if (outcome == TypingOutcome::noLockScreen ||
                    outcome == TypingOutcome::refusedByLockScreen ||
                    outcome == TypingOutcome::untrustedLockScreen ||
                    (outcome == TypingOutcome::lockScreenLost && scan.lock_.isLocked)) {
                    *refused = true;
                    scan.typingRefused(typedTime);
                }
            }));
        });
    });
    hud_.hideAfter(hideAfterTyping);
    main_.after(typingCheckDelay, weakFactory_.bind([typedTime = *state_.typedAt,
                                                     password = *cached, refused](LockScan& scan) {
        if (!*refused) scan.checkTypedPassword(typedTime, password);
    }));
}

// The password was not typed: the overlay shows the failure, and a later unlock is not
// credited to a typing that did not happen.
void LockScan::typingRefused(Date typedTime) {
    if (state_.typedAt == typedTime) state_.typedAt.reset();
    showFailure();
}

void LockScan::checkTypedPassword(Date typedTime, const SecureString& password) {
    if (!(lock_.lastUnlockAt < typedTime && probes_.isScreenLocked())) return;
    ++state_.rejectedTypings;
    log_.log(std::string("el ") + device::computer + " no aceptó la contraseña (" +
             std::to_string(state_.rejectedTypings) + " seguidas)");
    if (state_.rejectedTypings <= 1) return;
    // Refused twice in a row: maybe the account's password changed since it was saved.
    dispatcher_.global(QoS::utility)
        .async([&vault = vault_, &main = main_, password = password,
                owner = weakFactory_.weakPtr()]() mutable {
            const bool stillValid = vault.verifyAccountPassword(password);
            password.clear();
            main.post(bindWeak(std::move(owner),
                               [stillValid](LockScan& scan) { scan.accountChecked(stillValid); }));
        });
}

void LockScan::accountChecked(bool stillValid) {
    if (stillValid) {
        log_.log("la contraseña guardada sigue siendo la tuya: se sigue usando");
        state_.rejectedTypings = 0;
    } else {
        log_.log("la contraseña guardada ya no es la de tu cuenta");
        vault_.markStale();
    }
}

void LockScan::unlockLine() {
    if (state_.typedAt && now() - *state_.typedAt < unlockLineWindow) {
        log_.log(std::string(device::Computer) + " desbloqueado (" +
                 fixed1(now() - *state_.typedAt) + " s después de escribir la contraseña)");
    } else {
        log_.log(std::string(device::Computer) + " desbloqueado");
    }
    state_.typedAt.reset();
}

// The user got in by other means soon after a failed scan: the scan's closest view was them,
// or someone they let in. So the view must lie near the enrolled face itself: measured from
// learned views, views could chain step by step towards another person.
void LockScan::learnNearMiss() {
    if (state_.nearMiss && now() - state_.failedAt < learningWindow) {
        const ScanView& view = *state_.nearMiss;
        const float fromEnrolled = store_.enrolledDistance(view.print, view.kind);
        if (learningLimit(view.kind) > std::max(view.distance, fromEnrolled) &&
            store_.learnView(view.print, view.kind)) {
            log_.log("aprendida una vista nueva (diferencia " + fixed3(fromEnrolled) + ")");
        }
    }
    state_.nearMiss.reset();
}

void LockScan::simulate() {
    if (state_.scanning) return;
    startScan(true);
    if (!state_.scanning) return;
    state_.wantsUnlock = true;
    state_.entryRequestedAt = now();
    state_.intentDeadline = now() + simulatedEntryWindow;
}

void LockScan::demo(bool success) {
    if (state_.scanning) return;
    log_.log(std::string("demostración (") + (success ? "reconocido" : "no reconocido") + ")");
    hud_.show(false);
    main_.after(demoResultDelay, weakFactory_.bind([success](LockScan& scan) {
        // A scan started meanwhile owns the overlay now.
        if (scan.state_.scanning) return;
        if (success) {
            scan.hud_.model().state = GlyphState::success;
            scan.hud_.hideAfter(testSuccessHide);
        } else {
            scan.showFailure();
        }
    }));
}

void LockScan::stopAndHide() {
    if (!state_.scanning) return;
    stopScan();
    hud_.hideAfter(0);
}

void LockScan::lockBegan(std::uint32_t keyCounter) {
    state_.cooldownUntil = Date::distantPast();
    state_.keyBaseline = keyCounter;
    state_.typedThisLock = false;
}

void LockScan::unlocked() {
    unlockLine();
    stopAndHide();
    learnNearMiss();
    state_.rejectedTypings = 0;
}

void LockScan::wantEntry() {
    state_.wantsUnlock = true;
    state_.entryRequestedAt = now();
    state_.intentDeadline = now() + entryWindow;
    if (state_.recognizedAt && now() - *state_.recognizedAt < instantEntry) {
        log_.log("ya te había reconocido (hace " + fixed2(now() - *state_.recognizedAt) +
                 " s): entra al instante");
        enter();
    }
}

void LockScan::extendWatch() {
    state_.watchUntil = now() + watchWindow;
}

}  // namespace ojovela
