#pragma once

#include <curl/curl.h>

#include "engine/LazyLibrary.h"

namespace engine {

// The functions of libcurl the program uses, from the library opened on first use (see
// LazyLibrary). curl_global_init has run once it is handed out.
struct CurlFunctions {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_strerror) multi_strerror;
};

// libcurl's functions, the library opened on the first call; nullptr when it cannot be
// (logged once), so that every transfer fails as it would without a network.
const CurlFunctions* curlFunctions();

// The library itself, for its error and for tests.
LazyLibrary& curlLibrary();

} // namespace engine
