// Renders the report form, filled in, and its thank-you page to PNG files for the README.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ReportFakes.h"
#include "platform/sim/VirtualDispatcher.h"
#include "ui/ReportView.h"

using namespace ojovela;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? argv[1] : ".");
    sim::VirtualDispatcher dispatcher;
    test::FakeReportCodec codec;
    test::FakeReportUploader uploader(dispatcher);
    uploader.status = 500;
    test::FakeSystemInfo system;
    ReportSender sender(
        uploader, system,
        *ReportEndpoint::loopbackForTests("https://127.0.0.1:1", "soporte@brasquel.es"));
    ReportModel model(codec, sender);
    codec.files["/captura-1.png"] = test::twoColours(160, 100, 0x2E6FD8, 0xF2F2F2);
    codec.files["/captura-2.png"] = test::twoColours(160, 100, 0x1C1C1E, 0xE07A1F);
    ui::ReportView view(model);
    view.findChild<QPlainTextEdit*>("mensaje")->setPlainText(
        "Con la pantalla bloqueada y poca luz no me reconoce; la luz de la cámara se enciende "
        "pero el candado se queda cerrado.");
    view.findChild<QLineEdit*>("contacto")->setText("ana@ejemplo.com");
    view.addFiles({"/captura-1.png", "/captura-2.png"});
    model.send();
    dispatcher.advance(1);  // the service answers 500: the form keeps everything
    bool saved = view.grab().save(out.filePath("formulario.png"));
    uploader.status = 200;
    model.send();
    dispatcher.advance(1);
    saved = view.grab().save(out.filePath("gracias.png")) && saved;
    return saved ? 0 : 1;
}
