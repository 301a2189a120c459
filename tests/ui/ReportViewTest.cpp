#include "ui/ReportView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "ReportFakes.h"
#include "platform/sim/VirtualDispatcher.h"
#include "ui/ReportWindow.h"

namespace ojovela::ui {
namespace {

// The application object comes from the test program's main.

class ReportViewTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    test::FakeReportCodec codec;
    test::FakeReportUploader uploader{dispatcher};
    test::FakeSystemInfo system;
    ReportSender sender{
        uploader, system,
        *ReportEndpoint::loopbackForTests("https://127.0.0.1:1", "ayuda@example.org")};
    ReportModel model{codec, sender};
    ReportView view{model};

    template <class T>
    T* find(const char* name) {
        auto* widget = view.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void fill(const char* message, const char* contact) {
        find<QPlainTextEdit>("mensaje")->setPlainText(message);
        find<QLineEdit>("contacto")->setText(contact);
    }
    bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(&view); }
    int thumbnails() { return static_cast<int>(view.findChildren<QToolButton*>("quitar").size()); }
};

TEST_F(ReportViewTest, TheFormFollowsWhatIsTyped) {
    EXPECT_EQ(view.size(), QSize(480, 600));
    struct Case {
        const char* message;
        const char* contact;
        bool contactError;
        bool sendEnabled;
    };
    const Case cases[] = {
        {"", "", false, false},
        {"No me reconoce", "ana@", true, false},
        {"No me reconoce", "ana@example.org", false, true},
        {" abcd ", "+34 612 345 678", false, false},
    };
    for (const auto& c : cases) {
        fill(c.message, c.contact);
        EXPECT_EQ(model.message.get(), c.message);
        EXPECT_EQ(model.contact.get(), c.contact);
        EXPECT_EQ(shown("contactoNoValido"), c.contactError) << c.contact;
        EXPECT_EQ(find<QPushButton>("enviar")->isEnabled(), c.sendEnabled) << c.message;
    }
}

TEST_F(ReportViewTest, SendingFailingAndThanks) {
    fill("No me reconoce", " ana@example.org ");
    uploader.status = 500;
    find<QPushButton>("enviar")->click();
    EXPECT_EQ(find<QPushButton>("enviar")->text(), "Enviando…");
    EXPECT_FALSE(find<QPushButton>("enviar")->isEnabled());
    EXPECT_EQ(find<QLabel>("estado")->text(), "Enviando…");

    dispatcher.advance(1);
    EXPECT_EQ(find<QLabel>("estado")->text(),
              "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a ayuda@example.org.");
    EXPECT_TRUE(find<QLabel>("estado")->styleSheet().contains("#d70015"));  // red
    EXPECT_EQ(find<QPlainTextEdit>("mensaje")->toPlainText(), "No me reconoce");
    EXPECT_TRUE(find<QPushButton>("enviar")->isEnabled());

    uploader.status = 200;
    find<QPushButton>("enviar")->click();
    dispatcher.advance(1);
    EXPECT_FALSE(shown("formulario"));
    EXPECT_TRUE(shown("paginaGracias"));
    EXPECT_EQ(find<QLabel>("gracias")->text(),
              "Recibimos tu reporte. Te escribiremos a ana@example.org lo antes posible.");
}

TEST_F(ReportViewTest, ThumbnailsWithRemoveButtonsAndTheAddTileUpToFive) {
    for (int i = 0; i < 6; ++i)
        codec.files["/c" + std::to_string(i) + ".png"] = test::twoColours(8, 4, 0xFF0000, 0x0000FF);
    view.addFiles({"/c0.png", "/c1.png"});
    EXPECT_EQ(thumbnails(), 2);
    EXPECT_TRUE(shown("añadir"));
    view.findChildren<QToolButton*>("quitar").front()->click();
    EXPECT_EQ(model.images.get().size(), 1u);
    EXPECT_EQ(thumbnails(), 1);

    view.addFiles({"/c2.png", "/c3.png", "/c4.png", "/c5.png"});
    EXPECT_EQ(thumbnails(), 5);
    EXPECT_FALSE(shown("añadir"));
    EXPECT_EQ(find<QLabel>("estado")->text(), "Puedes adjuntar hasta 5 imágenes.");
}

TEST_F(ReportViewTest, DroppedFilesAndImageDataAreAttached) {
    codec.files["/tmp/captura.png"] = test::twoColours(8, 4, 0xFF0000, 0x0000FF);
    const auto drop = [&](QMimeData& data) { view.drop(data); };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/captura.png")});
    drop(files);
    QMimeData picture;
    QImage image(10, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    picture.setImageData(image);
    drop(picture);
    ASSERT_EQ(model.images.get().size(), 2u);
    EXPECT_EQ(model.images.get()[0].name, "captura.jpg");
    EXPECT_EQ(model.images.get()[1].name, "imagen-2.jpg");
    EXPECT_EQ(model.images.get()[1].thumb->width, 10);
    EXPECT_EQ(model.images.get()[1].thumb->pixels[1], 255);  // green
}

TEST_F(ReportViewTest, AHiddenWindowReopensEmptyAnOpenOneKeepsItsForm) {
    ReportWindow window([&] { return std::make_unique<ReportModel>(codec, sender); });
    window.open();
    ASSERT_TRUE(window.window()->isVisible());
    EXPECT_EQ(window.window()->windowTitle(), "Reportar un problema");
    ReportModel* first = window.model();
    first->message = std::string("escrito");

    window.open();
    EXPECT_EQ(window.model(), first);
    EXPECT_EQ(window.model()->message.get(), "escrito");

    window.view()->findChild<QPushButton*>("cancelar")->click();
    EXPECT_FALSE(window.window()->isVisible());
    window.open();
    EXPECT_EQ(window.model()->message.get(), "");
    EXPECT_EQ(window.view()->findChild<QPlainTextEdit*>("mensaje")->toPlainText(), "");
}

}  // namespace
}  // namespace ojovela::ui
