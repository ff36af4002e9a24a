/*
 * Binds libcurl at run time instead of at link time. resolveAll() fills one shared table of
 * function pointers and runs curl's global initialisation, and curlFunctions() hands that table
 * out only while the library reports itself ready.
 */
#include "engine/CurlLibrary.h"

namespace engine {
namespace {

CurlFunctions g_functions;

bool resolveAll(LazyLibrary& library) {
    CurlFunctions& f = g_functions;
    // Kept out of the shared table because global initialisation is called from this function
    // alone.
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first symbol not found, which leaves the table partly filled; callers
    // must therefore reach it through curlFunctions() and not assume its pointers are set.
    const bool all = library.resolve("curl_global_init", globalInit) &&
                     library.resolve("curl_easy_init", f.easy_init) &&
                     library.resolve("curl_easy_cleanup", f.easy_cleanup) &&
                     library.resolve("curl_easy_setopt", f.easy_setopt) &&
                     library.resolve("curl_easy_getinfo", f.easy_getinfo) &&
                     library.resolve("curl_easy_perform", f.easy_perform) &&
                     library.resolve("curl_easy_strerror", f.easy_strerror) &&
                     library.resolve("curl_slist_append", f.slist_append) &&
                     library.resolve("curl_slist_free_all", f.slist_free_all) &&
                     library.resolve("curl_multi_init", f.multi_init) &&
                     library.resolve("curl_multi_cleanup", f.multi_cleanup) &&
                     library.resolve("curl_multi_add_handle", f.multi_add_handle) &&
                     library.resolve("curl_multi_remove_handle", f.multi_remove_handle) &&
                     library.resolve("curl_multi_perform", f.multi_perform) &&
                     library.resolve("curl_multi_poll", f.multi_poll) &&
                     library.resolve("curl_multi_wakeup", f.multi_wakeup) &&
                     library.resolve("curl_multi_info_read", f.multi_info_read) &&
                     library.resolve("curl_multi_strerror", f.multi_strerror);
    // Not thread-safe, so done here, under the library's lock, before any transfer starts;
    // curl_easy_init would otherwise do it on whichever thread came first.
    return all &&
           (globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK || library.fail("curl_global_init failed"));
}

} // namespace

LazyLibrary& curlLibrary() {
    // Allocated once and never deleted, so it stays usable by code that runs during process exit.
    static LazyLibrary& library = *new LazyLibrary(
        "libcurl", "the HTTP client", {"libcurl.so.4", "libcurl-gnutls.so.4"}, resolveAll);
    return library;
}

// Null means there is no HTTP client to use, so callers check the result before reading a pointer
// from it.
const CurlFunctions* curlFunctions() {
    return curlLibrary().ready() ? &g_functions : nullptr;
}

} // namespace engine
