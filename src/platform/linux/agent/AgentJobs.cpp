#include "platform/linux/agent/AgentJobs.h"

#include "shell/KeepAliveAgent.h"
#include "shell/PropertyList.h"

namespace ojovela::linux_agent {

namespace {

// Paths both formats can carry. systemd refuses executables whose names hold quotes or
// backslashes, so the autostart entry keeps to the same paths.
bool runnablePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || !validUtf8(path)) return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

// '%' starts a specifier in both formats.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '%') out += '%';
        if (c == '$' || c == '`') out += "\\\\";  // escaped once for Exec, once for the file
        out += c;
    }
    return out + "\"";
}

// The unit's Exec: only '%' needs doubling; "$" is not expanded in the executable's name.
std::string unitQuoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string unitName() {
    return std::string(KeepAliveAgent::label) + ".service";
}

std::filesystem::path autostartDirectoryFor(const std::filesystem::path& unitDirectory) {
    return unitDirectory.parent_path().parent_path() / "autostart";
}

SystemdUnitJob::SystemdUnitJob(std::filesystem::path unitDirectory)
    : directory_(std::move(unitDirectory)) {}

std::filesystem::path SystemdUnitJob::file() const {
    return directory_ / unitName();
}

std::optional<std::string> SystemdUnitJob::serialise(const AgentProgram& program) const {
    if (!runnablePath(program.path)) return std::nullopt;
    return "[Unit]\n"
           "Description=Ojovela: desbloqueo del ordenador con la cara\n"
           "PartOf=graphical-session.target\n"
           "After=graphical-session.target\n"
           "# Cinco arranques en dos minutos bastan: un fallo en bucle se abandona.\n"
           "StartLimitIntervalSec=120\n"
           "StartLimitBurst=5\n"
           "\n"
           "[Service]\n"
           "Type=exec\n"
           "ExecStart=" +
           unitQuoted(program.path) +
           "\n"
           "# Solo un fallo la vuelve a abrir; salir desde el menú termina con éxito y no.\n"
           "Restart=on-failure\n"
           "RestartSec=5\n"
           "\n"
           "[Install]\n"
           "WantedBy=graphical-session.target\n";
}

AutostartJob::AutostartJob(std::filesystem::path autostartDirectory)
    : directory_(std::move(autostartDirectory)) {}

std::filesystem::path AutostartJob::file() const {
    return directory_ / (std::string(KeepAliveAgent::label) + ".desktop");
}

std::optional<std::string> AutostartJob::serialise(const AgentProgram& program) const {
    if (!runnablePath(program.path)) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ojovela\n"
           "Comment=Desbloqueo del ordenador con la cara\n"
           "Exec=" +
           quoted(program.path) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace ojovela::linux_agent
