#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ojovela::ctl {

// One `ojovela-ctl` command line, parsed. Exit codes scripts can rely on: 0 done, 1 failed,
// 2 wrong command line.
struct CtlCommand {
    enum class Kind {
        help,
        version,
        status,
        probe,
        analyze,
        guide,
        simulate,
        demo,
        log,
        snapshot,
        emitter
    };

    Kind kind = Kind::help;
    bool json = false;     // estado --json
    bool follow = false;   // registro -f
    bool failure = false;  // demo fallo
    // analizar's files, instantanea's folder, probar's camera flags, emisor's words
    std::vector<std::string> arguments;
};

struct CtlParse {
    std::optional<CtlCommand> command;
    std::string error;  // one line, set when `command` is empty
};

CtlParse parseCtl(const std::vector<std::string>& arguments);

// The Spanish help text, ending with a newline.
std::string ctlUsage();

constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

}  // namespace ojovela::ctl
