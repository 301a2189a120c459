/*
 * Checks that libcurl is opened at run time as a table of functions, that an unusable library
 * gives null and a reason, and that repeated calls share one table.
 */
#include "platform/linux/report/CurlLibrary.h"

#include <gtest/gtest.h>

namespace ojovela::linux_platform {
namespace {

TEST(CurlLibraryTest, AMissingLibraryIsAReasonNotACrash) {
    std::string error;
    EXPECT_EQ(openCurlLibrary("libojovela-no-such-curl.so.4", error), nullptr);
    EXPECT_NE(error.find("libojovela-no-such-curl.so.4"), std::string::npos) << error;
    // A library without curl's functions is refused too.
    error.clear();
    EXPECT_EQ(openCurlLibrary("libz.so.1", error), nullptr);
    EXPECT_EQ(error, "falta curl_global_init");
}

TEST(CurlLibraryTest, TheSystemsLibcurlIsOpenedOnceWithEveryFunction) {
    std::string error;
    const CurlLibrary* library = curlLibrary(error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(curlLibrary(error), library);
    CURL* handle = library->easyInit();
    ASSERT_NE(handle, nullptr);
    // Setting the address contacts nothing, as no transfer is performed, so the test needs no
    // server on that port.
    EXPECT_EQ(library->easySetopt(handle, CURLOPT_URL, "https://127.0.0.1:9/"), CURLE_OK);
    library->easyCleanup(handle);
}

}  // namespace
}  // namespace ojovela::linux_platform
