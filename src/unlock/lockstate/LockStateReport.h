#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unlock/lockstate/LockScreen.h"

namespace ojovela {

// What the session watches for the lock state and what it knows now, as shown to the user.
struct LockStateReport {
    std::vector<std::string> watched;  // source labels, by priority
    std::optional<bool> locked;
    std::optional<LockScreenInfo> lockScreen;  // the one that locks now, else the last seen
    // A program that claims the screen now without proving it is a lock screen.
    std::optional<LockScreenInfo> untrusted = std::nullopt;
    // Executables the user added to the known lock screens.
    std::vector<std::string> userAdded = {};

    friend bool operator==(const LockStateReport&, const LockStateReport&) = default;
};

// "i3lock (vista por ventana X11)"; "ninguna vista aún" when none was seen.
std::string lockScreenText(const std::optional<LockScreenInfo>& lockScreen);
// What the report adds about trust: "remmina no es una pantalla de bloqueo conocida (vista por
// ventana X11): no se escribirá la contraseña", "añadidas por el usuario: /opt/x/bin/lock";
// empty when there is nothing to add.
std::string lockScreenTrustText(const LockStateReport& report);
// Whether and how Ojovela types into it, from its profile: "sí", "sí, solo caracteres con
// tecla en la distribución, a 120 ms por tecla"...
std::string lockScreenTypingText(const std::optional<LockScreenInfo>& lockScreen);

}  // namespace ojovela
