#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig, under Qt's text drawing, keeps a few allocations of its own to the end; the
// leak checker of the sanitizer builds would count them against every view test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Views need an application object; they draw offscreen unless the caller chose a platform.
// The application is never destroyed: some views' tests keep Qt objects in statics, and an
// application torn down before them crashes the program at exit.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    new QApplication(argc, argv);
    return RUN_ALL_TESTS();
}
