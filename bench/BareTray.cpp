// The reference for the program's start-up figures: a bare Qt tray icon under the program's
// names, so the desktop's tray shows it as it shows the program's.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Ojovela");
    QApplication::setDesktopFileName("ojovela");
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return QApplication::exec();
}
