#include "shell/LaunchAgentJob.h"

#include "shell/KeepAliveAgent.h"
#include "shell/PropertyList.h"

namespace ojovela {

LaunchAgentJob::LaunchAgentJob(std::filesystem::path launchAgents)
    : directory_(std::move(launchAgents)) {}

std::filesystem::path LaunchAgentJob::file() const {
    return directory_ / (std::string(KeepAliveAgent::label) + ".plist");
}

std::optional<std::string> LaunchAgentJob::serialise(const AgentProgram& program) const {
    using Array = PlistValue::Array;
    using Dictionary = PlistValue::Dictionary;
    const PlistValue job = Dictionary{
        {"Label", KeepAliveAgent::label},
        {"ProgramArguments", Array{"/usr/bin/open", "-W", "-g", "-a", program.path}},
        {"AssociatedBundleIdentifiers", Array{program.identifier.value_or("brasquel.ojovela")}},
        {"RunAtLoad", true},
        {"KeepAlive", Dictionary{{"PathState", Dictionary{{program.path, true}}}}},
        {"ThrottleInterval", std::int64_t{5}},
        {"LimitLoadToSessionType", "Aqua"},
        {"ProcessType", "Interactive"},
    };
    return job.xml();
}

}  // namespace ojovela
