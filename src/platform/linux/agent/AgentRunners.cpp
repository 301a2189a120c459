#include "platform/linux/agent/AgentRunners.h"

#include <system_error>

#include "base/AtomicFile.h"
#include "platform/linux/agent/AgentJobs.h"
#include "platform/linux/agent/SpawnTool.h"
#include "shell/KeepAliveAgent.h"

namespace ojovela::linux_agent {

namespace {

const std::string legacyPrefix = "local.orvello.";

std::vector<std::filesystem::path> legacyFiles(const std::filesystem::path& directory,
                                               const std::string& extension) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(legacyPrefix) && entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    return found;
}

}  // namespace

Systemctl realSystemctl() {
    return [](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/bin/systemctl", "--user"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return spawnTool(argv);
    };
}

SystemdRunner::SystemdRunner(Systemctl systemctl, std::filesystem::path runtimeDirectory)
    : systemctl_(std::move(systemctl)), runtimeDirectory_(std::move(runtimeDirectory)) {}

std::filesystem::path SystemdRunner::quitDropIn(const std::string& label) const {
    return runtimeDirectory_ / "systemd/user" / (label + ".service.d") / "salida.conf";
}

int SystemdRunner::print(const std::string& label) {
    std::error_code error;
    if (!runtimeDirectory_.empty() && std::filesystem::exists(quitDropIn(label), error)) return 1;
    return systemctl_({"is-enabled", "--quiet", label + ".service"});
}

int SystemdRunner::bootout(const std::string& label) {
    if (runtimeDirectory_.empty()) return -1;
    const auto dropIn = quitDropIn(label);
    std::error_code error;
    std::filesystem::create_directories(dropIn.parent_path(), error);
    const std::string text =
        "# Ojovela se cerró desde el menú: no se vuelve a abrir hasta que arranque de nuevo.\n"
        "[Service]\n"
        "Restart=no\n";
    if (!writeFileAtomically(dropIn, text, std::filesystem::perms(0644))) return -1;
    return systemctl_({"daemon-reload"});
}

int SystemdRunner::bootstrap(const std::string& label, const std::filesystem::path&) {
    std::error_code error;
    if (!runtimeDirectory_.empty()) std::filesystem::remove(quitDropIn(label), error);
    const int enabled = systemctl_({"enable", "--no-reload", label + ".service"});
    // Reloads even when enabling failed, so that the manager reads the new file.
    const int reloaded = systemctl_({"daemon-reload"});
    return enabled != 0 ? enabled : reloaded;
}

AutostartRunner::AutostartRunner(std::filesystem::path entry) : entry_(std::move(entry)) {}

int AutostartRunner::print(const std::string&) {
    std::error_code error;
    return std::filesystem::is_regular_file(entry_, error) ? 0 : 1;
}

int AutostartRunner::bootout(const std::string&) {
    return 0;
}

int AutostartRunner::bootstrap(const std::string& label, const std::filesystem::path&) {
    return print(label);
}

LinuxAgentHost::LinuxAgentHost(std::filesystem::path unitDirectory,
                               std::filesystem::path autostartDirectory, Systemctl systemctl,
                               bool unitInUse, std::optional<std::string> autostartEntry)
    : unitDirectory_(std::move(unitDirectory)),
      autostartDirectory_(std::move(autostartDirectory)),
      systemctl_(std::move(systemctl)),
      unitInUse_(unitInUse),
      autostartEntry_(std::move(autostartEntry)) {}

void LinuxAgentHost::removeLegacy() {
    std::error_code error;
    bool unitsChanged = false;
    // A former unit is disabled and deleted but never stopped: it may be running this very
    // program, updated in place.
    auto units = legacyFiles(unitDirectory_, ".service");
    // Both forms of the job would start the program twice where a session reaches the target.
    if (!unitInUse_ && systemctl_ && systemctl_({"is-enabled", "--quiet", unitName()}) == 0) {
        systemctl_({"disable", "--no-reload", unitName()});
        unitsChanged = true;
    }
    for (const auto& unit : units) {
        if (systemctl_) systemctl_({"disable", "--no-reload", unit.filename().string()});
        std::filesystem::remove(unit, error);
        unitsChanged = true;
    }
    if (unitsChanged && systemctl_) systemctl_({"daemon-reload"});
    for (const auto& entry : legacyFiles(autostartDirectory_, ".desktop")) {
        std::filesystem::remove(entry, error);
    }
    if (!unitInUse_) return;
    const auto entry = autostartDirectory_ / (std::string(KeepAliveAgent::label) + ".desktop");
    if (!autostartEntry_) {
        std::filesystem::remove(entry, error);
        return;
    }
    std::filesystem::create_directories(autostartDirectory_, error);
    writeFileAtomically(entry, *autostartEntry_, std::filesystem::perms(0644));
}

}  // namespace ojovela::linux_agent
