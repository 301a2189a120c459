#include "report/ReportModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

// Pictures by path; "bad" files load but do not convert.
class FakeCodec final : public ReportImageCodec {
  public:
    std::map<std::string, RgbaImage> files;
    std::optional<RgbaImage> load(const std::string& path) override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<std::uint8_t>> reportJPEG(const RgbaImage& image) override {
        if (image.width == 13) return std::nullopt;
        return std::vector<std::uint8_t>{0xFF, 0xD8, static_cast<std::uint8_t>(image.width)};
    }
    RgbaImage thumbnail(const RgbaImage& image, int) override { return image; }
};

// Answers every upload on the virtual main queue after `delay` with `status`.
class FakeUploader final : public ReportUploader {
  public:
    explicit FakeUploader(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    std::optional<int> status = 200;
    double delay = 2;
    std::vector<UploadRequest> requests;
    void upload(UploadRequest request, UploadCompletion completion) override {
        requests.push_back(std::move(request));
        dispatcher_.main().after(delay, [completion, answer = status] { completion(answer); });
    }

  private:
    Dispatcher& dispatcher_;
};

class FakeSystem final : public SystemInfo {
  public:
    std::vector<ReportField> systemFields() override {
        return {{"version", "0.1 (7)"}, {"sistema", "Debian GNU/Linux 12"}, {"modelo", "?"}};
    }
    std::string systemName() override { return "Debian GNU/Linux"; }
};

RgbaImage picture(int width) {
    return RgbaImage{width, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 4)};
}

class ReportModelTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    FakeCodec codec;
    FakeUploader uploader{dispatcher};
    FakeSystem system;
    ReportSender sender{
        uploader, system,
        *ReportEndpoint::loopbackForTests("https://127.0.0.1:1", "ayuda@example.org"),
        [] { return std::string("reporte-FIJO"); }};
    int nextId = 0;
    std::unique_ptr<ReportModel> model = makeModel();

    std::unique_ptr<ReportModel> makeModel() {
        return std::make_unique<ReportModel>(codec, sender,
                                             [this] { return "id" + std::to_string(++nextId); });
    }
    void fillForm() {
        model->message = std::string("  No me reconoce  ");
        model->contact = std::string(" ana@example.org ");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& image : model->images.get()) result.push_back(image.name);
        return result;
    }
};

TEST_F(ReportModelTest, CanSendNeedsFiveCharactersAndAValidContact) {
    struct Case {
        const char* message;
        const char* contact;
        bool canSend;
    };
    const Case cases[] = {
        {"  abcd  ", "ana@example.org", false},
        {"  abcde  ", "ana@example.org", true},
        {"ñandú", "+34 (91) 123-45-67", true},
        {"abcde", "ana@example", false},
        {"abcde", "", false},
    };
    for (const auto& c : cases) {
        model->message = std::string(c.message);
        model->contact = std::string(c.contact);
        EXPECT_EQ(model->canSend(), c.canSend) << c.message << " / " << c.contact;
    }
}

TEST_F(ReportModelTest, AddFilesStopsAtFiveSkipsUnreadableFilesAndSaysTheLimit) {
    for (int i = 1; i <= 7; ++i) codec.files["/f/c" + std::to_string(i) + ".png"] = picture(i);
    codec.files["/f/rota.png"] = picture(13);  // loads, does not convert
    model->addFiles({"/f/c1.png", "/f/nada.txt", "/f/rota.png", "/f/c2.png", "/f/c3.png",
                     "/f/c4.png", "/f/c5.png", "/f/c6.png", "/f/c7.png"});
    EXPECT_EQ(names(),
              (std::vector<std::string>{"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg", "c5.jpg"}));
    EXPECT_EQ(model->status.get(), "Puedes adjuntar hasta 5 imágenes.");
    EXPECT_TRUE(model->failed);

    // At the limit, dropped data is ignored without a word.
    model->status = std::string();
    model->addImage(picture(2));
    EXPECT_EQ(model->images.get().size(), 5u);
    EXPECT_EQ(model->status.get(), "");
}

// Decoding a picture may take long: it never happens on the main thread, and a form closed
// meanwhile is simply not updated.
TEST_F(ReportModelTest, FilesAreReadAndConvertedOffTheMainThread) {
    class QueueNoting final : public ReportImageCodec {
      public:
        explicit QueueNoting(ReportImageCodec& inner) : inner_(inner) {}
        std::optional<RgbaImage> load(const std::string& path) override {
            note();
            return inner_.load(path);
        }
        std::optional<std::vector<std::uint8_t>> reportJPEG(const RgbaImage& image) override {
            note();
            return inner_.reportJPEG(image);
        }
        RgbaImage thumbnail(const RgbaImage& image, int side) override {
            note();
            return inner_.thumbnail(image, side);
        }
        std::vector<std::string> queues;

      private:
        void note() {
            const Queue* current = Queue::current();
            queues.push_back(current ? current->label() : "main");
        }
        ReportImageCodec& inner_;
    };
    codec.files["/f/c1.png"] = picture(1);
    QueueNoting noting(codec);
    auto loading = std::make_unique<ReportModel>(noting, sender, nullptr, &dispatcher);
    loading->addFiles({"/f/c1.png"});
    EXPECT_TRUE(loading->images.get().empty());
    dispatcher.runUntilIdle();
    ASSERT_EQ(loading->images.get().size(), 1u);
    EXPECT_EQ(loading->images.get().front().name, "c1.jpg");
    EXPECT_EQ(noting.queues.size(), 3u);
    for (const auto& queue : noting.queues) EXPECT_EQ(queue, "brasquel.ojovela.report.images");

    loading->addFiles({"/f/c1.png"});
    loading.reset();
    dispatcher.runUntilIdle();
}

TEST_F(ReportModelTest, FewerThanFiveFilesSetNoStatus) {
    codec.files["/f/\"cita\".v2.png"] = picture(1);
    model->addFiles({"/f/\"cita\".v2.png", "/f/falta.png"});
    EXPECT_EQ(names(), (std::vector<std::string>{"\"cita\".v2.jpg"}));
    EXPECT_EQ(model->status.get(), "");
    EXPECT_FALSE(model->failed);
    const auto& image = model->images.get().front();
    EXPECT_EQ(image.id, "id1");
    EXPECT_EQ(*image.data, (std::vector<std::uint8_t>{0xFF, 0xD8, 1}));
    ASSERT_TRUE(image.thumb);
}

TEST_F(ReportModelTest, DroppedImagesAreNumberedByPositionAndRemovalKeepsTheStatus) {
    model->addImage(picture(1));
    model->addImage(picture(13));  // does not convert: nothing happens
    model->addImage(picture(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"imagen-1.jpg", "imagen-2.jpg"}));
    model->status = std::string("algo");
    model->removeImage(model->images.get().front().id);
    model->addImage(picture(3));
    EXPECT_EQ(names(), (std::vector<std::string>{"imagen-2.jpg", "imagen-2.jpg"}));
    EXPECT_EQ(model->status.get(), "algo");
    model->removeImage("no-existe");
    EXPECT_EQ(model->images.get().size(), 2u);
}

// A password pasted into the form does not leave the computer in the report.
TEST_F(ReportModelTest, AKnownPasswordInTheFormIsSentAsAMark) {
    SecretRedactor redactor;
    redactor.remember(SecureString("tiza-Pw3-falsa"));
    ReportSender guarded{
        uploader,
        system,
        *ReportEndpoint::loopbackForTests("https://127.0.0.1:1", "ayuda@example.org"),
        [] { return std::string("reporte-FIJO"); },
        60,
        redactor};
    guarded.uploadReport("No entra con tiza-Pw3-falsa", "tiza-Pw3-falsa@example.org", {},
                         [](bool, std::string) {});
    ASSERT_EQ(uploader.requests.size(), 1u);
    const std::string& body = uploader.requests.front().body;
    EXPECT_EQ(body.find("tiza-Pw3-falsa"), std::string::npos);
    EXPECT_NE(body.find("No entra con [contraseña omitida]\r\n"), std::string::npos);
    dispatcher.advance(2);
}

TEST_F(ReportModelTest, SendingThenSentOnSuccess) {
    fillForm();
    model->addImage(picture(9));
    model->send();
    EXPECT_TRUE(model->sending);
    EXPECT_FALSE(model->canSend());
    EXPECT_EQ(model->status.get(), "Enviando…");
    model->send();  // ignored while sending
    ASSERT_EQ(uploader.requests.size(), 1u);

    const auto& request = uploader.requests.front();
    EXPECT_EQ(request.url, "https://127.0.0.1:1/api/reporte");
    EXPECT_EQ(request.timeout, 60);
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"Content-Type", "multipart/form-data; boundary=reporte-FIJO"},
                                   {"X-Reporte", "1"}}));
    EXPECT_NE(request.body.find("name=\"mensaje\"\r\n\r\nNo me reconoce\r\n"), std::string::npos);
    EXPECT_NE(request.body.find("name=\"contacto\"\r\n\r\nana@example.org\r\n"), std::string::npos);
    EXPECT_NE(request.body.find("filename=\"1-imagen-1.jpg\""), std::string::npos);
    EXPECT_TRUE(request.body.ends_with("--reporte-FIJO--\r\n"));

    dispatcher.advance(2);
    EXPECT_FALSE(model->sending);
    EXPECT_FALSE(model->failed);
    EXPECT_TRUE(model->sent);
    EXPECT_EQ(model->status.get(), "¡Enviado! Te responderemos lo antes posible.");
    EXPECT_EQ(model->thanks(),
              "Recibimos tu reporte. Te escribiremos a ana@example.org lo antes posible.");
}

TEST_F(ReportModelTest, FailuresKeepTheFormForAnotherTry) {
    struct Case {
        std::optional<int> status;
        const char* text;
    };
    const Case cases[] = {
        {413, "Las imágenes pesan demasiado. Quita alguna e inténtalo de nuevo."},
        {500, "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a ayuda@example.org."},
        {std::nullopt, "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo."},
    };
    fillForm();
    model->addImage(picture(9));
    for (const auto& c : cases) {
        uploader.status = c.status;
        model->send();
        dispatcher.advance(2);
        EXPECT_FALSE(model->sending);
        EXPECT_TRUE(model->failed);
        EXPECT_FALSE(model->sent);
        EXPECT_EQ(model->status.get(), c.text);
        EXPECT_EQ(model->message.get(), "  No me reconoce  ");
        EXPECT_EQ(model->images.get().size(), 1u);
        EXPECT_TRUE(model->canSend());
    }
    // A later success clears the failure.
    uploader.status = 200;
    model->send();
    EXPECT_FALSE(model->failed);
    dispatcher.advance(2);
    EXPECT_TRUE(model->sent);
}

TEST_F(ReportModelTest, ACompletionAfterTheModelIsGoneDoesNothing) {
    fillForm();
    model->send();
    model = makeModel();  // the window was closed and opened again
    dispatcher.advance(2);
    EXPECT_FALSE(model->sending);
    EXPECT_EQ(model->status.get(), "");
    EXPECT_FALSE(model->sent);
}

TEST_F(ReportModelTest, DisclosureNamesTheProgramTheSystemAndTheComputer) {
    EXPECT_EQ(model->disclosure(),
              "Junto con tu mensaje se envían la versión de Ojovela, la de "
              "Debian GNU/Linux y el modelo de tu ordenador.");
}

}  // namespace
}  // namespace ojovela
