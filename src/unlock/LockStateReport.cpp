#include "unlock/LockStateReport.h"

namespace ojovela {

std::string lockScreenText(const std::optional<LockScreenInfo>& lockScreen) {
    if (!lockScreen) return "ninguna vista aún";
    const std::string name = lockScreen->name.empty() ? "sin identificar" : lockScreen->name;
    return name + " (vista por " + lockScreen->detectedBy + ")";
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
