#include "platform/linux/report/CurlReportUploader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/Processes.h"
#include "fixtures/Waiting.h"
#include "platform/sim/RecordingLog.h"
#include "report/ReportModel.h"
#include "report/ReportSender.h"
#include "report/ReportText.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

namespace fs = std::filesystem;

// A throw-away certificate authority and a certificate for 127.0.0.1 signed by it, made with
// the openssl tool; `name` keeps two authorities apart.
void makeAuthority(const fs::path& dir, const std::string& name) {
    // A failed ASSERT returns from this lambda only, so the commands after it still run and may
    // fail in turn.
    const auto run = [](std::vector<std::string> argv) {
        const auto result = test::runProgram(argv);
        ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
    };
    // The form ec:file makes openssl create each new key from the parameters in that file, so
    // curve.pem has to be written by the first command before the others use it.
    const std::string ec = "ec:" + (dir / "curve.pem").string();
    run({"openssl", "ecparam", "-name", "prime256v1", "-out", (dir / "curve.pem").string()});
    run({"openssl", "req", "-x509", "-newkey", ec, "-nodes", "-days", "2", "-subj",
         "/CN=Autoridad de prueba " + name, "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign", "-keyout", (dir / (name + "-ca.key")).string(),
         "-out", (dir / (name + "-ca.pem")).string()});
    run({"openssl", "req", "-newkey", ec, "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
         (dir / (name + "-server.key")).string(), "-out", (dir / (name + "-server.csr")).string()});
    // The address goes in as a subject alternative name of type IP, the entry a client compares
    // when the host in the URL is an address. The signing step below reads these extensions from
    // the file, as the request itself carries none of them.
    test::writeFile(dir / "server.ext",
                    "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n");
    run({"openssl", "x509", "-req", "-days", "2", "-in", (dir / (name + "-server.csr")).string(),
         "-CA", (dir / (name + "-ca.pem")).string(), "-CAkey", (dir / (name + "-ca.key")).string(),
         "-CAcreateserial", "-extfile", (dir / "server.ext").string(), "-out",
         (dir / (name + "-server.pem")).string()});
}

// A real HTTPS report service on 127.0.0.1, answering with one status or never.
class Service {
  public:
    // The status selects the server's behaviour and also names the record folder, so services with
    // the same status under one directory share a folder. The comma expression creates that folder
    // before the process that is given its path starts.
    Service(const fs::path& dir, const std::string& status)
        : record_(dir / ("peticion-" + status)),
          process_((fs::create_directories(record_),
                    std::vector<std::string>{
                        OJOVELA_PYTHON, OJOVELA_REPORT_SERVER, (dir / "a-server.pem").string(),
                        (dir / "a-server.key").string(), record_.string(), status, "{fd}"})) {}

    // The line read from the process supplies the port, so the address is of use only once
    // started() is true.
    std::string base() const { return "https://127.0.0.1:" + process_.line(); }
    bool started() const { return !process_.line().empty(); }
    std::string body() const { return test::readFile(record_ / "body.bin"); }
    nlohmann::json request() const {
        return nlohmann::json::parse(test::readFile(record_ / "request.json"));
    }

  private:
    // Must stay declared before process_: members are initialised in declaration order, and the
    // process arguments are built from this path.
    fs::path record_;
    test::ServerProcess process_;
};

// Constant answers let a test build the expected body byte for byte.
class FixedSystem final : public SystemInfo {
  public:
    std::vector<ReportField> systemFields() override {
        return {
            {"version", "0.1 (7)"}, {"sistema", "Debian GNU/Linux 12 (bookworm)"}, {"modelo", "?"}};
    }
    std::string systemName() override { return "Debian GNU/Linux"; }
};

class CurlReportUploaderThreadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        authorities_ = new test::TempDir;
        makeAuthority(authorities_->path(), "a");
        makeAuthority(authorities_->path(), "b");
    }
    static void TearDownTestSuite() {
        delete authorities_;
        authorities_ = nullptr;
    }
    static fs::path dir() { return authorities_->path(); }

    // Sends one report to `base` through the sender and waits for the outcome.
    ReportOutcome send(const std::string& base, const fs::path& ca, double timeout = 60) {
        auto endpoint = ReportEndpoint::loopbackForTests(base, "soporte@example.org");
        EXPECT_TRUE(endpoint);
        test::Awaited<ReportOutcome> outcome;
        {
            // Locals are destroyed in reverse order, so the sender goes before the uploader it
            // uses, and the uploader before its dispatcher. The block ends before `outcome` does,
            // as the completion writes to it.
            ThreadDispatcher dispatcher(loop.queue());
            CurlReportUploader uploader(dispatcher, log, {ca});
            // The boundary comes from a function that returns a constant here, which makes the
            // Content-Type header and the body predictable.
            ReportSender sender(
                uploader, system, *endpoint, [] { return std::string("reporte-FIJO"); }, timeout);
            loop.sync([&] {
                // The blanks and the newline around message and contact are there to be trimmed:
                // the accepted report must carry "Falla" and the bare address.
                sender.uploadReport(" Falla \n", " ana@example.org ", images,
                                    [&](bool success, std::string text) {
                                        EXPECT_TRUE(loop.queue().isCurrent());
                                        outcome.set({success, std::move(text)});
                                    });
            });
            EXPECT_TRUE(outcome.waitFor(1));
            loop.sync([] {});  // the completion has left `outcome` before it goes
        }
        const auto values = outcome.values();
        // With no value received, a default outcome is returned instead of calling front() on an
        // empty vector.
        return values.empty() ? ReportOutcome{} : values.front();
    }

    static inline test::TempDir* authorities_ = nullptr;
    test::MainLoopThread loop;
    sim::RecordingLog log;
    FixedSystem system;
    std::vector<ReportImage> images{[] {
        ReportImage image;
        // The quotes would end the quoted file name in a multipart header early. The body is
        // expected to drop them and put the image's position in front: 1-mi captura.jpg.
        image.name = "mi \"captura\".jpg";
        // A zero byte and a CR LF pair inside the data show that the image travels as binary:
        // handling it as text could cut it short or change it.
        image.data = std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{0xFF, 0xD8, 0x00, '\r', '\n', 0xFF, 0xD9});
        return image;
    }()};
};

TEST_F(CurlReportUploaderThreadTest, AnAcceptedReportArrivesExactlyAsBuilt) {
    Service service(dir(), "200");
    ASSERT_TRUE(service.started());
    EXPECT_EQ(send(service.base(), dir() / "a-ca.pem"),
              (ReportOutcome{true, "¡Enviado! Te responderemos lo antes posible."}));

    const auto request = service.request();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/api/reporte");
    std::map<std::string, std::string> headers;
    // The map compares names exactly as they were sent, and a repeated header would keep its last
    // value.
    for (const auto& header : request["headers"]) headers[header[0]] = header[1];
    EXPECT_EQ(headers["Content-Type"], "multipart/form-data; boundary=reporte-FIJO");
    EXPECT_EQ(headers["X-Reporte"], "1");
    EXPECT_FALSE(headers.contains("Cookie"));
    // libcurl can announce a larger POST with this header and wait for the server's go-ahead
    // before sending the body.
    EXPECT_FALSE(headers.contains("Expect"));
    const std::vector<ReportField> fields{{"app", "Ojovela"},
                                          {"mensaje", "Falla"},
                                          {"contacto", "ana@example.org"},
                                          {"version", "0.1 (7)"},
                                          {"sistema", "Debian GNU/Linux 12 (bookworm)"},
                                          {"modelo", "?"}};
    // The whole body is compared, so the order counts too: the sender's own three fields first,
    // then those of FixedSystem, then the images.
    EXPECT_EQ(service.body(), report::multipartBody("reporte-FIJO", fields, images));
    // This literal check does not depend on multipartBody, which built the expected value above.
    EXPECT_NE(service.body().find("filename=\"1-mi captura.jpg\""), std::string::npos);
}

TEST_F(CurlReportUploaderThreadTest, RefusalsAndFailuresGiveTheirTexts) {
    const std::string connection =
        "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo.";
    struct Case {
        const char* status;
        const char* trusted;  // the authority the client is given
        ReportOutcome outcome;
    };
    const Case cases[] = {
        {"413", "a", {false, "Las imágenes pesan demasiado. Quita alguna e inténtalo de nuevo."}},
        {"500",
         "a",
         {false,
          "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a soporte@example.org."}},
        {"200", "b", {false, connection}},  // a certificate nobody vouches for
    };
    for (const auto& c : cases) {
        Service service(dir(), c.status);
        ASSERT_TRUE(service.started());
        // In the last case the server would answer 200, but its certificate is signed by a while
        // the client is given b. The handshake fails before any request is sent, hence the
        // connection text.
        EXPECT_EQ(send(service.base(), dir() / (std::string(c.trusted) + "-ca.pem")), c.outcome)
            << c.status << " " << c.trusted;
    }
    EXPECT_TRUE(log.contains("código de libcurl 60"));  // refused for its certificate
}

TEST_F(CurlReportUploaderThreadTest, AClosedPortCannotBeReached) {
    std::string port;
    {
        Service service(dir(), "200");  // a port that was just free, now closed again
        // Holds the whole base address, not just the port, copied before the service goes.
        port = service.base();
    }
    EXPECT_EQ(send(port, dir() / "a-ca.pem").text,
              "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo.");
    // 7 is libcurl's code for a failed connection. The closing parenthesis keeps the search from
    // matching longer codes such as 77.
    EXPECT_TRUE(log.contains("código de libcurl 7)"));
}

TEST_F(CurlReportUploaderThreadTest, AServerThatNeverAnswersTimesOut) {
    Service service(dir(), "silent");
    ASSERT_TRUE(service.started());
    EXPECT_EQ(send(service.base(), dir() / "a-ca.pem", 1).text,
              "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo.");
    EXPECT_TRUE(log.contains("código de libcurl 28"));  // the time-out, not another failure
}

// The limit is one of silence: a transfer that outlasts it while data still flows succeeds.
TEST_F(CurlReportUploaderThreadTest, ASlowServerStillFlowingIsWaitedFor) {
    Service service(dir(), "slow");
    ASSERT_TRUE(service.started());
    // The limit is the same 1 that ends the upload to the silent server.
    const ReportOutcome outcome = send(service.base(), dir() / "a-ca.pem", 1);
    EXPECT_TRUE(outcome.success) << outcome.text;
    EXPECT_TRUE(log.contains("el servicio respondió 200"));
}

TEST_F(CurlReportUploaderThreadTest, ClosingTheProgramEndsAnUploadUnderWay) {
    Service service(dir(), "silent");
    ASSERT_TRUE(service.started());
    // Declared outside the block because the completion may run only after the uploader is gone.
    test::Awaited<std::optional<int>> status;
    {
        ThreadDispatcher dispatcher(loop.queue());
        // Uses the uploader without a ReportSender, so the test sees the bare status: a transfer
        // cut short has no HTTP status and gives nullopt, not an error text.
        CurlReportUploader uploader(dispatcher, log, {dir() / "a-ca.pem"});
        UploadRequest request{service.base() + "/api/reporte", {}, "cuerpo", 60};
        loop.sync([&] { uploader.upload(request, [&](std::optional<int> s) { status.set(s); }); });
    }  // would wait out the 60 s were the transfer not cut short
    ASSERT_TRUE(status.waitFor(1));
    loop.sync([] {});  // the completion has left `status` before it goes
    EXPECT_EQ(status.values().front(), std::nullopt);
}

}  // namespace
}  // namespace ojovela::linux_platform
