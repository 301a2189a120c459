#include "windows/GuideModel.h"

#include <algorithm>
#include <utility>

#include "base/DeviceWords.h"

namespace ojovela {

namespace {

const std::string computer = device::computer;

std::string stepButton(bool done, const std::string& todo, const std::string& redo) {
    return done ? "Hecho ✓ · " + redo : todo;
}

void assignIfChanged(Animated<bool>& field, bool value) {
    if (field.get() != value) field.set(value, GuideModel::stepAnimation);
}

}  // namespace

GuideModel::GuideModel(Services services) : s_(std::move(services)) {
    enrolled = s_.store.isEnrolled();
    password = s_.vault.hasStoredPassword();
    accessibility = s_.permissions.keyPosting() == KeyPosting::allowed;
}

GuideModel::~GuideModel() = default;

void GuideModel::startPolling() {
    timer_.reset();
    // The tolerance is kept small: a check mark should follow the user within the second.
    timer_ = s_.dispatcher.main().repeating(1.0, 0.1,
                                            weakFactory_.bind([](GuideModel& m) { m.refresh(); }));
}

void GuideModel::stopPolling() {
    timer_.reset();
}

void GuideModel::refresh() {
    assignIfChanged(enrolled, s_.store.isEnrolled());
    // A stored password that no longer verifies still counts as done here.
    assignIfChanged(password, s_.vault.hasStoredPassword());
    assignIfChanged(accessibility, s_.permissions.keyPosting() == KeyPosting::allowed);
}

void GuideModel::next() {
    index.set(std::min(index + 1, pageCount - 1), pageAnimation);
}

void GuideModel::back() {
    index.set(std::max(index - 1, 0), pageAnimation);
}

GuideModel::Page GuideModel::page(int number) const {
    switch (number) {
        case 0:
            return {"Te damos la bienvenida a Ojovela",
                    "Desbloquea tu " + computer +
                        " con solo mirarlo: la cámara te reconoce y Ojovela escribe la contraseña "
                        "por ti. En tres pasos lo dejas listo.",
                    0, false, ""};
        case 1:
            return {"Así funciona",
                    "Con el " + computer +
                        " bloqueado, toca una tecla o el trackpad y mira la pantalla. Ojovela te "
                        "reconoce con la cámara y escribe tu contraseña por ti.",
                    0, false, "Ver la animación"};
        case 2:
            return {
                "Registra tu cara",
                "Mueve la cabeza en círculo, despacio, dos veces. Las imágenes se analizan en tu " +
                    computer + " y nunca se guardan ni se envían.",
                1, enrolled, stepButton(enrolled, "Registrar mi cara", "Volver a registrar")};
        case 3:
            return {"Guarda la contraseña del " + computer,
                    "Ojovela la escribe por ti al desbloquear. Se comprueba con tu cuenta y queda "
                    "solo en el llavero de tu " +
                        computer + ".",
                    2, password, stepButton(password, "Abrir Ajustes", "Abrir Ajustes")};
        case 4:
            // There is no list of trusted programs to switch on here: the button explains what
            // this session needs.
            return {"Permite la Accesibilidad",
                    "Es el permiso que deja a Ojovela escribir la contraseña en la pantalla de "
                    "bloqueo. En Linux lo da una sesión X11; el botón te explica cómo.",
                    3, accessibility, stepButton(accessibility, "Permitir…", "Permitir…")};
        case 5:
            return {
                "Úsalo así",
                "Bloquea desde el menú de Ojovela. Al volver, toca una tecla o el trackpad y "
                "mira la pantalla. ¿Usas gafas? Añádelas en Ajustes. Para más seguridad, activa "
                "«Requerir parpadeo».",
                0, false, ""};
        default:
            break;
    }
    if (allDone()) {
        return {"Ojovela está listo",
                "Pruébalo ahora sin bloquear el " + computer +
                    ": verás en directo si te reconoce. Puedes volver a esta guía desde el menú "
                    "de Ojovela.",
                0, false, "Probar Ojovela"};
    }
    return {"Casi listo",
            "Te falta algún paso (los que no tienen la marca verde). Puedes completarlos cuando "
            "quieras desde Ajustes.",
            0, false, "Probar Ojovela"};
}

std::string GuideModel::counter() const {
    return std::to_string(index + 1) + " de " + std::to_string(pageCount);
}

std::string GuideModel::primaryTitle() const {
    if (index == 0) return "Empezar";
    if (index == pageCount - 1) return "Terminar";
    return "Siguiente";
}

std::string GuideModel::secondaryTitle() const {
    return index == 0 ? "Ahora no" : "Atrás";
}

void GuideModel::primary() {
    if (index == pageCount - 1) return close();
    next();
}

void GuideModel::secondary() {
    if (index == 0) return close();
    back();
}

void GuideModel::pageButton() {
    switch (index) {
        case 1:
            if (s_.playDemo) s_.playDemo();
            break;
        case 2:
            s_.windows.openEnrollment(EnrollmentModel::Mode::face);
            break;
        case 3:
            s_.windows.openSettings();
            break;
        case 4:
            if (showHelp) showHelp(accessibilityHelp());
            break;
        case 6:
            s_.windows.openTest();
            break;
        default:
            break;
    }
}

PermissionHelp GuideModel::accessibilityHelp() const {
    return keyPostingHelp(s_.permissions.keyPosting(), s_.distribution);
}

void GuideModel::close() {
    stopPolling();
    if (s_.close) s_.close();
}

}  // namespace ojovela
