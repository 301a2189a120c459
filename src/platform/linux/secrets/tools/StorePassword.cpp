// ojovela-password: stores the login password for the unlock without the settings window, for
// demonstrations, tests and scripted set-ups. It reads the password from standard input (never
// from the command line, where every user's `ps` would show it), checks it against the account
// with PAM and saves it through the application's own vault into the session's keyring.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "base/SecureString.h"
#include "base/ThreadDispatch.h"
#include "platform/linux/secrets/PamAccountVerifier.h"
#include "platform/linux/secrets/SecretServiceStore.h"
#include "unlock/vault/PasswordVault.h"

using namespace ojovela;

namespace {

class StreamLog final : public Log {
  public:
    void log(std::string_view message) override {
        std::cerr << "ojovela-password: " << message << "\n";
    }
};

// Standard input up to its end or its first line break, in a buffer that is wiped afterwards.
SecureString readPassword() {
    std::array<char, 4096> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data() + size, buffer.size() - size);
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    std::string_view text(buffer.data(), size);
    if (const auto end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end);
    SecureString password(text);
    secureWipe(buffer.data(), buffer.size());
    return password;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) != "store") {
        std::cerr << "uso: ojovela-password store < archivo-o-tubería-con-la-contraseña\n";
        return 2;
    }
    StreamLog log;
    const SecureString password = readPassword();
    if (password.empty()) {
        std::cerr << "ojovela-password: no se recibió ninguna contraseña por la entrada estándar\n";
        return 1;
    }
    linux_platform::PamAccountVerifier account(log);
    linux_platform::SecretServiceStore store(log);
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    PasswordVault vault(dispatcher, log, store, account);
    if (!vault.verifyAccountPassword(password)) {
        std::cerr << "ojovela-password: la contraseña no es la de la cuenta " << account.loginName()
                  << "; no se guarda\n";
        return 1;
    }
    bool saved = false;
    vault.save(password, [&](bool ok) {
        saved = ok;
        main.quit();
    });
    main.run();
    if (!saved) {
        std::cerr << "ojovela-password: no se pudo guardar la contraseña en el llavero\n";
        return 1;
    }
    std::cout << "ojovela-password: contraseña guardada en el llavero para " << account.loginName()
              << "\n";
    return 0;
}
