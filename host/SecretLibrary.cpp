/*
 * Opens libsecret on demand and offers its functions through one shared table. secretFunctions
 * gives out the table only when the library reports ready, so callers must test for nullptr and
 * make their calls through the pointers instead of linking to the names.
 */
#include "SecretLibrary.h"

namespace host {
namespace {

// Zero until resolveAll fills it, as a static object; its address is handed out, so it must stay
// in place.
SecretFunctions g_functions;

// GLib's functions are found through libsecret's handle, which reaches the libraries it
// depends on.
bool resolveAll(engine::LazyLibrary& library) {
    SecretFunctions& f = g_functions;
    // The chain stops at the first name that is not found, so the table may be half filled when
    // this returns false. A function added to SecretFunctions needs its line here too, or its
    // pointer stays null in a library that counts as ready.
    return library.resolve("secret_service_get", f.service_get) &&
           library.resolve("secret_service_get_finish", f.service_get_finish) &&
           library.resolve("secret_password_store", f.password_store) &&
           library.resolve("secret_password_store_finish", f.password_store_finish) &&
           library.resolve("secret_password_lookup", f.password_lookup) &&
           library.resolve("secret_password_lookup_finish", f.password_lookup_finish) &&
           library.resolve("secret_password_free", f.password_free) &&
           library.resolve("secret_password_clear", f.password_clear) &&
           library.resolve("secret_password_clear_finish", f.password_clear_finish) &&
           library.resolve("g_main_context_new", f.main_context_new) &&
           library.resolve("g_main_context_iteration", f.main_context_iteration) &&
           library.resolve("g_main_context_push_thread_default",
                           f.main_context_push_thread_default) &&
           library.resolve("g_main_context_pop_thread_default",
                           f.main_context_pop_thread_default) &&
           library.resolve("g_timeout_source_new", f.timeout_source_new) &&
           library.resolve("g_source_set_callback", f.source_set_callback) &&
           library.resolve("g_source_attach", f.source_attach) &&
           library.resolve("g_source_destroy", f.source_destroy) &&
           library.resolve("g_source_unref", f.source_unref) &&
           library.resolve("g_cancellable_new", f.cancellable_new) &&
           library.resolve("g_cancellable_cancel", f.cancellable_cancel) &&
           library.resolve("g_object_ref", f.object_ref) &&
           library.resolve("g_object_unref", f.object_unref) &&
           library.resolve("g_error_free", f.error_free);
}

} // namespace

engine::LazyLibrary& secretLibrary() {
    // Made once, on the first call, and never deleted, so code that runs while the program's
    // static objects are destroyed can still use it.
    static engine::LazyLibrary& library = *new engine::LazyLibrary(
        "libsecret", "the desktop's keyring", {"libsecret-1.so.0"}, resolveAll);
    return library;
}

const SecretFunctions* secretFunctions() {
    return secretLibrary().ready() ? &g_functions : nullptr;
}

} // namespace host
