#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ojovela::linux_agent {

// Runs `argv[0]` (an absolute path; no shell, no PATH search) with the rest as its arguments,
// its input and output on the null device, and returns its exit status: -1 when it could not
// start, was killed by a signal or outlived `limit` (then it is killed, by its process id).
int spawnTool(const std::vector<std::string>& argv,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace ojovela::linux_agent
