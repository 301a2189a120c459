#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ojovela {

// The program the keep-alive job starts: the application bundle on macOS, the executable on
// Linux. `identifier` is the bundle identifier, when the bundle has one.
struct AgentProgram {
    std::string path;
    std::optional<std::string> identifier;
};

// Runs the platform's job manager. Each call blocks until the tool has finished and returns its
// exit status, or -1 when it could not be started.
class JobRunner {
  public:
    virtual ~JobRunner() = default;
    // 0 when the job is loaded: it will be started without the user's help.
    virtual int print(const std::string& label) = 0;
    // Unloads the job so that the end of the running program does not start it again; the job
    // file stays, so the next login or install brings it back.
    virtual int bootout(const std::string& label) = 0;
    // Loads the job from `file`.
    virtual int bootstrap(const std::string& label, const std::filesystem::path& file) = 0;
};

// The job file in the platform's format.
class JobDescription {
  public:
    virtual ~JobDescription() = default;
    // Where the job file lives.
    virtual std::filesystem::path file() const = 0;
    // The file's bytes for `program`; empty when the program cannot be described (a path the
    // format cannot carry).
    virtual std::optional<std::string> serialise(const AgentProgram& program) const = 0;
};

// What surrounds the job on a platform: the registrations of older versions and whether the
// program runs from a copy the system made.
class AgentHost {
  public:
    virtual ~AgentHost() = default;
    // Removes what older versions registered to start themselves; failures are ignored.
    virtual void removeLegacy() = 0;
    // True when the program runs from a randomised read-only copy, which must not be registered.
    virtual bool translocated(const AgentProgram& program) const = 0;
};

}  // namespace ojovela
