#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/RecordingLog.h"
#include "report/ReportSender.h"
#include "report/ReportText.h"

namespace ojovela {
namespace {

ReportImage jpegNamed(std::string name, std::string bytes) {
    ReportImage image;
    image.name = std::move(name);
    image.data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    return image;
}

TEST(ReportBodyTest, MatchesTheHandWrittenBytes) {
    const std::vector<ReportField> fields{{"app", "Ojovela"},
                                          {"mensaje", "No me reconoce\r\ncon gafas"},
                                          {"contacto", "ana@example.org"},
                                          {"version", "0.1 (7)"},
                                          {"sistema", "Debian GNU/Linux 12 (bookworm)"},
                                          {"modelo", "LENOVO 20XW"}};
    const std::vector<ReportImage> images{
        jpegNamed("imagen-1.jpg", std::string("\xFF\xD8\r\n\0x", 6)),
        jpegNamed("mi \"captura\".jpg", "J2")};
    const std::string expected =
        "--reporte-B\r\nContent-Disposition: form-data; name=\"app\"\r\n\r\nOjovela\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"mensaje\"\r\n\r\n"
        "No me reconoce\r\ncon gafas\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"contacto\"\r\n\r\n"
        "ana@example.org\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n0.1 (7)\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"sistema\"\r\n\r\n"
        "Debian GNU/Linux 12 (bookworm)\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"modelo\"\r\n\r\nLENOVO 20XW\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"imagen\"; "
        "filename=\"1-imagen-1.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
        std::string("\xFF\xD8\r\n\0x", 6) +
        "\r\n"
        "--reporte-B\r\nContent-Disposition: form-data; name=\"imagen\"; "
        "filename=\"2-mi captura.jpg\"\r\nContent-Type: image/jpeg\r\n\r\nJ2\r\n"
        "--reporte-B--\r\n";
    EXPECT_EQ(report::multipartBody("reporte-B", fields, images), expected);
}

TEST(ReportBodyTest, FilenamesDropQuotesAndControlCharacters) {
    EXPECT_EQ(report::uploadFilename(1, "imagen-1.jpg"), "1-imagen-1.jpg");
    EXPECT_EQ(report::uploadFilename(2, "\"a\"b\".jpg"), "2-ab.jpg");
    EXPECT_EQ(report::uploadFilename(3, "x\r\nContent-Type: text/html.jpg"),
              "3-xContent-Type: text/html.jpg");
    EXPECT_EQ(report::uploadFilename(4, "café.jpg"), "4-café.jpg");
}

TEST(ReportBodyTest, UuidsAreFreshUpperCaseVersion4) {
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    const std::string a = report::newUuid();
    const std::string b = report::newUuid();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, b);
}

TEST(ReportTextTest, ContactRules) {
    struct Case {
        const char* contact;
        bool valid;
    };
    const Case cases[] = {
        {"ana@example.org", true},
        {"  ana@example.org \n", true},
        {"ana@example.c", false},  // one character after the only dot
        {"ana@mail.ex.c", true},   // a second dot, two characters after the first
        {"ana@examplecom", false},
        {"ana@.com", false},
        {"@example.org", false},
        {"ana@@example.org", false},
        {"ana maria@example.org", false},
        {"+34 (91) 123-45-67", true},  // ten digits
        {"+34 (91) 1-2", false},       // six digits
        {"1234567", true},
        {"123456", false},
        {"612 34 56 7a", false},
        {"612.345.678", true},
        {"", false},
        {"\xC2\xA0 612345678 \xE3\x80\x80", true},  // no-break and ideographic spaces trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(report::contactIsValid(c.contact), c.valid) << c.contact;
}

TEST(ReportTextTest, TrimsUnicodeWhiteSpaceAndCountsCodePoints) {
    EXPECT_EQ(report::trimmed(" \t\r\n hola \xC2\xA0"), "hola");
    EXPECT_EQ(report::trimmed("   "), "");
    EXPECT_EQ(report::trimmed("a b"), "a b");
    EXPECT_EQ(report::characterCount("ñandú"), 5u);
}

TEST(ReportEndpointTest, OnlyHttpsAddressesOfRealHostsAreAccepted) {
    struct Case {
        const char* base;
        std::optional<std::string> accepted;
    };
    const Case cases[] = {
        {"https://reportes.example.org", "https://reportes.example.org"},
        {"https://reportes.example.org/", "https://reportes.example.org"},
        {"HTTPS://example.org:8443/base", "HTTPS://example.org:8443/base"},
        {"http://reportes.example.org", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"https://", std::nullopt},
        {"https://user@example.org", std::nullopt},
        {"https://example.org/?x=1", std::nullopt},
        {"https://exa mple.org", std::nullopt},
        {"https://localhost:8443", std::nullopt},
        {"https://127.0.0.1:8443", std::nullopt},
        {"https://[::1]:8443", std::nullopt},
        {"https://api.localhost", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(acceptableBase(c.base), c.accepted) << c.base;
    EXPECT_EQ(acceptableBase("https://127.0.0.1:8443", true), "https://127.0.0.1:8443");
    EXPECT_EQ(acceptableBase("http://127.0.0.1:8443", true), std::nullopt);
}

TEST(ReportEndpointTest, PreferencesHaveDefaultsAndCannotPointAtThisMachine) {
    sim::MemoryPreferencesDomain preferences;
    sim::RecordingLog log;
    EXPECT_EQ(ReportEndpoint::fromPreferences(preferences, log).url(),
              "https://ojovela.brasquel.es/api/reporte");
    EXPECT_EQ(ReportEndpoint::fromPreferences(preferences, log).support(), "soporte@brasquel.es");
    EXPECT_TRUE(log.lines().empty());

    preferences.set(ReportEndpoint::baseKey, "https://otro.example.org/");
    preferences.set(ReportEndpoint::supportKey, "ayuda@example.org");
    auto endpoint = ReportEndpoint::fromPreferences(preferences, log);
    EXPECT_EQ(endpoint.url(), "https://otro.example.org/api/reporte");
    EXPECT_EQ(endpoint.support(), "ayuda@example.org");

    for (const char* refused : {"https://127.0.0.1:4443", "http://otro.example.org"}) {
        preferences.set(ReportEndpoint::baseKey, refused);
        EXPECT_EQ(ReportEndpoint::fromPreferences(preferences, log).url(),
                  "https://ojovela.brasquel.es/api/reporte")
            << refused;
    }
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(ReportOutcomeTest, StatusTexts) {
    struct Case {
        std::optional<int> status;
        ReportOutcome outcome;
    };
    const Case cases[] = {
        {std::nullopt,
         {false, "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo."}},
        {200, {true, "¡Enviado! Te responderemos lo antes posible."}},
        {413, {false, "Las imágenes pesan demasiado. Quita alguna e inténtalo de nuevo."}},
        {500,
         {false,
          "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a soporte@example.org."}},
        {201,
         {false,
          "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a soporte@example.org."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportOutcome(c.status, "soporte@example.org"), c.outcome)
            << c.status.value_or(-1);
}

}  // namespace
}  // namespace ojovela
