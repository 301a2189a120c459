#pragma once

#include <string>

#include <curl/curl.h>

namespace ojovela::linux_platform {

// libcurl, opened at the first report rather than at start: with the TLS, SSH, LDAP and
// Kerberos libraries it brings, it is about 25 libraries and 5 MB of a program that mostly
// waits in the tray.
struct CurlLibrary {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    // Variadic, like the functions they point to: every value passed must have the type the
    // option names (long, curl_off_t, a pointer), since no macro checks it here.
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    decltype(&::curl_easy_perform) easyPerform;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
};

// Opens `soname` and finds every function; null with the reason in `error` when it cannot.
// Initialises the library once it is found. The handle stays open for the process's life.
const CurlLibrary* openCurlLibrary(const char* soname, std::string& error);

// The system's libcurl, opened once by whichever thread asks first.
const CurlLibrary* curlLibrary(std::string& error);

}  // namespace ojovela::linux_platform
