#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Log.h"
#include "base/Paths.h"
#include "platform/linux/agent/AgentRunners.h"
#include "shell/KeepAliveAgent.h"

namespace ojovela::linux_agent {

// The keep-alive agent of a Linux desktop, with the form of job the session can honour: a
// systemd user unit where a user manager runs the graphical session (started at login, restarted
// after a crash), an XDG autostart entry otherwise (started at login only). Main thread.
class LinuxKeepAlive {
  public:
    enum class Form { unit, autostart };

    // Asks the user manager (two short `systemctl --user` runs) which form fits.
    LinuxKeepAlive(const Paths& paths, Log& log);
    // With the form, the manager and the program given: for tests.
    LinuxKeepAlive(const Paths& paths, Log& log, Form form, Systemctl systemctl,
                   std::filesystem::path runtimeDirectory, AgentProgram program);
    LinuxKeepAlive(const LinuxKeepAlive&) = delete;
    LinuxKeepAlive& operator=(const LinuxKeepAlive&) = delete;

    KeepAliveAgent& agent() { return *agent_; }
    Form form() const { return form_; }

    // The form the session supports: a unit when the user manager answers and runs the
    // graphical session.
    static Form formFor(const Systemctl& systemctl);
    // The running program's absolute path, from /proc/self/exe.
    static AgentProgram runningProgram();

  private:
    const Form form_;
    std::unique_ptr<JobDescription> job_;
    std::unique_ptr<JobRunner> runner_;
    std::unique_ptr<AgentHost> host_;
    std::unique_ptr<KeepAliveAgent> agent_;
};

}  // namespace ojovela::linux_agent
