#include "unlock/vault/PasswordVault.h"

#include <utility>

#include "base/SecretRedactor.h"
#include "base/Utf8.h"

namespace ojovela {

namespace {

constexpr int addAttempts = 3;

}  // namespace

// Store and account work, run on the keychain queue only.
struct PasswordVault::Backend {
    Log& log;
    SecretStore& store;
    AccountVerifier& account;
    std::string loginName;

    SecretQuery query(const char* service) const { return {service, loginName}; }

    bool verify(const SecureString& password) {
        return account.verifyAccountPassword(loginName, password);
    }

    SecretStatus remove(const SecretQuery& q) { return store.remove(q); }

    // One replacing write: a failure, a kill or a logout leaves the old item or the new one,
    // never none.
    bool save(const SecretQuery& q, const SecureString& password) {
        bool ok = false;
        for (int attempt = 0; attempt < addAttempts && !ok; ++attempt) {
            ok = store.replace(q, itemLabel, password) == SecretStatus::success;
        }
        if (!ok) log.log("llavero: no se pudo guardar la contraseña");
        return ok;
    }

    std::optional<SecureString> read(const SecretQuery& q) {
        SecretReadResult result = store.read(q);
        if (result.status != SecretStatus::success || !utf8::isValid(result.data.view())) {
            return std::nullopt;
        }
        return std::move(result.data);
    }

    bool exists(const SecretQuery& q) { return store.exists(q) == SecretStatus::success; }

    // Moves a password stored by the former product under the current service, once it is
    // known to be the account's.
    void migrate() {
        if (exists(query(service))) return;
        const std::optional<SecureString> old = read(query(legacyService));
        if (!old || !verify(*old)) return;
        if (!save(query(service), *old)) return;
        remove(query(legacyService));
        log.log("llavero: contraseña migrada al identificador nuevo");
    }
};

struct PasswordVault::LoadFacts {
    bool exists = false;
    std::optional<SecureString> password;
    bool verified = false;
};

PasswordVault::PasswordVault(Dispatcher& dispatcher, Log& log, SecretStore& store,
                             AccountVerifier& account)
    : dispatcher_(dispatcher),
      log_(log),
      queue_(dispatcher.serialQueue(queues::keychain, QoS::userInitiated)) {
    backend_ = std::make_shared<Backend>(Backend{log, store, account, account.loginName()});
}

PasswordVault::~PasswordVault() = default;

void PasswordVault::ensureLoaded() {
    if (cachedPassword_) return;
    if (isStale_ || isLoading_) return;
    isLoading_ = true;
    auto facts = std::make_shared<LoadFacts>();
    Task finish = weakFactory_.bind([facts, generation = generation_](PasswordVault& vault) {
        vault.finishLoad(generation, *facts);
    });
    queue_->async(
        [backend = backend_, facts, finish = std::move(finish), &main = dispatcher_.main()] {
            backend->migrate();
            const SecretQuery q = backend->query(service);
            facts->exists = backend->exists(q);
            if (facts->exists) {
                facts->password = backend->read(q);
                // Loading only reads: the item stays exactly as it was.
                facts->verified = facts->password && backend->verify(*facts->password);
            }
            main.post(finish);
        });
}

void PasswordVault::finishLoad(std::uint64_t generation, LoadFacts& facts) {
    isLoading_ = false;
    if (generation != generation_) {
        // A save, clear or stale mark came after this load began; it knows better.
        keychainChanged.emit();
        return;
    }
    hasStoredPassword_ = facts.exists;
    keychainChanged.emit();
    if (!facts.exists) return;
    if (!facts.password) {
        log_.log("llavero: no se pudo leer la contraseña");
        return;
    }
    std::string line = "llavero: contraseña leída, ";
    line += facts.verified ? "válida" : "YA NO ES LA DE TU CUENTA";
    log_.log(line);
    if (facts.verified) {
        cachedPassword_ = std::move(facts.password);
        SecretRedactor::shared().remember(*cachedPassword_);
        keychainChanged.emit();
    } else {
        isStale_ = true;
    }
}

void PasswordVault::save(const SecureString& password, std::function<void(bool ok)> completion) {
    ++generation_;
    auto copy = std::make_shared<SecureString>(password);
    auto ok = std::make_shared<bool>(false);
    Task finish = weakFactory_.bind([copy, ok, completion = std::move(completion),
                                     generation = generation_](PasswordVault& vault) {
        if (generation == vault.generation_ && *ok) {
            vault.cachedPassword_ = *copy;
            SecretRedactor::shared().remember(*copy);
            vault.isStale_ = false;
            vault.hasStoredPassword_ = true;
        }
        if (completion) completion(*ok);
    });
    queue_->async(
        [backend = backend_, copy, ok, finish = std::move(finish), &main = dispatcher_.main()] {
            *ok = backend->save(backend->query(service), *copy);
            main.post(finish);
        });
}

void PasswordVault::clear() {
    ++generation_;
    cachedPassword_.reset();
    isStale_ = false;
    hasStoredPassword_ = false;
    queue_->async([backend = backend_] { backend->remove(backend->query(service)); });
}

void PasswordVault::markStale() {
    ++generation_;
    isStale_ = true;
    cachedPassword_.reset();
}

bool PasswordVault::verifyAccountPassword(const SecureString& password) {
    return backend_->verify(password);
}

}  // namespace ojovela
