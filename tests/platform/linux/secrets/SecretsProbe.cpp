// Runs the keyring adapter in a process of its own, so that a test can point it at a session
// bus of its choice (a dead socket, a bus without a Secret Service...). Reads a password from
// stdin; prints one line per call and every log line, in order: first the adapter's four
// calls, then two loads and a save of a vault on a fresh adapter.
//   ojovela_secrets_probe <timeout in ms>
#include <chrono>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/linux/secrets/SecretServiceStore.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/vault/PasswordVault.h"

namespace {

using namespace ojovela;

class PrintingLog final : public Log {
  public:
    void log(std::string_view message) override { std::cout << "log: " << message << '\n'; }
};

const char* text(SecretStatus status) {
    switch (status) {
        case SecretStatus::success:
            return "success";
        case SecretStatus::notFound:
            return "notFound";
        case SecretStatus::failure:
            return "failure";
    }
    return "?";
}

const char* text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ojovela_secrets_probe <timeout in ms>\n";
        return 2;
    }
    std::string typed(std::istreambuf_iterator<char>(std::cin), {});
    const SecureString password = SecureString::adopt(typed);
    const std::chrono::milliseconds timeout(std::stoi(argv[1]));
    PrintingLog log;

    {
        linux_platform::SecretServiceStore store(log, timeout);
        const SecretQuery query{"brasquel.ojovela.prueba", "sonda"};
        // Each call runs before its line is printed, so its log lines come first.
        const auto report = [](const char* call, SecretStatus status) {
            std::cout << call << ' ' << text(status) << '\n';
        };
        report("exists", store.exists(query));
        report("read", store.read(query).status);
        report("add", store.add(query, PasswordVault::itemLabel, password));
        report("remove", store.remove(query));
    }

    linux_platform::SecretServiceStore store(log, timeout);
    sim::VirtualDispatcher dispatcher;
    sim::SimAccount account("sonda");
    account.setPassword(password.view());
    PasswordVault vault(dispatcher, log, store, account);
    for (int load = 0; load < 2; ++load) {
        vault.ensureLoaded();
        dispatcher.runUntilIdle();
        std::cout << "load stored " << text(vault.hasStoredPassword()) << " cached "
                  << text(vault.cachedPassword().has_value()) << '\n';
    }
    std::optional<bool> saved;
    vault.save(password, [&](bool ok) { saved = ok; });
    dispatcher.runUntilIdle();
    std::cout << "save " << (saved ? text(*saved) : "pending") << '\n';
    return 0;
}
