#pragma once

#include <QString>
#include <QStringList>

namespace ojovela::ui {

// Writes PNG pictures of every look of the overlay, the face glyph and the tray icon into
// `folder` (created if missing), drawn offscreen at a fixed time; returns the files' names, or
// an empty list if one could not be written.
QStringList renderAll(const QString& folder);

}  // namespace ojovela::ui
