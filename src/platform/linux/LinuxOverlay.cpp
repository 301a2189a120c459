#include "platform/linux/LinuxOverlay.h"

#include <syslog.h>

#include <string>

namespace ojovela::linux_platform {

void SyslogSystemLog::write(std::string_view message) {
    const std::string text(message);
    openlog("ojovela", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace ojovela::linux_platform
