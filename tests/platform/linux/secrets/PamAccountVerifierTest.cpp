/*
 * Checks PamAccountVerifier against the system's real PAM modules, with a local account made for
 * the run and a private copy of the PAM folder for each fixture test. The account is created once
 * for the suite and shared through static members, so those tests need root and are skipped
 * without it. Tests that need the project's service files run the install script on their copy
 * first; the others leave it out to see what happens when a file is missing. After each fixture
 * test the captured output and the log are searched for the password. The two plain tests at the
 * end use no account of their own and run without root.
 */
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fixtures/Processes.h"
#include "platform/linux/secrets/PamAccountVerifier.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/SecretLeaks.h"
#include "support/TempDir.h"

namespace ojovela::test {
namespace {

namespace fs = std::filesystem;
using linux_platform::PamAccountVerifier;

constexpr const char* pamInstallScript = OJOVELA_SOURCE_DIR "/scripts/install-pam-service.sh";

bool userExists(const std::string& name) {
    return getpwnam(name.c_str()) != nullptr;
}

// The PAM configuration folder of the system, copied so that a test can add or leave out a
// service file while PAM reads the same stacks as the real one.
void copySystemStacks(const fs::path& into) {
    // copy_file throws when a source is missing or a target already exists, so the folder must be
    // fresh and the system must have all five files.
    for (const char* name :
         {"common-auth", "common-account", "common-password", "common-session", "other"}) {
        fs::copy_file(fs::path(PamAccountVerifier::defaultConfigDir) / name, into / name);
    }
}

// A throw-away local account with a known non-ASCII password, created as root for the tests
// of this suite and removed after them. An existing account with the same name is never
// touched: the suite then fails instead.
class PamAccountVerifierTest : public ::testing::Test {
  protected:
    // Problems are only recorded here, and SetUp turns them into a failure of each test. Without
    // root, user_ stays empty; SetUp then skips, so no test body dereferences it.
    static void SetUpTestSuite() {
        if (geteuid() != 0) return;
        user_ = "ojovela-prueba-" + std::to_string(getpid());
        // Checked before created_ can become true, so that the teardown never deletes an account
        // this suite did not make.
        if (userExists(*user_)) {
            problem_ = "an account named " + *user_ + " already exists";
            return;
        }
        const ProgramResult added =
            runProgram({"/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", *user_});
        if (added.exitCode != 0) {
            problem_ = "useradd failed: " + added.output;
            return;
        }
        // Set before the password is, so that the account is still deleted when chpasswd fails.
        created_ = true;
        // chpasswd reads name:password lines from standard input, which keeps the password off the
        // command line.
        const ProgramResult set =
            runProgram({"/usr/sbin/chpasswd"}, {}, *user_ + ":" + password + "\n");
        if (set.exitCode != 0) problem_ = "chpasswd failed: " + set.output;
    }

    static void TearDownTestSuite() {
        if (created_) {
            const ProgramResult removed = runProgram({"/usr/sbin/userdel", *user_});
            EXPECT_EQ(removed.exitCode, 0) << removed.output;
            EXPECT_FALSE(userExists(*user_));
            created_ = false;
        }
    }

    void SetUp() override {
        // Started before the skip and the assertion: GoogleTest calls TearDown after either of
        // them, and TearDown dereferences capture_.
        capture_.emplace();
        if (geteuid() != 0) {
            GTEST_SKIP() << "the account check needs a throw-away local account, which only "
                            "root can create; run the tests as root";
        }
        ASSERT_TRUE(problem_.empty()) << problem_;
    }

    void TearDown() override {
        const std::string output = capture_->finish({password});
        EXPECT_EQ(findSecret(output, {password}), "") << "a password reached stdout or stderr";
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(findSecret(line, {password}), "") << "a password reached the log";
        }
    }

    static constexpr const char* password = "Pingüino-Ñandú-€-7x";
    // GoogleTest builds a new fixture object for each test, so what the suite shares has to be
    // static.
    static inline std::optional<std::string> user_;
    static inline bool created_ = false;
    static inline std::string problem_;

    sim::RecordingLog log;

  private:
    std::optional<OutputCapture> capture_;
};

TEST_F(PamAccountVerifierTest, OnlyTheAccountPasswordVerifies) {
    TempDir pam;
    copySystemStacks(pam.path());
    const ProgramResult installed =
        runProgram({"bash", pamInstallScript}, {"OJOVELA_PAM_DIR=" + pam.path().string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    PamAccountVerifier verifier(log, "ojovela", pam.path());
    ASSERT_EQ(verifier.effectiveService(), "ojovela");

    const std::string right = password;
    struct Case {
        const char* what;
        std::string user;
        std::string password;
        bool verifies;
    };
    // Only the first case may verify. The prefix case drops the last byte, so "…-7x" becomes
    // "…-7", and the account ending in "-otra" is never created here.
    const Case cases[] = {
        {"the right password", *user_, right, true},
        {"an ASCII look-alike", *user_, "Pinguino-Nandu-E-7x", false},
        {"a prefix", *user_, right.substr(0, right.size() - 1), false},
        {"an empty password", *user_, "", false},
        // PAM reads C strings: this would pass as the right password if it reached PAM.
        {"the right password and more after a NUL", *user_, right + std::string(1, '\0') + "x",
         false},
        {"the right password for another account", *user_ + "-otra", right, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifier.verifyAccountPassword(c.user, SecureString(c.password)), c.verifies)
            << c.what;
    }
    // Neither a match nor a plain mismatch is logged.
    EXPECT_TRUE(log.lines().empty());
}

const std::string fullStackLine =
    "llavero: la contraseña se comprueba con el servicio PAM ojovela-sistema, la pila completa "
    "del sistema: un módulo que no pida la contraseña (huella, cara, llave) puede darla por "
    "buena";

// A fingerprint, face or security-key module that suffices on its own, as a distribution's
// common-auth may hold it, stands in here as pam_permit: it says yes to everyone. It goes into
// the full-stack service file itself, because this PAM resolves "@include" in /etc/pam.d even
// when started on another configuration folder.
TEST_F(PamAccountVerifierTest, AModuleThatSufficesAloneDoesNotMakeAWrongPasswordVerify) {
    TempDir pam;
    copySystemStacks(pam.path());
    const ProgramResult installed =
        runProgram({"bash", pamInstallScript}, {"OJOVELA_PAM_DIR=" + pam.path().string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    // The line goes in front because PAM runs a stack in order, and a sufficient module that
    // succeeds ends it at once when no required module has failed before. Placed after the
    // included stack, it would come too late to cover for a failed password check.
    writeFile(
        pam / PamAccountVerifier::systemService,
        "auth sufficient pam_permit.so\n" + readFile(pam / PamAccountVerifier::systemService));

    const std::string wrong = "otra-clave-9";
    // Same folder, account and wrong password as the full stack gets below; only the service
    // differs. The right password is tried too, so that the refusal cannot come from a service
    // that refuses everything.
    PamAccountVerifier passwordOnly(log, PamAccountVerifier::passwordService, pam.path());
    EXPECT_FALSE(passwordOnly.verifyAccountPassword(*user_, SecureString(wrong)));
    EXPECT_TRUE(passwordOnly.verifyAccountPassword(*user_, SecureString(password)));
    EXPECT_TRUE(log.lines().empty());

    // The full stack, chosen explicitly, is fooled: the fixture holds the fault, and the choice
    // is in the log.
    PamAccountVerifier fullStack(log, PamAccountVerifier::systemService, pam.path());
    EXPECT_TRUE(fullStack.verifyAccountPassword(*user_, SecureString(wrong)));
    // This one line comes from the full-stack verifier, as the log was still empty after the
    // password-only one.
    EXPECT_EQ(log.lines(), std::vector<std::string>{fullStackLine});
}

// The install script is not run here. The copied folder does hold "other", but the password
// service does not fall back to it: the effective service is empty and even the right password is
// refused.
TEST_F(PamAccountVerifierTest, WithoutThePasswordServiceNothingVerifies) {
    TempDir pam;
    copySystemStacks(pam.path());
    PamAccountVerifier verifier(log, PamAccountVerifier::passwordService, pam.path());
    EXPECT_EQ(verifier.effectiveService(), "");
    EXPECT_FALSE(verifier.verifyAccountPassword(*user_, SecureString(password)));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"llavero: no existe " + (pam.path() / "ojovela").string() +
                                       "; sin él la contraseña no se puede comprobar (lo instala "
                                       "scripts/install-pam-service.sh)"});
}

// With the script not run, "other" comes from copySystemStacks. Unlike the password service, the
// full stack accepts it as a replacement, and the log first names the choice of the full stack and
// then the missing file.
TEST_F(PamAccountVerifierTest, TheFullStackFallsBackToTheOtherServiceWhenItsFileIsMissing) {
    TempDir pam;
    copySystemStacks(pam.path());
    PamAccountVerifier verifier(log, PamAccountVerifier::systemService, pam.path());
    EXPECT_EQ(verifier.effectiveService(), "other");
    EXPECT_TRUE(verifier.verifyAccountPassword(*user_, SecureString(password)));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  fullStackLine, "llavero: no existe " + (pam.path() / "ojovela-sistema").string() +
                                     "; la contraseña se comprueba con el servicio "
                                     "PAM other"}));
}

TEST(PamAccountVerifierNames, ServiceNamesThatAreNotPlainFileNamesUseOther) {
    // An empty name, two with a slash, one with a leading dot and one with a line break. Each gets
    // its own log, so that the single expected line belongs to that name alone.
    for (const std::string name : {"", "../shadow", "pam.d/ojovela", ".oculto", "ojovela\nx"}) {
        sim::RecordingLog log;
        PamAccountVerifier verifier(log, name);
        EXPECT_EQ(verifier.effectiveService(), "other") << name;
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "llavero: el nombre del servicio PAM no es válido; se usa el servicio other"})
            << name;
    }
}

TEST(PamAccountVerifierNames, RefusesToRunOnTheMainQueue) {
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    PamAccountVerifier verifier(log);
    // Empty until the posted task has run, which tells a refusal (false) from a check that never
    // took place.
    std::optional<bool> verified;
    dispatcher.main().post([&] {
        verified = verifier.verifyAccountPassword(verifier.loginName(), SecureString("x-clave"));
    });
    dispatcher.runUntilIdle();
    EXPECT_EQ(verified, std::optional<bool>(false));
    // The password is made up and would give false anyway; this line is what shows that the queue
    // was the reason.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "llavero: la comprobación de la contraseña no puede ir en el hilo principal"});
}

}  // namespace
}  // namespace ojovela::test
