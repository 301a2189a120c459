#pragma once

#include <QString>
#include <QStringList>

namespace ojovela::ui {

// Writes PNG pictures of every screen of the enrollment window and of the live test window into
// `folder` (created if missing), drawn offscreen on the simulated platform with a drawn stand-in
// for the camera picture; returns the files' names, or an empty list if one could not be written.
QStringList renderWindows(const QString& folder);

}  // namespace ojovela::ui
