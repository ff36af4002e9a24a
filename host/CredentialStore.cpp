/*
 * Keeps one password per account, in the Secret Service when it answers and in a map otherwise.
 * The public methods first call decideBackend(), which settles the choice once, and only after
 * that is libsecret used through secret(). Each request to the service goes through runCall(),
 * which turns an asynchronous call into a wait with a time limit by iterating a private GLib
 * context. The map also holds passwords the keyring did not take, so load() looks there first and
 * a successful store() removes the entry.
 */
#include "CredentialStore.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "SecretLibrary.h"
#include "engine/Log.h"

namespace host {
namespace {

// Built on first use and then shared. The value-initialised struct leaves the attribute after
// "account" with a null name, which is how libsecret finds the end of the list.
const SecretSchema* passwordSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.otogi.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "account";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// libsecret and GLib, once decideBackend() has found them loaded: nothing below runs before.
const SecretFunctions& secret() { return *secretFunctions(); }

// Every call to the service runs on this context, iterated only while we wait for it, so
// nothing of libsecret's runs behind the engine's back.
GMainContext* serviceContext() {
    // Created on the first call and kept for the life of the process, so that a call finishing
    // late still has a context to complete on.
    static GMainContext* context = secret().main_context_new();
    return context;
}

// One asynchronous call in flight. Shared with its completion callback, so a call that
// was given up and finishes later still has somewhere to land.
struct Pending {
    // Set by onReady() on the same thread that waits, while the context is iterated, so it needs
    // no lock.
    bool done = false;
    // A reference of our own, null until the call completes and released by the destructor.
    GAsyncResult* result = nullptr;
    ~Pending() {
        if (result) {
            secret().object_unref(result);
        }
    }
};

// data is the heap-allocated shared_ptr made in runCall(). The result needs its own reference
// because the caller's may be dropped as soon as this returns.
void onReady(GObject*, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Pending>*>(data);
    (*holder)->result = static_cast<GAsyncResult*>(secret().object_ref(result));
    (*holder)->done = true;
    // If runCall() has already given up, this was the last share and the Pending goes with it.
    delete holder;
}

// Removing the source after one firing makes the timer a one-shot.
gboolean setFlag(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Iterates the context until the call completes or timeoutMs passes.
bool waitFor(const Pending& pending, int timeoutMs) {
    bool timedOut = false;
    GSource* timer = secret().timeout_source_new(static_cast<guint>(timeoutMs));
    secret().source_set_callback(timer, setFlag, &timedOut, nullptr);
    secret().source_attach(timer, serviceContext());
    while (!pending.done && !timedOut) {
        // TRUE blocks until some source is ready, so the loop does not spin; the timer ensures
        // that it wakes even when the service stays silent.
        secret().main_context_iteration(serviceContext(), TRUE);
    }
    // The timer points at the local timedOut, so it must leave the context before this function
    // returns. The unref then drops the reference from its creation.
    secret().source_destroy(timer);
    secret().source_unref(timer);
    // Tests done rather than the timer: a call that completes in the same iteration as the time
    // out still counts as answered.
    return pending.done;
}

// Runs start(cancellable, callback, data) and waits for it. On time out the call is
// cancelled (and given a moment to wind down) and the answer is null.
template <typename Start> std::shared_ptr<Pending> runCall(int timeoutMs, Start start) {
    auto pending = std::make_shared<Pending>();
    GCancellable* cancellable = secret().cancellable_new();
    // GIO delivers a completion to the context that was the thread's default when the call
    // started. Without this push it would go elsewhere and waitFor() would just time out.
    secret().main_context_push_thread_default(serviceContext());
    // The callback gets a share of its own, which onReady() deletes, so the Pending outlives this
    // function if need be.
    start(cancellable, onReady, new std::shared_ptr<Pending>(pending));
    bool answered = waitFor(*pending, timeoutMs);
    if (!answered) {
        secret().cancellable_cancel(cancellable);
        // Lets the cancellation reach onReady(). The answer stays null even if the call completes
        // here, so a probe limited to 2000 ms can take about 2500 ms in all.
        waitFor(*pending, 500);
    }
    secret().main_context_pop_thread_default(serviceContext());
    secret().object_unref(cancellable);
    return answered ? pending : nullptr;
}

// Takes ownership of error: the message is copied before the error is freed, so the caller must
// not use it again. A null error gives the fallback text.
std::string errorText(GError* error, const char* otherwise) {
    std::string text = error && error->message ? error->message : otherwise;
    if (error) {
        secret().error_free(error);
    }
    return text;
}

void wipe(std::string& s) {
    if (!s.empty()) {
        // Unlike a plain memset, explicit_bzero is not optimised away when the string is about to
        // be freed.
        explicit_bzero(s.data(), s.size());
    }
}

} // namespace

CredentialStore::CredentialStore(Timeouts timeouts) : timeouts_(timeouts) {}

CredentialStore::~CredentialStore() {
    for (auto& entry : memory_) {
        wipe(entry.second);
    }
}

bool CredentialStore::usesKeyring() {
    decideBackend();
    return backend_ == Backend::Keyring;
}

void CredentialStore::decideBackend() {
    // The first outcome holds for the life of the object; a keyring that appears later is not
    // picked up.
    if (backend_ != Backend::Unknown) {
        return;
    }
    // GDBus would otherwise fall back to autolaunching a bus of its own.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string why;
    if (!bus || !*bus) {
        why = "no D-Bus session";
    } else if (!secretFunctions()) {
        why = secretLibrary().name() + " cannot be loaded";
    } else {
        // Opening a session is a real round trip to the service, not just to the bus.
        auto pending =
            runCall(timeouts_.probeMs, [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
                secret().service_get(SECRET_SERVICE_OPEN_SESSION, c, cb, data);
            });
        if (!pending) {
            why = "no answer in time";
        } else {
            GError* error = nullptr;
            SecretService* service = secret().service_get_finish(pending->result, &error);
            if (service) {
                // The service object only proves that a session could be opened; the later calls
                // do not need it.
                secret().object_unref(service);
                backend_ = Backend::Keyring;
                engine::log("credentials: the password is kept by the Secret Service");
                return;
            }
            why = errorText(error, "unknown error");
        }
    }
    backend_ = Backend::Memory;
    engine::log("credentials: no Secret Service (%s); the password is kept in memory for this "
                "run only",
                why.c_str());
}

bool CredentialStore::store(const std::string& account, const std::string& password) {
    decideBackend();
    if (backend_ == Backend::Memory) {
        keepInMemory(account, password);
        return true;
    }
    std::string label = "Otogi password (" + account + ")";
    auto pending = runCall(timeouts_.operationMs, [&](GCancellable* c, GAsyncReadyCallback cb,
                                                      gpointer data) {
        secret().password_store(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                              password.c_str(), c, cb, data, "account", account.c_str(), nullptr);
    });
    GError* error = nullptr;
    if (pending && secret().password_store_finish(pending->result, &error)) {
        // load() prefers the map, so an old entry would hide the new password: if "a" was refused
        // earlier and "b" is stored now, load() would still return "a".
        forgetInMemory(account);
        return true;
    }
    // Without an answer there is no result to finish and error stays null, hence the separate
    // text.
    std::string why = pending ? errorText(error, "refused") : "no answer in time";
    engine::log("credentials: the Secret Service did not store the password (%s); it is kept "
                "in memory for this run only",
                why.c_str());
    keepInMemory(account, password);
    return false;
}

std::optional<std::string> CredentialStore::load(const std::string& account) {
    decideBackend();
    // With the keyring in use, an entry here is one that the keyring did not take, so it is newer
    // than whatever the service may still hold.
    if (auto it = memory_.find(account); it != memory_.end()) {
        return it->second;
    }
    if (backend_ == Backend::Memory) {
        return std::nullopt;
    }
    auto pending = runCall(timeouts_.operationMs, [&](GCancellable* c, GAsyncReadyCallback cb,
                                                      gpointer data) {
        secret().password_lookup(passwordSchema(), c, cb, data, "account", account.c_str(), nullptr);
    });
    if (!pending) {
        engine::log("credentials: the Secret Service did not answer in time");
        return std::nullopt;
    }
    GError* error = nullptr;
    gchar* found = secret().password_lookup_finish(pending->result, &error);
    // Null without an error means that no password is stored for the account, which is normal and
    // not logged.
    if (!found) {
        if (error) {
            engine::logWarning("credentials: cannot read the password (%s)", errorText(error, "").c_str());
        }
        return std::nullopt;
    }
    std::string password = found;
    secret().password_free(found);
    return password;
}

void CredentialStore::erase(const std::string& account) {
    decideBackend();
    // Done before the service is asked, so the copy in memory is gone even if the keyring fails or
    // does not answer.
    forgetInMemory(account);
    if (backend_ == Backend::Memory) {
        return;
    }
    auto pending = runCall(timeouts_.operationMs, [&](GCancellable* c, GAsyncReadyCallback cb,
                                                      gpointer data) {
        secret().password_clear(passwordSchema(), c, cb, data, "account", account.c_str(), nullptr);
    });
    GError* error = nullptr;
    // False without an error only means there was nothing to clear.
    if (!pending) {
        engine::log("credentials: the Secret Service did not answer in time");
    } else if (!secret().password_clear_finish(pending->result, &error) && error) {
        engine::logWarning("credentials: cannot erase the password (%s)", errorText(error, "").c_str());
    }
}

void CredentialStore::keepInMemory(const std::string& account, const std::string& password) {
    // Wipes the old value first; plain assignment could reallocate and leave its bytes behind in
    // freed memory.
    forgetInMemory(account);
    memory_[account] = password;
}

void CredentialStore::forgetInMemory(const std::string& account) {
    if (auto it = memory_.find(account); it != memory_.end()) {
        wipe(it->second);
        memory_.erase(it);
    }
}

} // namespace host
