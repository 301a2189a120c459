#include "platform/linux/agent/LinuxKeepAlive.h"

#include <cstdlib>
#include <system_error>

#include "platform/linux/agent/AgentJobs.h"

namespace ojovela::linux_agent {

namespace {

std::filesystem::path runtimeDirectory() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return value && value[0] == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

LinuxKeepAlive::Form LinuxKeepAlive::formFor(const Systemctl& systemctl) {
    // A manager that answers but never reaches the graphical session target (a bare X session)
    // would never start the unit.
    if (systemctl({"show", "--property=Version"}) != 0) return Form::autostart;
    if (systemctl({"is-active", "--quiet", "graphical-session.target"}) != 0)
        return Form::unitFromAutostart;
    return Form::unit;
}

bool LinuxKeepAlive::handOff() {
    if (form_ == Form::autostart) return false;
    const std::string unit = unitName();
    if (systemctl_({"is-active", "--quiet", unit}) == 0) return false;
    agent_->install();
    // What the program needs of the session, which a manager started before the display
    // does not have.
    std::vector<std::string> imported = {"import-environment"};
    for (const char* name :
         {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_SESSION_ID",
          "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (std::getenv(name) != nullptr) imported.emplace_back(name);
    }
    if (imported.size() > 1) systemctl_(imported);
    if (systemctl_({"start", unit}) != 0) {
        log_.log(
            "agente: el gestor de servicios no abrió Ojovela; sigue esta copia, sin "
            "vigilancia");
        return false;
    }
    log_.log("agente: Ojovela sigue abierto por el gestor de servicios");
    return true;
}

AgentProgram LinuxKeepAlive::runningProgram() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) path.clear();
    // A program replaced on disk while it runs (a package update) still names the new file.
    const std::string deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return AgentProgram{path, std::nullopt};
}

LinuxKeepAlive::LinuxKeepAlive(const Paths& paths, Log& log)
    : LinuxKeepAlive(paths, log, formFor(realSystemctl())) {}

LinuxKeepAlive::LinuxKeepAlive(const Paths& paths, Log& log, Form form)
    : LinuxKeepAlive(paths, log, form, realSystemctl(), runtimeDirectory(), runningProgram()) {}

LinuxKeepAlive::LinuxKeepAlive(const Paths& paths, Log& log, Form form, Systemctl systemctl,
                               std::filesystem::path runtime, AgentProgram program)
    : form_(form), systemctl_(systemctl), log_(log) {
    const auto unitDirectory = paths.agentDirectory();
    const auto autostartDirectory = autostartDirectoryFor(unitDirectory);
    const bool unit = form != Form::autostart;
    // The entry that opens the program at login where the session does not start the unit.
    std::optional<std::string> entry;
    if (form == Form::unitFromAutostart)
        entry = AutostartJob(autostartDirectory).serialise(program);
    // Without a manager the tool's runs fail at once; the former units' files still go.
    host_ = std::make_unique<LinuxAgentHost>(unitDirectory, autostartDirectory, systemctl, unit,
                                             std::move(entry));
    if (unit) {
        job_ = std::make_unique<SystemdUnitJob>(unitDirectory);
        runner_ = std::make_unique<SystemdRunner>(systemctl, std::move(runtime));
    } else {
        job_ = std::make_unique<AutostartJob>(autostartDirectory);
        runner_ = std::make_unique<AutostartRunner>(job_->file());
    }
    agent_ = std::make_unique<KeepAliveAgent>(*runner_, *job_, *host_, log, std::move(program));
}

}  // namespace ojovela::linux_agent
