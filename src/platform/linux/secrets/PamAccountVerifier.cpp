#include "platform/linux/secrets/PamAccountVerifier.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/Dispatch.h"

namespace ojovela::linux_platform {

namespace {

// A service name becomes a path under the configuration folder: only plain file names.
bool isPlainServiceName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

void wipeAndFreeReplies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp != nullptr) {
            secureWipe(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// PAM takes ownership of the replies and frees them with free(); Linux-PAM's pam_get_authtok
// overwrites the password reply before freeing it and keeps its own copy as PAM_AUTHTOK,
// which pam_end overwrites.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG || messages == nullptr || out == nullptr) {
        return PAM_CONV_ERR;
    }
    const auto* password = static_cast<const SecureString*>(data);
    auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;

    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF: {
                auto* copy = static_cast<char*>(std::malloc(password->size() + 1));
                if (copy == nullptr) {
                    wipeAndFreeReplies(replies, count);
                    return PAM_BUF_ERR;
                }
                std::memcpy(copy, password->data(), password->size());
                copy[password->size()] = '\0';
                replies[i].resp = copy;
                break;
            }
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                break;  // nobody to show them to
            default:
                // A visible prompt (a user name, a one-time code...) or a binary one: nothing
                // this check can answer.
                wipeAndFreeReplies(replies, count);
                return PAM_CONV_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

bool onMainQueue() {
    return dynamic_cast<const MainQueue*>(Queue::current()) != nullptr;
}

}  // namespace

PamAccountVerifier::PamAccountVerifier(Log& log, std::string service,
                                       std::filesystem::path configDir)
    : log_(log),
      service_(std::move(service)),
      serviceNameValid_(isPlainServiceName(service_)),
      configDir_(std::move(configDir)) {
    if (!serviceNameValid_) {
        log_.log("llavero: el nombre del servicio PAM no es válido; se usa el servicio other");
    } else if (service_ != passwordService) {
        log_.log("llavero: la contraseña se comprueba con el servicio PAM " + service_ +
                 ", la pila completa del sistema: un módulo que no pida la contraseña (huella, "
                 "cara, llave) puede darla por buena");
    }
}

std::string PamAccountVerifier::effectiveService() {
    if (!serviceNameValid_) return fallbackService;
    std::error_code error;
    if (std::filesystem::exists(configDir_ / service_, error)) return service_;
    const bool first = !missingLogged_.exchange(true);
    if (service_ == passwordService) {
        // "other" includes the full stack: no check at all rather than one a touch can pass.
        if (first) {
            log_.log("llavero: no existe " + (configDir_ / service_).string() +
                     "; sin él la contraseña no se puede comprobar (lo instala "
                     "scripts/install-pam-service.sh)");
        }
        return {};
    }
    if (first) {
        log_.log("llavero: no existe " + (configDir_ / service_).string() +
                 "; la contraseña se comprueba con el servicio PAM other");
    }
    return fallbackService;
}

std::string PamAccountVerifier::loginName() noexcept {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->pw_name) : std::string();
}

bool PamAccountVerifier::verifyAccountPassword(std::string_view loginName,
                                               const SecureString& password) noexcept {
    if (onMainQueue()) {
        log_.log("llavero: la comprobación de la contraseña no puede ir en el hilo principal");
        return false;
    }
    // PAM reads C strings: an embedded NUL would check only a prefix. An empty password is
    // never one worth keeping, even where the stack lets a password-less account through.
    if (loginName.empty() || loginName.find('\0') != std::string_view::npos) return false;
    if (password.empty() || password.view().find('\0') != std::string_view::npos) return false;

    const std::string service = effectiveService();
    if (service.empty()) return false;
    const std::string user(loginName);
    const pam_conv conversation{&converse, const_cast<SecureString*>(&password)};
    pam_handle_t* handle = nullptr;
    int status = configDir_ == defaultConfigDir
                     ? pam_start(service.c_str(), user.c_str(), &conversation, &handle)
                     : pam_start_confdir(service.c_str(), user.c_str(), &conversation,
                                         configDir_.c_str(), &handle);
    if (status != PAM_SUCCESS) {
        if (handle != nullptr) pam_end(handle, status);
        return false;
    }
    status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_SILENT);
    pam_end(handle, status);
    return status == PAM_SUCCESS;
}

}  // namespace ojovela::linux_platform
