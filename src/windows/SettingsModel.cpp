#include "windows/SettingsModel.h"

#include <utility>

#include "base/DeviceWords.h"
#include "face/CameraKindText.h"
#include "unlock/lockstate/LockStateReport.h"

namespace ojovela {

namespace {
const std::string thisComputer = std::string("este ") + device::computer;
}  // namespace

const std::string SettingsModel::checkingText = "Comprobando…";
const std::string SettingsModel::wrongPasswordText =
    "Esa no es la contraseña de " + thisComputer + ".";
const std::string SettingsModel::keychainFailureText =
    "No se pudo guardar en el llavero. Inténtalo de nuevo.";
const std::string SettingsModel::stalePasswordText =
    "La contraseña guardada ya no es la de tu cuenta. Vuelve a guardarla.";
const std::string SettingsModel::hintText =
    "Se comprueba con tu cuenta y se guarda solo en tu llavero. Ojovela la escribe por ti en la "
    "pantalla de bloqueo.";
const std::string SettingsModel::damagedPrefsText =
    "Los ajustes guardados estaban dañados y se han apartado. Mientras no elijas de nuevo, "
    "Ojovela usa las opciones más seguras: desbloqueo desactivado, con atención y parpadeo.";
const std::string SettingsModel::cameraFooterText =
    "Ojovela usa una cámara corriente, sin sensor de profundidad: es cómodo, pero menos seguro "
    "que tu contraseña.";

SettingsModel::SettingsModel(Services services) : s_(std::move(services)) {
    // Unlike refresh, creation never shows the stale message: the vault may still be loading.
    passwordSaved_ = s_.vault.hasStoredPassword() && !s_.vault.isStale();
    accessibility_ = s_.permissions.keyPosting() == KeyPosting::allowed;
    camera_ = s_.permissions.cameraAllowed();
    agent_ = s_.agent.active();
    // The vault announces a load before it has marked a stale password: the refresh runs once
    // the announcing task is over, so that it reads the load's final state.
    vaultChanges_ = s_.vault.keychainChanged.connect([this] {
        s_.dispatcher.main().post(weakFactory_.bind([](SettingsModel& m) { m.refresh(); }));
    });
    auto relay = weakFactory_.bind([](SettingsModel& m) { m.changed.emit(); });
    storeChanges_ = s_.store.changed.connect(relay);
    prefsChanges_ = s_.prefs.changed.connect(relay);
    if (s_.capture) {
        readDevices();
        // Cameras come and go on any thread; the list is read again.
        deviceChanges_ = s_.capture->observeDevices(
            [&main = s_.dispatcher.main(), weak = weakFactory_.weakPtr()] {
                main.post(bindWeak(weak, [](SettingsModel& m) { m.readDevices(); }));
            });
    }
    if (s_.sessionEvents) {
        lockChanges_ =
            s_.sessionEvents->observe(weakFactory_.bind([](SettingsModel& m, SessionEvent event) {
                if (event == SessionEvent::screenLocked || event == SessionEvent::screenUnlocked) {
                    m.changed.emit();
                }
            }));
    }
}

std::string SettingsModel::lockScreenText() const {
    if (!s_.systemState) return {};
    const auto seen = s_.systemState->lockScreen();
    if (!seen && !s_.systemState->screenLocked()) return "no se ve";
    return ojovela::lockScreenText(seen);
}

std::string SettingsModel::lockScreenDetail() const {
    if (!s_.systemState) return {};
    std::string detail = lockScreenTypingDetail();
    if (const std::string path = s_.permissions.typingPath(); !path.empty()) {
        detail += " Vía de escritura: " + path + ".";
    }
    LockStateReport trust;
    trust.untrusted = s_.systemState->untrustedLockScreen();
    trust.userAdded = s_.systemState->userAddedLockScreens();
    std::string more = lockScreenTrustText(trust);
    if (!more.empty()) {
        more[0] = more[0] == 'a' ? 'A' : more[0];  // "añadidas…" opens a sentence
        detail += " " + more + ".";
    }
    return detail;
}

std::string SettingsModel::lockScreenTypingDetail() const {
    const auto seen = s_.systemState->lockScreen();
    if (seen) return "Escritura de la contraseña: " + lockScreenTypingText(seen) + ".";
    if (!s_.systemState->screenLocked()) {
        return "Ojovela no ve si la sesión está bloqueada: no la desbloqueará.";
    }
    return "Se sabrá cuál es y cómo escribir en ella la primera vez que se bloquee la sesión.";
}

void SettingsModel::setPassword(SecureString password) {
    password_ = std::move(password);
    changed.emit();
}

std::optional<std::string> SettingsModel::passwordStatus() const {
    if (line_ == PasswordLine::hint) return std::nullopt;
    return passwordLineText();
}

const std::string& SettingsModel::passwordLineText() const {
    switch (line_) {
        case PasswordLine::checking:
            return checkingText;
        case PasswordLine::wrong:
            return wrongPasswordText;
        case PasswordLine::keychainFailure:
            return keychainFailureText;
        case PasswordLine::stale:
            return stalePasswordText;
        case PasswordLine::hint:
            break;
    }
    return hintText;
}

bool SettingsModel::passwordLineIsError() const {
    return line_ != PasswordLine::hint && line_ != PasswordLine::checking;
}

void SettingsModel::setLine(PasswordLine line) {
    line_ = line;
    changed.emit();
}

// Listing asks every device node: never on the main queue, where a slow driver would freeze
// the windows.
void SettingsModel::readDevices() {
    if (!s_.capture) return;
    auto done = weakFactory_.bind([](SettingsModel& m, std::vector<CaptureDevice>& devices) {
        m.devices_ = std::move(devices);
        m.changed.emit();
    });
    s_.dispatcher.global(QoS::userInitiated)
        .async([&capture = *s_.capture, &main = s_.dispatcher.main(),
                done = std::move(done)]() mutable {
            auto devices = capture.devices();
            main.post([devices = std::move(devices), done = std::move(done)]() mutable {
                done(devices);
            });
        });
}

std::vector<SettingsModel::CameraOption> SettingsModel::cameraOptions() const {
    std::vector<CameraOption> options{{"", "Automática"}};
    const std::string& chosen = s_.prefs.lockCamera();
    bool chosenListed = chosen.empty();
    for (const auto& device : devices_.value_or(std::vector<CaptureDevice>{})) {
        options.push_back({device.localizedName,
                           device.localizedName + " (" + cameraKindText(device.type) + ")"});
        chosenListed = chosenListed || device.localizedName == chosen || device.uniqueID == chosen;
    }
    // Until the first list arrives, a choice is not called absent.
    if (!chosenListed) options.push_back({chosen, devices_ ? chosen + " (no conectada)" : chosen});
    return options;
}

std::size_t SettingsModel::chosenCamera() const {
    const std::string& chosen = s_.prefs.lockCamera();
    if (chosen.empty()) return 0;
    const auto options = cameraOptions();
    for (std::size_t i = 1; i < options.size(); ++i) {
        if (options[i].name == chosen) return i;
    }
    // Stored by unique id: the device of that id.
    for (std::size_t i = 0; devices_ && i < devices_->size(); ++i) {
        if ((*devices_)[i].uniqueID == chosen) return i + 1;
    }
    return 0;
}

void SettingsModel::chooseCamera(std::size_t index) {
    const auto options = cameraOptions();
    if (index >= options.size() || index == chosenCamera()) return;
    s_.prefs.setLockCamera(options[index].name);
    s_.log.log("ajustes: cámara de la pantalla de bloqueo = " +
               (options[index].name.empty() ? std::string("automática") : options[index].name));
}

void SettingsModel::refresh() {
    readDevices();
    accessibility_ = s_.permissions.keyPosting() == KeyPosting::allowed;
    camera_ = s_.permissions.cameraAllowed();
    passwordSaved_ = s_.vault.hasStoredPassword() && !s_.vault.isStale();
    // A check under way keeps its line; its result decides what follows.
    if (s_.vault.isStale() && !checking_) line_ = PasswordLine::stale;
    agent_ = s_.agent.active();
    changed.emit();
}

void SettingsModel::savePassword() {
    if (!canSave()) return;
    checking_ = true;
    setLine(PasswordLine::checking);
    // The account check may block for seconds (PAM delays a wrong password on purpose): it
    // runs off the main queue, with its own copy of the password.
    auto done = weakFactory_.bind([](SettingsModel& m, SecureString& password, bool ok) {
        m.checked(std::move(password), ok);
    });
    s_.dispatcher.global(QoS::userInitiated)
        .async([&vault = s_.vault, &main = s_.dispatcher.main(), password = password_,
                done = std::move(done)]() mutable {
            const bool ok = vault.verifyAccountPassword(password);
            main.post([password = std::move(password), ok, done = std::move(done)]() mutable {
                done(password, ok);
            });
        });
}

void SettingsModel::checked(SecureString password, bool ok) {
    password_.clear();
    if (!ok) {
        checking_ = false;
        setLine(PasswordLine::wrong);
        return;
    }
    s_.vault.save(password,
                  weakFactory_.bind([](SettingsModel& m, bool saved) { m.stored(saved); }));
}

void SettingsModel::stored(bool ok) {
    checking_ = false;
    passwordSaved_ = ok;
    setLine(ok ? PasswordLine::hint : PasswordLine::keychainFailure);
}

void SettingsModel::removePassword() {
    s_.vault.clear();
    passwordSaved_ = false;
    changed.emit();
}

bool SettingsModel::enrolled() const {
    return s_.store.isEnrolled();
}

std::size_t SettingsModel::printCount() const {
    const auto contents = s_.store.contents();
    return contents->prints.size() + contents->infrared.prints.size();
}

std::size_t SettingsModel::glassesCount() const {
    const auto contents = s_.store.contents();
    return contents->glasses.size() + contents->infrared.glasses.size();
}

std::string SettingsModel::statusTitle() const {
    return enrolled() ? "Ojovela está configurado" : "Ojovela no está configurado";
}

std::string SettingsModel::statusDetail() const {
    if (!enrolled()) return "Registra tu cara para empezar.";
    return std::to_string(printCount()) + " vistas de tu cara guardadas en " + thisComputer + ".";
}

std::string SettingsModel::glassesDescription() const {
    const std::size_t pairs = glassesCount();
    if (pairs == 0) {
        return "Si usas gafas de lunas transparentes, añádelas para que te reconozca siempre.";
    }
    if (pairs == 1) return "1 par añadido.";
    return std::to_string(pairs) + " pares añadidos.";
}

std::string SettingsModel::addGlassesTitle() const {
    return glassesCount() == 0 ? "Añadir gafas…" : "Añadir otras…";
}

void SettingsModel::clearGlasses() {
    s_.store.clearGlasses();
    s_.log.log("gafas quitadas");
}

void SettingsModel::reset() {
    s_.store.reset();
}

PermissionHelp SettingsModel::cameraHelp() const {
    return ojovela::cameraHelp(s_.distribution);
}

PermissionHelp SettingsModel::accessibilityHelp() const {
    return keyPostingHelp(s_.permissions.keyPosting(), s_.distribution);
}

PermissionHelp SettingsModel::agentHelp() const {
    return ojovela::agentHelp();
}

void SettingsModel::activateAgent() {
    s_.agent.activate();
    refresh();
}

}  // namespace ojovela
