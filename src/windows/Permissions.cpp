#include "windows/Permissions.h"

#include "base/DeviceWords.h"

namespace ojovela {

PermissionHelp cameraHelp(const std::string& distribution) {
    return {
        "Permitir la cámara",
        "En " + distribution +
            " puede usar la cámara quien pertenece al grupo «video». Copia esta orden en un "
            "terminal, escribe tu contraseña cuando la pida y vuelve a iniciar sesión para que "
            "el cambio cuente.",
        "sudo usermod -aG video \"$USER\"",
    };
}

PermissionHelp keyPostingHelp(KeyPosting posting, const std::string& distribution) {
    const std::string title = "Permitir la Accesibilidad";
    switch (posting) {
        case KeyPosting::wayland:
            return {title,
                    "Por ahora Ojovela solo puede escribir la contraseña en una sesión X11. Cierra "
                    "la sesión y, en la pantalla de acceso de " +
                        distribution + ", elige una sesión X11 (Xorg) antes de entrar.",
                    ""};
        case KeyPosting::noXTest:
            return {title,
                    std::string("El servidor gráfico de este ") + device::computer +
                        " no ofrece la extensión XTest, con la que Ojovela escribe la contraseña. "
                        "Usa una sesión X11 (Xorg) con XTest activada.",
                    ""};
        case KeyPosting::allowed:
            break;
    }
    return {title, "Ojovela ya puede escribir la contraseña en la pantalla de bloqueo.", ""};
}

PermissionHelp agentHelp() {
    return {"Siempre en marcha",
            "Ojovela se abre al iniciar sesión y vuelve a abrirse si se cierra por un error: lo "
            "hace el gestor de servicios de tu usuario (systemd), con el servicio "
            "«brasquel.ojovela.watch». «Salir de Ojovela» lo cierra hasta el próximo inicio de "
            "sesión. Para ver su estado, copia esta orden en un terminal.",
            "systemctl --user status brasquel.ojovela.watch.service"};
}

}  // namespace ojovela
