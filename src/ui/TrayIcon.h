#pragma once

#include <QIcon>
#include <QImage>

namespace ojovela::ui {

// The application's mark as a tray icon: stroked in black on transparency and flagged as a
// mask, so that the desktop may tint it. Holds 16-point renders at scale 1 and 2.
QIcon trayIcon();

// The mark stroked in a 16 × 16 point frame with 1 point of padding, at `scale` pixels per
// point; a null image if it cannot be drawn.
QImage trayIconImage(double scale);

}  // namespace ojovela::ui
