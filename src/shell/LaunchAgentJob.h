#pragma once

#include <filesystem>

#include "shell/AgentPorts.h"

namespace ojovela {

// The macOS launch agent: a property list in the user's LaunchAgents folder that runs the system's
// `open` tool on the bundle, at load and again whenever it ends while the bundle is there.
class LaunchAgentJob final : public JobDescription {
  public:
    explicit LaunchAgentJob(std::filesystem::path launchAgents);

    std::filesystem::path file() const override;
    std::optional<std::string> serialise(const AgentProgram& program) const override;

  private:
    const std::filesystem::path directory_;
};

}  // namespace ojovela
