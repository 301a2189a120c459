#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Paths.h"
#include "overlay/OverlayPlatform.h"
#include "platform/linux/agent/LinuxKeepAlive.h"
#include "platform/linux/composition/LinuxPlatform.h"
#include "platform/linux/overlay/X11Overlay.h"
#include "platform/linux/permissions/LinuxPermissions.h"
#include "platform/linux/report/CurlReportUploader.h"
#include "platform/linux/report/LinuxSystemInfo.h"
#include "platform/linux/report/OpenCvReportCodec.h"
#include "report/ReportModel.h"
#include "report/ReportSender.h"
#include "windows/AppDelegate.h"

namespace ojovela::linux_platform {

// Everything the program runs on, built in one place: the platform of the core's ports, the
// overlay's windows (X11 panels, or none where the toolkit is not on X11), the keep-alive
// agent, the permissions and the problem reports. Main thread; `main` outlives it.
class LinuxApp {
  public:
    struct Options {
        LinuxPlatform::Options platform;
        // The views the overlay's X11 panels show, made by the program; without them (off X11)
        // the scan goes on with no panel.
        OverlayViewFactory overlayViews;
        // The report's version and build fields.
        LinuxSystemInfo::Sources system;
        // The keep-alive form the hand-over found; asked of the user manager when absent.
        std::optional<linux_agent::LinuxKeepAlive::Form> keepAliveForm;
    };
    struct HandOff {
        bool handedOff = false;  // this copy must leave
        linux_agent::LinuxKeepAlive::Form form{};
    };

    LinuxApp(MainQueue& main, Options options);
    LinuxApp(const LinuxApp&) = delete;
    LinuxApp& operator=(const LinuxApp&) = delete;

    // A copy that the keep-alive unit did not start hands over to the unit's copy. Before the
    // toolkit starts, with a log of its own.
    static HandOff handOffToKeepAlive(const Paths& paths);

    LinuxPlatform& platform() { return *platform_; }
    // What the delegate uses of the system beside the core's ports; the caller adds the report
    // window, a view.
    AppServices services();
    std::unique_ptr<ReportModel> newReport();

  private:
    // The settings window's agent row over the keep-alive agent.
    class AgentRow final : public AgentStatus {
      public:
        explicit AgentRow(KeepAliveAgent& agent) : agent_(agent) {}
        bool active() override { return agent_.isLoaded(); }
        void activate() override { agent_.install(); }

      private:
        KeepAliveAgent& agent_;
    };

    SyslogSystemLog systemLog_;
    std::unique_ptr<OverlayPlatform> overlay_;
    std::unique_ptr<X11LockScreenOverlay> lockScreen_;
    std::unique_ptr<LinuxPlatform> platform_;
    linux_agent::LinuxKeepAlive keepAlive_;
    AgentRow agentRow_;
    LinuxPermissions permissions_;
    OpenCvReportCodec reportCodec_;
    LinuxSystemInfo systemInfo_;
    CurlReportUploader uploader_;
    ReportSender reportSender_;
};

}  // namespace ojovela::linux_platform
