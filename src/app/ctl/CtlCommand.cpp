#include "app/ctl/CtlCommand.h"

#include <map>

namespace ojovela::ctl {

namespace {

using Kind = CtlCommand::Kind;

const std::map<std::string, Kind>& subcommands() {
    static const std::map<std::string, Kind> table = {
        {"estado", Kind::status},  {"probar", Kind::probe},         {"analizar", Kind::analyze},
        {"guia", Kind::guide},     {"simular", Kind::simulate},     {"demo", Kind::demo},
        {"registro", Kind::log},   {"instantanea", Kind::snapshot}, {"--help", Kind::help},
        {"-h", Kind::help},        {"ayuda", Kind::help},           {"--version", Kind::version},
        {"emisor", Kind::emitter},
    };
    return table;
}

CtlParse fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

// Takes the one optional flag a subcommand knows; anything else is an error.
CtlParse withFlag(CtlCommand command, const std::vector<std::string>& rest, const char* flag,
                  bool CtlCommand::*field, const std::string& name) {
    for (const auto& argument : rest) {
        if (argument != flag) return fail(name + ": argumento desconocido «" + argument + "»");
        command.*field = true;
    }
    return {command, {}};
}

}  // namespace

CtlParse parseCtl(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return fail("falta la orden; «ojovela-ctl --help» las enumera");
    const auto found = subcommands().find(arguments.front());
    if (found == subcommands().end()) {
        return fail("orden desconocida «" + arguments.front() +
                    "»; «ojovela-ctl --help» las enumera");
    }
    const std::string& name = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    CtlCommand command;
    command.kind = found->second;
    switch (command.kind) {
        case Kind::status:
            return withFlag(command, rest, "--json", &CtlCommand::json, name);
        case Kind::log:
            return withFlag(command, rest, "-f", &CtlCommand::follow, name);
        case Kind::demo:
            if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "fallo")) {
                return fail("demo: solo admite «fallo»");
            }
            command.failure = rest.size() == 1;
            return {command, {}};
        case Kind::analyze:
            if (rest.empty()) return fail("analizar: falta al menos una imagen");
            command.arguments = rest;
            return {command, {}};
        case Kind::snapshot: {
            // The folder first, then any camera flags.
            std::vector<std::string> folders;
            for (const auto& argument : rest) {
                if (argument.starts_with("--camera-file")) {
                    command.arguments.push_back(argument);
                } else {
                    folders.push_back(argument);
                }
            }
            if (folders.size() != 1) return fail("instantanea: hace falta una carpeta, y solo una");
            command.arguments.insert(command.arguments.begin(), folders.front());
            return {command, {}};
        }
        case Kind::emitter:
            // Nothing (the list), a camera and "--quitar", or a camera and the control.
            if (rest.size() == 1 || rest.size() == 3 || rest.size() > 4 ||
                (rest.size() == 2 && rest[1] != "--quitar")) {
                return fail(
                    "emisor: se usa «emisor», «emisor CÁMARA UNIDAD SELECTOR BYTES» o "
                    "«emisor CÁMARA --quitar»");
            }
            command.arguments = rest;
            return {command, {}};
        case Kind::probe:
            // The file camera's flags (for tests and recorded clips) go to the camera.
            for (const auto& argument : rest) {
                if (!argument.starts_with("--camera-file")) {
                    return fail("probar: argumento desconocido «" + argument + "»");
                }
            }
            command.arguments = rest;
            return {command, {}};
        default:
            if (!rest.empty()) return fail(name + ": no admite argumentos");
            return {command, {}};
    }
}

std::string ctlUsage() {
    return "uso: ojovela-ctl ORDEN [ARGUMENTOS]\n"
           "Controla Ojovela, el desbloqueo con la cara, desde la terminal.\n"
           "\n"
           "Órdenes:\n"
           "  estado [--json]       si Ojovela está en marcha, el desbloqueo, lo registrado,\n"
           "                        la contraseña guardada (sin leerla), los permisos, el\n"
           "                        arranque automático y el tipo de sesión\n"
           "  probar                lecturas en directo de la cara ante la cámara (distancia,\n"
           "                        umbral, atención, parpadeo, veredicto) hasta Ctrl-C\n"
           "  analizar IMAGEN...    analiza fotos: una línea JSON por cara\n"
           "  guia                  abre la guía en el Ojovela en marcha\n"
           "  simular               simula un desbloqueo en el Ojovela en marcha\n"
           "  demo [fallo]          muestra la demostración (o la del fallo)\n"
           "  registro [-f]         muestra el registro de diagnóstico (y lo sigue con -f)\n"
           "  instantanea CARPETA   guarda la próxima imagen de la cámara como JPEG\n"
           "  emisor [CÁMARA UNIDAD SELECTOR BYTES | CÁMARA --quitar]\n"
           "                        el control UVC que enciende el emisor de una cámara\n"
           "                        infrarroja al arrancarla (BYTES en hexadecimal, p. ej.\n"
           "                        0101); sin argumentos, los guardados\n"
           "  --help, --version     esta ayuda, la versión\n"
           "\n"
           "Códigos de salida: 0 bien, 1 fallo, 2 orden mal escrita.\n"
           "Nunca lee ni muestra la contraseña guardada.\n";
}

}  // namespace ojovela::ctl
