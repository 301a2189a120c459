#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "store/Prefs.h"
#include "support/Prints.h"
#include "support/TempDir.h"
#include "unlock/vault/PasswordVault.h"
#include "windows/WindowFakes.h"

namespace ojovela::test {

// Fake passwords; none is anyone's.
inline const char* const viewAccountPassword = "trigo-verde-31";
inline const char* const viewOtherPassword = "cebada-roja-77";

// The views run on the offscreen platform, never on a display. The application is never
// destroyed: torn down among the static destructors, after Qt's own globals, it crashes at exit.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "ojovela-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        // A test program whose main made one already keeps it.
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return existing;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Everything the window models read, on the simulated platform.
struct ViewWorld {
    ViewWorld() {
        application();
        account.setPassword(viewAccountPassword);
    }

    void enroll(int glasses = 0) {
        ASSERT_TRUE(faces.enroll({referencePrint}, {referencePrint}));
        for (int i = 0; i < glasses; ++i) ASSERT_TRUE(faces.appendGlasses({referencePrint}));
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::MemorySecretStore secrets;
    sim::SimAccount account;
    PasswordVault vault{dispatcher, log, secrets, account};
    TempDir home;
    FaceStore faces{home.path(), log, MatchProfile::original()};
    Prefs prefs{std::make_shared<sim::MemoryPreferencesDomain>()};
    FakePermissions permissions;
    FakeAgent agent;
    RecordingOpener opener;
};

// Where the pictures go: OJOVELA_RENDER_DIR when set (to refresh the README's), else a
// folder of the test's own.
class Renders {
  public:
    std::filesystem::path folder() const {
        const char* chosen = std::getenv("OJOVELA_RENDER_DIR");
        return chosen && *chosen ? std::filesystem::path(chosen) : scratch_.path();
    }
    void save(QWidget& widget, const std::string& name) const {
        QApplication::processEvents();  // pending layout requests first
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), widget.size() * image.devicePixelRatio());
        const auto path = folder() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
    }

  private:
    TempDir scratch_;
};

// The shown widgets of `root` of type T whose text is `text`.
template <class T>
QList<T*> shown(QWidget& root, const QString& text) {
    QList<T*> found;
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisibleTo(&root) && widget->text() == text) found.push_back(widget);
    }
    return found;
}

// How many widgets under `root` are a T; for classes without their own meta-object, which
// findChildren cannot tell apart.
template <class T>
int countOf(QWidget& root) {
    int count = 0;
    for (QWidget* widget : root.findChildren<QWidget*>()) count += dynamic_cast<T*>(widget) ? 1 : 0;
    return count;
}

template <class T>
T* only(QWidget& root, const QString& text) {
    const QList<T*> found = shown<T>(root, text);
    EXPECT_EQ(found.size(), 1) << text.toStdString();
    return found.size() == 1 ? found.front() : nullptr;
}

}  // namespace ojovela::test
