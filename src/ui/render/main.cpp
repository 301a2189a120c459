#include <QApplication>

#include <cstdio>

#include "ui/render/RenderSet.h"

// ojovela-render DIR: pictures of the overlay, the face glyph and the tray icon, drawn
// offscreen, for checking their look without a lock screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Uso: ojovela-render CARPETA\n");
        return 2;
    }
    const QStringList written = ojovela::ui::renderAll(QString::fromLocal8Bit(argv[1]));
    if (written.isEmpty()) {
        std::fprintf(stderr, "No se pudieron escribir las imágenes en %s\n", argv[1]);
        return 1;
    }
    for (const QString& name : written) std::printf("%s\n", qPrintable(name));
    return 0;
}
