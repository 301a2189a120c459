#pragma once

#include <memory>

#include "base/Dispatch.h"
#include "platform/linux/session/x11/X11Session.h"
#include "unlock/input/InputTapPort.h"

namespace ojovela::linux_platform {

// Listen-only taps on the raw input of every device (XInput2 on the root window). Nothing is
// grabbed, consumed or changed. Without XInput2 no tap can be created.
class X11InputTaps final : public InputTapPort {
  public:
    // `session` may be null. `main` must outlive every tap.
    X11InputTaps(std::shared_ptr<X11Session> session, MainQueue& main)
        : session_(std::move(session)), main_(main) {}

    std::unique_ptr<InputTap> createTap(TapLocation location, Handler handler) noexcept override;

  private:
    std::shared_ptr<X11Session> session_;
    MainQueue& main_;
};

}  // namespace ojovela::linux_platform
