#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "shell/AppCore.h"
#include "support/TempDir.h"
#include "ui/ViewWorld.h"

namespace ojovela::test {

// The simulated platform and core behind the enrollment and test windows.
struct WindowWorld {
    WindowWorld() {
        application();
        sim.capture.frameRate(10);
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());
    sim::SimPlatform& sim = *platform;
    AppCore core{sim.platform()};
    double now = 100;  // the views' clock
};

// The texts of the visible labels under `widget`, top to bottom.
inline QStringList visibleTexts(QWidget* widget) {
    QStringList texts;
    for (auto* label : widget->findChildren<QLabel*>()) {
        if (label->isVisibleTo(widget) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

}  // namespace ojovela::test
