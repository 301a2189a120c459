#include <QApplication>

#include <cstdio>
#include <string_view>

#include "ui/render/RenderSet.h"
#include "ui/render/WindowShots.h"

// ojovela-render DIR: pictures of the overlay, the face glyph and the tray icon, drawn
// offscreen, for checking their look without a lock screen. ojovela-render --ventanas DIR:
// every screen of the enrollment and live test windows.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool windows = argc == 3 && std::string_view(argv[1]) == "--ventanas";
    if (argc != 2 && !windows) {
        std::fprintf(stderr, "Uso: ojovela-render [--ventanas] CARPETA\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    const QStringList written =
        windows ? ojovela::ui::renderWindows(folder) : ojovela::ui::renderAll(folder);
    if (written.isEmpty()) {
        std::fprintf(stderr, "No se pudieron escribir las imágenes en %s\n", argv[argc - 1]);
        return 1;
    }
    for (const QString& name : written) std::printf("%s\n", qPrintable(name));
    return 0;
}
