#pragma once

#include <filesystem>

#include "shell/AgentPorts.h"

namespace ojovela::linux_agent {

// The job's systemd user unit: started with the graphical session, stopped with it, started again
// 5 s after a crash, and given up after a crash loop. A clean exit (quitting from the menu)
// is not restarted.
class SystemdUnitJob final : public JobDescription {
  public:
    explicit SystemdUnitJob(std::filesystem::path unitDirectory);
    std::filesystem::path file() const override;
    // Empty for a path systemd cannot run: relative, not UTF-8, or holding quotes, backslashes or
    // control characters.
    std::optional<std::string> serialise(const AgentProgram& program) const override;

  private:
    const std::filesystem::path directory_;
};

// The XDG autostart entry, for sessions without a systemd user manager: it starts the program
// at login, but nothing restarts it after a crash.
class AutostartJob final : public JobDescription {
  public:
    explicit AutostartJob(std::filesystem::path autostartDirectory);
    std::filesystem::path file() const override;
    std::optional<std::string> serialise(const AgentProgram& program) const override;

  private:
    const std::filesystem::path directory_;
};

// The unit's file name, "brasquel.ojovela.watch.service".
std::string unitName();
// The autostart folder beside the unit folder's configuration home ("$XDG_CONFIG_HOME/autostart"
// for "$XDG_CONFIG_HOME/systemd/user").
std::filesystem::path autostartDirectoryFor(const std::filesystem::path& unitDirectory);

}  // namespace ojovela::linux_agent
