#pragma once

#include <string>

#include "base/Log.h"
#include "shell/AgentPorts.h"

namespace ojovela {

// Keeps the program running while the user is logged in through a per-user job of the platform's
// job manager. The program installs it at every launch, boots it out when the user quits, and the
// settings window shows `isLoaded` ("Activo"). Main thread; each operation blocks while the job
// manager's tool runs.
class KeepAliveAgent {
  public:
    static constexpr const char* label = "brasquel.ojovela.watch";

    // The ports must outlive the agent.
    KeepAliveAgent(JobRunner& runner, const JobDescription& job, AgentHost& host, Log& log,
                   AgentProgram program);

    // Writes the job file when it differs from what is on disk and loads the job; an unchanged,
    // loaded job is left alone, so the launch that the job itself made does not reload it.
    void install();
    bool isLoaded();
    // Before the program ends on the user's request; the status is of no use then.
    void bootout();

    const AgentProgram& program() const { return program_; }

  private:
    void bootstrap();

    JobRunner& runner_;
    const JobDescription& job_;
    AgentHost& host_;
    Log& log_;
    const AgentProgram program_;
};

}  // namespace ojovela
