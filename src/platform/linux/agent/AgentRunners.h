#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/AgentPorts.h"

namespace ojovela::linux_agent {

// Runs `systemctl --user` with the given arguments and returns its exit status (-1 when it could
// not run).
using Systemctl = std::function<int(const std::vector<std::string>& arguments)>;

// The real one: "/usr/bin/systemctl --user ...".
Systemctl realSystemctl();

// The job as a systemd user unit.
//
// Loaded means enabled (the graphical session starts it at login) and not booted out. Booting
// out never stops the unit: the program that asks is the unit's own process, and stopping it
// would kill the program in the middle of its quit. Instead a runtime drop-in turns the restart
// off until the next bootstrap or the end of the user manager; quitting ends the process
// cleanly, which the unit does not restart anyway, and the drop-in keeps a late crash in the
// quit from undoing it. Bootstrap enables the unit but does not start it: the program asking is
// already running, and starting the unit would open a second copy.
class SystemdRunner final : public JobRunner {
  public:
    // `runtimeDirectory` is $XDG_RUNTIME_DIR; the drop-in goes to its "systemd/user" folder.
    SystemdRunner(Systemctl systemctl, std::filesystem::path runtimeDirectory);

    int print(const std::string& label) override;
    int bootout(const std::string& label) override;
    int bootstrap(const std::string& label, const std::filesystem::path& file) override;

    // The drop-in that marks the unit as booted out.
    std::filesystem::path quitDropIn(const std::string& label) const;

  private:
    Systemctl systemctl_;
    const std::filesystem::path runtimeDirectory_;
};

// The job as an XDG autostart entry: loaded while the entry exists, as the session starts it at
// login; there is nothing to load or unload.
class AutostartRunner final : public JobRunner {
  public:
    explicit AutostartRunner(std::filesystem::path entry);

    int print(const std::string& label) override;
    int bootout(const std::string& label) override;
    int bootstrap(const std::string& label, const std::filesystem::path& file) override;

  private:
    const std::filesystem::path entry_;
};

// The former identity's registrations ("local.orvello.*" units and autostart entries) and the
// one of the two forms of this job that is not in use; beside a unit, the autostart entry that
// opens the program where the session does not start the unit. Never translocated on Linux.
class LinuxAgentHost final : public AgentHost {
  public:
    // `systemctl` is empty when there is no user manager to tell. `autostartEntry`, with a unit
    // in use, is the entry's text to keep written; none: no entry beside the unit.
    LinuxAgentHost(std::filesystem::path unitDirectory, std::filesystem::path autostartDirectory,
                   Systemctl systemctl, bool unitInUse,
                   std::optional<std::string> autostartEntry = std::nullopt);

    void removeLegacy() override;
    bool translocated(const AgentProgram&) const override { return false; }

  private:
    const std::filesystem::path unitDirectory_;
    const std::filesystem::path autostartDirectory_;
    Systemctl systemctl_;
    const bool unitInUse_;
    const std::optional<std::string> autostartEntry_;
};

}  // namespace ojovela::linux_agent
