#include "platform/linux/report/CurlLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace ojovela::linux_platform {
namespace {

template <typename Function>
bool find(void* handle, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) error = std::string("falta ") + name;
    return function != nullptr;
}

}  // namespace

const CurlLibrary* openCurlLibrary(const char* soname, std::string& error) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : soname;
        return nullptr;
    }
    auto library = std::make_unique<CurlLibrary>();
    const bool complete = find(handle, "curl_global_init", library->globalInit, error) &&
                          find(handle, "curl_easy_init", library->easyInit, error) &&
                          find(handle, "curl_easy_setopt", library->easySetopt, error) &&
                          find(handle, "curl_easy_perform", library->easyPerform, error) &&
                          find(handle, "curl_easy_getinfo", library->easyGetinfo, error) &&
                          find(handle, "curl_easy_cleanup", library->easyCleanup, error) &&
                          find(handle, "curl_slist_append", library->slistAppend, error) &&
                          find(handle, "curl_slist_free_all", library->slistFreeAll, error);
    if (!complete) {
        dlclose(handle);
        return nullptr;
    }
    if (library->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = "curl_global_init falló";
        return nullptr;
    }
    return library.release();
}

const CurlLibrary* curlLibrary(std::string& error) {
    static std::once_flag once;
    static const CurlLibrary* library = nullptr;
    static std::string reason;
    std::call_once(once, [] { library = openCurlLibrary("libcurl.so.4", reason); });
    if (!library) error = reason;
    return library;
}

}  // namespace ojovela::linux_platform
