#include "app/ctl/CtlStatus.h"

#include <sstream>

#include "shell/AppCore.h"

namespace ojovela::ctl {

namespace {

const char* postingName(KeyPosting posting) {
    switch (posting) {
        case KeyPosting::allowed:
            return "allowed";
        case KeyPosting::wayland:
            return "wayland";
        case KeyPosting::noXTest:
            break;
    }
    return "noXTest";
}

std::optional<KeyPosting> postingFromName(const std::string& name) {
    for (auto posting : {KeyPosting::allowed, KeyPosting::wayland, KeyPosting::noXTest}) {
        if (name == postingName(posting)) return posting;
    }
    return std::nullopt;
}

nlohmann::json optional(const std::optional<bool>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::optional<bool> optionalBool(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return std::nullopt;
}

std::string yesNo(const std::optional<bool>& value, const char* yes, const char* no) {
    if (!value) return "no se sabe (Ojovela no está en marcha)";
    return *value ? yes : no;
}

}  // namespace

nlohmann::json statusJson(const CtlStatus& s) {
    return {{"running", s.running},
            {"unlockEnabled", s.unlockEnabled},
            {"prints", s.prints},
            {"learnedViews", s.learnedViews},
            {"glasses", s.glasses},
            {"passwordStored", optional(s.passwordStored)},
            {"passwordStale", optional(s.passwordStale)},
            {"cameraAllowed", s.cameraAllowed},
            {"keyPosting", postingName(s.keyPosting)},
            {"keepAlive", s.keepAlive},
            {"sessionType", s.sessionType},
            {"typingPath", s.typingPath},
            {"screenLocked", optional(s.screenLocked)},
            {"lockSource", s.lockSource},
            {"lockSourcesWatched", s.lockSourcesWatched},
            {"lockScreen", s.lockScreen},
            {"lockScreenText", s.lockScreenText},
            {"lockScreenTrust", s.lockScreenTrust},
            {"lockScreenTyping", s.lockScreenTyping}};
}

std::optional<CtlStatus> statusFromJson(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        CtlStatus s;
        s.running = json.at("running").get<bool>();
        s.unlockEnabled = json.at("unlockEnabled").get<bool>();
        s.prints = json.at("prints").get<int>();
        s.learnedViews = json.at("learnedViews").get<int>();
        s.glasses = json.at("glasses").get<int>();
        s.passwordStored = optionalBool(json.at("passwordStored"));
        s.passwordStale = optionalBool(json.at("passwordStale"));
        s.cameraAllowed = json.at("cameraAllowed").get<bool>();
        const auto posting = postingFromName(json.at("keyPosting").get<std::string>());
        if (!posting) return std::nullopt;
        s.keyPosting = *posting;
        s.keepAlive = json.at("keepAlive").get<std::string>();
        s.sessionType = json.at("sessionType").get<std::string>();
        s.typingPath = json.value("typingPath", std::string());
        s.screenLocked = optionalBool(json.at("screenLocked"));
        s.lockSource = json.at("lockSource").get<std::string>();
        // Absent from the answers of older programs.
        s.lockSourcesWatched = json.value("lockSourcesWatched", std::vector<std::string>{});
        s.lockScreen = json.value("lockScreen", std::string());
        s.lockScreenText = json.value("lockScreenText", std::string());
        s.lockScreenTrust = json.value("lockScreenTrust", std::string());
        s.lockScreenTyping = json.value("lockScreenTyping", std::string());
        return s;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string statusText(const CtlStatus& s) {
    std::ostringstream out;
    out << "Ojovela: " << (s.running ? "en marcha" : "no está en marcha") << "\n"
        << "Desbloqueo: " << (s.unlockEnabled ? "activado" : "en pausa") << "\n"
        << "Caras registradas: " << s.prints << "; vistas aprendidas: " << s.learnedViews
        << "; con gafas: " << s.glasses << "\n"
        << "Contraseña guardada: " << yesNo(s.passwordStored, "sí", "no") << "\n";
    if (s.passwordStored.value_or(false)) {
        out << "Contraseña vigente: " << yesNo(s.passwordStale, "no (ha cambiado)", "sí") << "\n";
    }
    out << "Cámara: " << (s.cameraAllowed ? "permitida" : "sin permiso") << "\n"
        << "Escritura de la contraseña: "
        << (s.keyPosting == KeyPosting::allowed   ? "posible"
            : s.keyPosting == KeyPosting::wayland ? "imposible en una sesión Wayland"
                                                  : "imposible: el servidor X no ofrece XTest")
        << "\n";
    if (!s.typingPath.empty()) out << "Vía de escritura: " << s.typingPath << "\n";
    out << "Arranque automático: " << s.keepAlive << "\n"
        << "Sesión: " << (s.sessionType.empty() ? "desconocida" : s.sessionType) << "\n";
    if (!s.lockSource.empty()) out << "Fuente del estado de bloqueo: " << s.lockSource << "\n";
    if (!s.lockSourcesWatched.empty()) {
        out << "Bloqueo vigilado por: ";
        for (std::size_t i = 0; i < s.lockSourcesWatched.size(); ++i) {
            out << (i > 0 ? ", " : "") << s.lockSourcesWatched[i];
        }
        out << "\n";
    }
    if (!s.lockScreenText.empty()) out << "Pantalla de bloqueo: " << s.lockScreenText << "\n";
    if (!s.lockScreenTyping.empty()) {
        out << "Escritura en la pantalla de bloqueo: " << s.lockScreenTyping << "\n";
    }
    if (!s.lockScreenTrust.empty()) {
        out << "Identidad de la pantalla de bloqueo: " << s.lockScreenTrust << "\n";
    }
    if (s.screenLocked)
        out << "Pantalla: " << (*s.screenLocked ? "bloqueada" : "desbloqueada") << "\n";
    return out.str();
}

void setLockState(CtlStatus& s, const LockStateReport& report) {
    s.lockSource = report.lockScreen ? report.lockScreen->detectedBy : "ninguna";
    s.lockSourcesWatched = report.watched;
    s.lockScreen = report.lockScreen ? report.lockScreen->name : "";
    s.lockScreenText = lockScreenText(report.lockScreen);
    s.lockScreenTyping = lockScreenTypingText(report.lockScreen);
    s.lockScreenTrust = lockScreenTrustText(report);
}

CtlStatus statusFromCore(AppCore& core) {
    CtlStatus s;
    s.running = true;
    s.unlockEnabled = core.prefs().unlockEnabled();
    const auto contents = core.store().contents();
    s.prints = contents->enrolledCount;
    s.learnedViews = static_cast<int>(contents->prints.size()) - contents->enrolledCount;
    s.glasses = static_cast<int>(contents->glasses.size());
    s.passwordStored = core.vault().hasStoredPassword();
    s.passwordStale = core.vault().isStale();
    s.screenLocked = core.platform().session.systemState.screenLocked();
    return s;
}

}  // namespace ojovela::ctl
