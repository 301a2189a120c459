#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ctl/CtlCommand.h"
#include "app/ctl/CtlStatus.h"
#include "store/PreferencesDomain.h"

namespace ojovela::ctl {

// What `ojovela-ctl` reaches: the running program over the session bus, the user's files and
// the camera. The program gives the real ones; tests give stand-ins.
class CtlPorts {
  public:
    virtual ~CtlPorts() = default;
    // The running program's status JSON; nullopt when it is not running.
    virtual std::optional<std::string> programStatus() = 0;
    // Fills what the files say when the program is not running (unlock choice, counts).
    virtual void storedFacts(CtlStatus& status) = 0;
    // Fills what this process can see itself (permissions, keep-alive, session type).
    virtual void localFacts(CtlStatus& status) = 0;
    // Emits a control signal ("guide", "simulate", "demo") with an optional text.
    virtual bool sendControl(const std::string& member, const std::optional<std::string>& text) = 0;
    virtual std::filesystem::path logFile() = 0;
    // Prints the log's new lines as they come until interrupted; the exit status.
    virtual int followLog(std::ostream& out, std::ostream& err) = 0;
    virtual int analyze(const std::vector<std::string>& files, std::ostream& out,
                        std::ostream& err) = 0;
    virtual int probe(const std::vector<std::string>& cameraFlags, std::ostream& out,
                      std::ostream& err) = 0;
    virtual int snapshot(const std::filesystem::path& directory,
                         const std::vector<std::string>& cameraFlags, std::ostream& out,
                         std::ostream& err) = 0;
    // The preferences domain of the emitter controls.
    virtual std::shared_ptr<PreferencesDomain> emitterDomain() = 0;
};

// Parses and runs one command line; returns the exit status (0, 1 or 2).
int runCtl(const std::vector<std::string>& arguments, CtlPorts& ports, const std::string& version,
           std::ostream& out, std::ostream& err);

}  // namespace ojovela::ctl
