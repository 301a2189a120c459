#include "windows/StatusMenu.h"

namespace ojovela {

namespace {

MenuItem item(std::string title, MenuAction action, char key = 0) {
    MenuItem made;
    made.title = std::move(title);
    made.action = action;
    made.key = key;
    return made;
}

MenuItem separator() {
    MenuItem made;
    made.separator = true;
    return made;
}

std::string header(bool enrolled, bool unlockEnabled) {
    if (!enrolled) return "Ojovela: sin configurar";
    return unlockEnabled ? "Ojovela: activado" : "Ojovela: en pausa";
}

}  // namespace

std::vector<MenuItem> statusMenuItems(bool enrolled, bool unlockEnabled) {
    std::vector<MenuItem> items;
    MenuItem title = item(header(enrolled, unlockEnabled), MenuAction::none);
    title.enabled = false;
    items.push_back(title);
    items.push_back(separator());
    if (enrolled) {
        MenuItem toggle = item("Desbloquear con Ojovela", MenuAction::toggleUnlock);
        toggle.checked = unlockEnabled;
        items.push_back(toggle);
        items.push_back(item("Probar Ojovela…", MenuAction::showTest, 't'));
    }
    items.push_back(item(enrolled ? "Volver a configurar Ojovela…" : "Configurar Ojovela…",
                         MenuAction::showEnrollment));
    items.push_back(item("Bloquear pantalla", MenuAction::lockNow, 'l'));
    items.push_back(separator());
    items.push_back(item("Guía de Ojovela…", MenuAction::showGuide));
    items.push_back(item("Reportar un problema…", MenuAction::showReport));
    items.push_back(item("Ajustes…", MenuAction::showSettings, ','));
    items.push_back(item("Salir de Ojovela", MenuAction::quit, 'q'));
    return items;
}

}  // namespace ojovela
