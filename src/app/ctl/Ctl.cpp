#include "app/ctl/Ctl.h"

#include <fstream>

#include "store/EmitterControls.h"

namespace ojovela::ctl {

namespace {

using Kind = CtlCommand::Kind;

const char* const notRunning = "ojovela-ctl: Ojovela no está en marcha\n";

// The running program's facts when it answers, the files' otherwise; then this process's own.
std::optional<CtlStatus> gather(CtlPorts& ports, std::ostream& err) {
    CtlStatus status;
    if (const auto answer = ports.programStatus()) {
        const auto parsed = statusFromJson(*answer);
        if (!parsed) {
            err << "ojovela-ctl: la respuesta de Ojovela no se entiende\n";
            return std::nullopt;
        }
        status = *parsed;
        status.running = true;
    } else {
        ports.storedFacts(status);
        status.running = false;
    }
    ports.localFacts(status);
    return status;
}

int printLog(CtlPorts& ports, bool follow, std::ostream& out, std::ostream& err) {
    if (follow) return ports.followLog(out, err);
    std::ifstream file(ports.logFile(), std::ios::binary);
    if (!file) {
        err << "ojovela-ctl: aún no hay registro en " << ports.logFile().string() << "\n";
        return exitFailure;
    }
    out << file.rdbuf();
    return exitOk;
}

int control(CtlPorts& ports, const std::string& member, const std::optional<std::string>& text,
            std::ostream& out, std::ostream& err) {
    if (!ports.programStatus()) {
        err << notRunning;
        return exitFailure;
    }
    if (!ports.sendControl(member, text)) {
        err << "ojovela-ctl: no se pudo enviar la señal por el bus de sesión\n";
        return exitFailure;
    }
    out << "enviado\n";
    return exitOk;
}

int probe(CtlPorts& ports, const CtlCommand& command, std::ostream& out, std::ostream& err) {
    const auto status = gather(ports, err);
    if (!status) return exitFailure;
    if (status->screenLocked.value_or(false)) {
        err << "ojovela-ctl: la pantalla está bloqueada; se prueba con la sesión abierta\n";
        return exitFailure;
    }
    return ports.probe(command.arguments, out, err);
}

std::string describe(const EmitterControl& control) {
    return control.camera + ": unidad " + std::to_string(control.unit) + ", selector " +
           std::to_string(control.selector) + ", bytes " + hexBytes(control.data);
}

// Lists, stores or removes an emitter control; the camera layer reads them at each start.
int emitter(CtlPorts& ports, const std::vector<std::string>& words, std::ostream& out,
            std::ostream& err) {
    const auto domain = ports.emitterDomain();
    if (words.empty()) {
        const auto controls = emitterControls(*domain);
        if (controls.empty()) out << "no hay ningún control de emisor guardado\n";
        for (const auto& control : controls) out << describe(control) << "\n";
        return exitOk;
    }
    if (words.size() == 2) {
        if (!removeEmitterControl(*domain, words[0])) {
            err << "ojovela-ctl: no hay ningún control de emisor para «" << words[0] << "»\n";
            return exitFailure;
        }
        out << "quitado el control de emisor de " << words[0] << "\n";
        return exitOk;
    }
    const auto parsed = parseEmitterControl(words[0], words[1], words[2], words[3]);
    if (!parsed.control) {
        err << "ojovela-ctl: emisor: " << parsed.error << "\n";
        return exitUsage;
    }
    if (!storeEmitterControl(*domain, *parsed.control)) {
        err << "ojovela-ctl: ya hay " << EmitterControl::maxControls
            << " controles de emisor guardados; quita alguno antes\n";
        return exitFailure;
    }
    out << "guardado: " << describe(*parsed.control)
        << "\nse aplica cada vez que esa cámara se enciende; el resultado queda en el registro\n";
    return exitOk;
}

}  // namespace

int runCtl(const std::vector<std::string>& arguments, CtlPorts& ports, const std::string& version,
           std::ostream& out, std::ostream& err) {
    const auto parse = parseCtl(arguments);
    if (!parse.command) {
        err << "ojovela-ctl: " << parse.error << "\n";
        return exitUsage;
    }
    const CtlCommand& command = *parse.command;
    switch (command.kind) {
        case Kind::help:
            out << ctlUsage();
            return exitOk;
        case Kind::version:
            out << "ojovela-ctl " << version << "\n";
            return exitOk;
        case Kind::status: {
            const auto status = gather(ports, err);
            if (!status) return exitFailure;
            out << (command.json ? statusJson(*status).dump() + "\n" : statusText(*status));
            return exitOk;
        }
        case Kind::guide:
            return control(ports, "guide", std::nullopt, out, err);
        case Kind::simulate:
            return control(ports, "simulate", std::nullopt, out, err);
        case Kind::demo:
            return control(ports, "demo",
                           command.failure ? std::optional<std::string>("fallo") : std::nullopt,
                           out, err);
        case Kind::log:
            return printLog(ports, command.follow, out, err);
        case Kind::analyze:
            return ports.analyze(command.arguments, out, err);
        case Kind::probe:
            return probe(ports, command, out, err);
        case Kind::emitter:
            return emitter(ports, command.arguments, out, err);
        case Kind::snapshot:
            return ports.snapshot(command.arguments.front(),
                                  {command.arguments.begin() + 1, command.arguments.end()}, out,
                                  err);
    }
    return exitFailure;
}

}  // namespace ojovela::ctl
