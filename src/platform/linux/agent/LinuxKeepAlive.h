#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Log.h"
#include "base/Paths.h"
#include "platform/linux/agent/AgentRunners.h"
#include "shell/KeepAliveAgent.h"

namespace ojovela::linux_agent {

// The keep-alive agent of a Linux desktop, with the form of job the session can honour. Where a
// systemd user manager answers, the program always runs as its unit, restarted after a crash:
// the graphical session starts the unit at login where the manager runs that session; elsewhere
// (Xfce, MATE, i3 and the like) an XDG autostart entry opens the program, which hands itself
// over to the manager. Without a manager, the autostart entry alone (started at login only).
// Main thread.
class LinuxKeepAlive {
  public:
    enum class Form { unit, unitFromAutostart, autostart };

    // Asks the user manager (two short `systemctl --user` runs) which form fits.
    LinuxKeepAlive(const Paths& paths, Log& log);
    // With the form an earlier copy of this object found, so the manager is not asked again.
    LinuxKeepAlive(const Paths& paths, Log& log, Form form);
    // With the form, the manager and the program given: for tests.
    LinuxKeepAlive(const Paths& paths, Log& log, Form form, Systemctl systemctl,
                   std::filesystem::path runtimeDirectory, AgentProgram program);
    LinuxKeepAlive(const LinuxKeepAlive&) = delete;
    LinuxKeepAlive& operator=(const LinuxKeepAlive&) = delete;

    KeepAliveAgent& agent() { return *agent_; }
    Form form() const { return form_; }

    // A copy that the unit did not start (opened by hand, or by the autostart entry) installs
    // the agent, gives the manager the display's environment and asks it to start the unit,
    // whose copy the manager then watches. True when that copy has started: this one must leave
    // before it claims anything. False where there is no unit, where the unit runs already (this
    // is its copy, or another copy answers), or when the manager refused.
    bool handOff();

    // The form the session supports: a unit when the user manager answers, started at login by
    // the graphical session when the manager runs it.
    static Form formFor(const Systemctl& systemctl);
    // The running program's absolute path, from /proc/self/exe.
    static AgentProgram runningProgram();

  private:
    const Form form_;
    Systemctl systemctl_;
    Log& log_;
    std::unique_ptr<JobDescription> job_;
    std::unique_ptr<JobRunner> runner_;
    std::unique_ptr<AgentHost> host_;
    std::unique_ptr<KeepAliveAgent> agent_;
};

}  // namespace ojovela::linux_agent
