#include "unlock/lockstate/LockStateReport.h"

namespace ojovela {

std::string lockScreenText(const std::optional<LockScreenInfo>& lockScreen) {
    if (!lockScreen) return "ninguna vista aún";
    const std::string name = lockScreen->name.empty() ? "sin identificar" : lockScreen->name;
    return name + " (vista por " + lockScreen->detectedBy + ")";
}

std::string lockScreenTrustText(const LockStateReport& report) {
    std::string text;
    if (report.untrusted) {
        text = untrustedLockScreenText(report.untrusted->name) + " (vista por " +
               report.untrusted->detectedBy + "): no se escribirá la contraseña";
    }
    if (!report.userAdded.empty()) {
        if (!text.empty()) text += "; ";
        text += "añadidas por el usuario: ";
        for (std::size_t i = 0; i < report.userAdded.size(); ++i) {
            if (i > 0) text += ", ";
            text += report.userAdded[i];
        }
    }
    return text;
}

std::string lockScreenTypingText(const std::optional<LockScreenInfo>& lockScreen) {
    if (!lockScreen) return "se sabrá cuando se vea una";
    const LockScreenProfile profile = lockScreenProfile(lockScreen->name);
    std::string text = "sí";
    if (lockScreen->name.empty()) text += ", al ritmo por defecto (pantalla sin identificar)";
    if (!profile.takesKeylessCharacters) {
        text += ", solo caracteres con tecla en la distribución";
    }
    if (profile.minimumKeyGap.count() > 0) {
        text += ", a " + std::to_string(profile.minimumKeyGap.count()) + " ms por tecla";
    }
    if (profile.wakeWithShift) text += ", tras despertarla con Mayús";
    return text;
}

}  // namespace ojovela
