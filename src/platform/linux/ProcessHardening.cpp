#include "platform/linux/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace ojovela::linux_platform {

bool hardenProcess() {
    // A zero core limit also covers a system that dumps non-dumpable processes for root.
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && noCore;
}

}  // namespace ojovela::linux_platform
