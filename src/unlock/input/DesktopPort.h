#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"

namespace ojovela {

// Points and rectangles here are global display coordinates: origin at the top left of the
// main display, in points.

// An on-screen window as the window list describes it.
struct WindowInfo {
    std::string ownerName;  // the owning application's name, as shown to the user
    Rect bounds;
};

struct RunningApplication {
    std::string bundleIdentifier;  // reverse-domain identifier or desktop-file id; may be empty
    std::string localizedName;     // may be empty
};

// Windows, screens, the pointer and running applications. Main thread only; what cannot be
// read is nullopt, never an exception.
class DesktopPort {
  public:
    virtual ~DesktopPort() = default;

    // The pointer position; nullopt when it cannot be read.
    virtual std::optional<Point> pointerLocation() noexcept = 0;
    // On-screen windows, front to back; nullopt when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() noexcept = 0;
    // Width times height of the first screen's frame; nullopt when there is no screen.
    virtual std::optional<double> mainScreenArea() noexcept = 0;
    // The running application with process id `pid`; nullopt when there is none.
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) noexcept = 0;
};

}  // namespace ojovela
