#pragma once

namespace ojovela::linux_platform {

// Keeps the cached password out of anything a crash or another program of the user could read:
// no core dump is written and no debugger of the same user may attach. Call it first thing in
// main. Returns false when the system refused (the process goes on, as before).
bool hardenProcess();

}  // namespace ojovela::linux_platform
