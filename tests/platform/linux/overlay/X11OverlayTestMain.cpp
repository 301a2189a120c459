#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "X11OverlayFixture.h"
#include "fixtures/PrivateXServer.h"

namespace ojovela::test {
PrivateXServer* overlayXServer = nullptr;
}

// Qt connects to one display for the life of the process: the tests' own X server, started
// before the application object.
int main(int argc, char** argv) {
    ojovela::test::PrivateXServer x;
    ojovela::test::overlayXServer = &x;
    if (x.running()) {
        setenv("DISPLAY", x.display().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
