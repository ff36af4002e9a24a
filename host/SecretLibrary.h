#pragma once

#include <libsecret/secret.h>

#include "engine/LazyLibrary.h"

namespace host {

// The functions of libsecret (and of the GLib it brings) the credential store uses, from the
// library opened on first use (see engine::LazyLibrary): a run that never talks to a
// keyring does not load the GLib/D-Bus stack at all.
struct SecretFunctions {
    decltype(&::secret_service_get) service_get;
    decltype(&::secret_service_get_finish) service_get_finish;
    decltype(&::secret_password_store) password_store;
    decltype(&::secret_password_store_finish) password_store_finish;
    decltype(&::secret_password_lookup) password_lookup;
    decltype(&::secret_password_lookup_finish) password_lookup_finish;
    decltype(&::secret_password_free) password_free;
    decltype(&::secret_password_clear) password_clear;
    decltype(&::secret_password_clear_finish) password_clear_finish;
    decltype(&::g_main_context_new) main_context_new;
    decltype(&::g_main_context_iteration) main_context_iteration;
    decltype(&::g_main_context_push_thread_default) main_context_push_thread_default;
    decltype(&::g_main_context_pop_thread_default) main_context_pop_thread_default;
    decltype(&::g_timeout_source_new) timeout_source_new;
    decltype(&::g_source_set_callback) source_set_callback;
    decltype(&::g_source_attach) source_attach;
    decltype(&::g_source_destroy) source_destroy;
    decltype(&::g_source_unref) source_unref;
    decltype(&::g_cancellable_new) cancellable_new;
    decltype(&::g_cancellable_cancel) cancellable_cancel;
    decltype(&::g_object_ref) object_ref;
    decltype(&::g_object_unref) object_unref;
    decltype(&::g_error_free) error_free;
};

// libsecret's functions, the library opened on the first call; nullptr when it cannot be
// (logged once): the password is then kept as without a Secret Service.
const SecretFunctions* secretFunctions();

// The library itself, for its error and for tests.
engine::LazyLibrary& secretLibrary();

} // namespace host
