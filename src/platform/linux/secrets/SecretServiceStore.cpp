#include "platform/linux/secrets/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

namespace ojovela::linux_platform {

namespace {

// The base query is exactly the two attributes: items written by other tools under the same
// service and account match too, as generic-password items do in a keychain.
const SecretSchema* schema() {
    static const SecretSchema* const instance = [] {
        auto* s = new SecretSchema{};
        s->name = "brasquel.ojovela.Password";
        s->flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s->attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s->attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return instance;
}

// Attribute values travel as C strings in UTF-8: an embedded NUL would silently match a
// different item, and libsecret rejects invalid UTF-8 with a warning.
bool isValidAttribute(const std::string& value) {
    return value.find('\0') == std::string::npos &&
           g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr);
}

// Cancels a call's GCancellable when its time is up. A watcher thread per call: calls are few
// (a handful per load or save) and each may block inside libsecret's own main loop.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        try {
            watcher_ = std::thread([this, limit] { watch(limit); });
        } catch (const std::system_error&) {
            // Out of threads: the call fails at once (as cancelled) instead of throwing or
            // waiting without a limit.
            g_cancellable_cancel(cancellable_);
        }
    }

    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (watcher_.joinable()) watcher_.join();
        g_object_unref(cancellable_);
    }

    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

  private:
    void watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
        expired_ = true;
        lock.unlock();
        g_cancellable_cancel(cancellable_);
    }

    GCancellable* const cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;  // last: it starts once the fields above exist
};

// libsecret's own copy of a secret to store: plain heap memory with its length in front, wiped
// when libsecret drops its last reference.
void wipeAndFree(gpointer bytes) {
    char* block = static_cast<char*>(bytes) - sizeof(std::size_t);
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    secureWipe(block, sizeof size + size + 1);
    g_free(block);
}

SecretValue* wipingValue(const SecureString& secret) {
    const std::size_t size = secret.size();
    char* block = static_cast<char*>(g_malloc(sizeof size + size + 1));
    std::memcpy(block, &size, sizeof size);
    char* bytes = block + sizeof size;
    if (size > 0) std::memcpy(bytes, secret.data(), size);
    bytes[size] = '\0';
    return secret_value_new_full(bytes, static_cast<gssize>(size), "text/plain", &wipeAndFree);
}

// Takes the value's bytes into a SecureString and wipes the buffer libsecret gave us.
SecureString takeSecret(SecretValue* value) {
    gsize length = 0;
    gchar* bytes = secret_value_unref_to_password(value, &length);
    if (bytes == nullptr) return {};
    SecureString secret(std::string_view(bytes, length));
    secureWipe(bytes, length);
    secret_password_free(bytes);
    return secret;
}

void freeItems(GList* items) {
    g_list_free_full(items, g_object_unref);
}

}  // namespace

// One call against the service: its deadline, the service proxy and the query's attributes.
struct SecretServiceStore::Call {
    Call(SecretServiceStore& store, const SecretQuery& query)
        : store(store),
          deadline(store.timeout_),
          attributes(g_hash_table_new(g_str_hash, g_str_equal)) {
        valid = isValidAttribute(query.service) && isValidAttribute(query.account);
        g_hash_table_insert(attributes, const_cast<char*>("service"),
                            const_cast<char*>(query.service.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("account"),
                            const_cast<char*>(query.account.c_str()));
    }

    ~Call() {
        g_hash_table_unref(attributes);
        if (service != nullptr) g_object_unref(service);
    }

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Reaches the service with an open session (needed to move secrets); false, reported,
    // when it is out of reach.
    bool open() {
        if (!valid) return false;
        if (store.keepingQuiet()) {
            store.report(Problem::timedOut, {});
            return false;
        }
        GError* error = nullptr;
        service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
        if (service != nullptr) return true;
        if (deadline.expired()) store.timedOut();
        store.report(deadline.expired() ? Problem::timedOut : Problem::unreachable, {});
        if (error != nullptr) g_error_free(error);
        return false;
    }

    // Reports a failed step and answers failure.
    SecretStatus fail(GError* error) {
        Problem problem = Problem::refused;
        if (deadline.expired()) {
            problem = Problem::timedOut;
            store.timedOut();
        } else if (error != nullptr &&
                   g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
            problem = Problem::locked;
        } else if (error != nullptr && (error->domain == G_DBUS_ERROR ||
                                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))) {
            problem = Problem::unreachable;
        }
        store.report(problem, error != nullptr ? error->message : "");
        // The cached proxy may point at a daemon that has gone away; the next call connects
        // afresh.
        if (problem != Problem::locked) secret_service_disconnect();
        if (error != nullptr) g_error_free(error);
        return SecretStatus::failure;
    }

    // The first matching item (unlocked ones first), or nothing. Locked items are listed
    // without unlocking them.
    SecretStatus search(SecretItem** first) {
        GError* error = nullptr;
        GList* items = secret_service_search_sync(service, schema(), attributes, SECRET_SEARCH_NONE,
                                                  deadline.cancellable(), &error);
        if (error != nullptr) {
            freeItems(items);
            return fail(error);
        }
        if (items == nullptr) return SecretStatus::notFound;
        if (first != nullptr) *first = SECRET_ITEM(g_object_ref(items->data));
        freeItems(items);
        return SecretStatus::success;
    }

    SecretServiceStore& store;
    Deadline deadline;
    GHashTable* const attributes;
    SecretService* service = nullptr;
    bool valid = false;
};

SecretServiceStore::SecretServiceStore(Log& log, std::chrono::milliseconds timeout)
    : log_(log), timeout_(timeout) {}

SecretStatus SecretServiceStore::remove(const SecretQuery& query) noexcept {
    Call call(*this, query);
    if (!call.open()) return SecretStatus::failure;
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_sync(call.service, schema(), call.attributes,
                                                       call.deadline.cancellable(), &error);
    if (error != nullptr) return call.fail(error);
    // Locked items are skipped without an error; one left behind means the delete failed.
    const SecretStatus remaining = call.search(nullptr);
    if (remaining == SecretStatus::failure) return remaining;
    reachedService();
    if (remaining == SecretStatus::success) {
        report(Problem::locked, {});
        return SecretStatus::failure;
    }
    return removed ? SecretStatus::success : SecretStatus::notFound;
}

SecretStatus SecretServiceStore::add(const SecretQuery& query, std::string_view label,
                                     const SecureString& secret) noexcept {
    return store(query, label, secret, false);
}

// The service itself overwrites a matching item with the new value in one step.
SecretStatus SecretServiceStore::replace(const SecretQuery& query, std::string_view label,
                                         const SecureString& secret) noexcept {
    return store(query, label, secret, true);
}

SecretStatus SecretServiceStore::store(const SecretQuery& query, std::string_view label,
                                       const SecureString& secret, bool overwrite) noexcept {
    Call call(*this, query);
    if (!call.open()) return SecretStatus::failure;

    // The service would silently replace a matching item; a keychain refuses the duplicate.
    if (!overwrite) {
        const SecretStatus existing = call.search(nullptr);
        if (existing != SecretStatus::notFound) {
            if (existing == SecretStatus::success) reachedService();
            return SecretStatus::failure;
        }
    }

    // Never prompt from the background: a locked or missing default collection fails here.
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        call.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
        call.deadline.cancellable(), &error);
    if (error != nullptr) return call.fail(error);
    if (collection == nullptr) {
        report(Problem::noDefaultCollection, {});
        return SecretStatus::failure;
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) {
        report(Problem::locked, {});
        return SecretStatus::failure;
    }

    const std::string labelText(label);
    SecretValue* value = wipingValue(secret);
    const gboolean stored = secret_service_store_sync(call.service, schema(), call.attributes,
                                                      SECRET_COLLECTION_DEFAULT, labelText.c_str(),
                                                      value, call.deadline.cancellable(), &error);
    secret_value_unref(value);
    if (!stored) return call.fail(error);
    reachedService();
    return SecretStatus::success;
}

SecretReadResult SecretServiceStore::read(const SecretQuery& query) noexcept {
    SecretReadResult result;
    Call call(*this, query);
    if (!call.open()) return result;

    SecretItem* item = nullptr;
    result.status = call.search(&item);
    if (result.status != SecretStatus::success) {
        if (result.status == SecretStatus::notFound) reachedService();
        return result;
    }
    const bool locked = secret_item_get_locked(item);
    g_object_unref(item);
    if (locked) {
        report(Problem::locked, {});
        result.status = SecretStatus::failure;
        return result;
    }

    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(call.service, schema(), call.attributes,
                                                    call.deadline.cancellable(), &error);
    if (error != nullptr) {
        if (value != nullptr) secret_value_unref(value);
        result.status = call.fail(error);
        return result;
    }
    reachedService();
    if (value == nullptr) {  // deleted in between
        result.status = SecretStatus::notFound;
        return result;
    }
    result.data = takeSecret(value);
    result.status = SecretStatus::success;
    return result;
}

SecretStatus SecretServiceStore::exists(const SecretQuery& query) noexcept {
    Call call(*this, query);
    if (!call.open()) return SecretStatus::failure;
    const SecretStatus status = call.search(nullptr);
    if (status != SecretStatus::failure) reachedService();
    return status;
}

void SecretServiceStore::report(Problem problem, const std::string& detail) {
    {
        std::lock_guard lock(mutex_);
        if (lastReported_ == problem) return;
        lastReported_ = problem;
    }
    switch (problem) {
        case Problem::unreachable:
            log_.log(
                "llavero: no hay ningún servicio de secretos disponible; la contraseña no se "
                "puede guardar ni leer");
            break;
        case Problem::timedOut:
            log_.log(
                "llavero: el servicio de secretos no respondió a tiempo; la contraseña no se "
                "puede guardar ni leer");
            break;
        case Problem::locked:
            log_.log(
                "llavero: el llavero está bloqueado; desbloquéalo para guardar o leer la "
                "contraseña");
            break;
        case Problem::noDefaultCollection:
            log_.log("llavero: no hay un llavero predeterminado donde guardar la contraseña");
            break;
        case Problem::refused:
            log_.log("llavero: el servicio de secretos devolvió un error: " + detail);
            break;
    }
}

void SecretServiceStore::reachedService() {
    std::lock_guard lock(mutex_);
    lastReported_.reset();
}

void SecretServiceStore::timedOut() {
    std::lock_guard lock(mutex_);
    quietUntil_ = std::chrono::steady_clock::now() + quietPeriod;
}

bool SecretServiceStore::keepingQuiet() {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() < quietUntil_;
}

}  // namespace ojovela::linux_platform
