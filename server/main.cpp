// otogi-server: serves the catalogue, the story and sticker files and the reading reports
// of one content directory, keeping users and points in its own SQLite file or in a
// PostgreSQL database that several servers share.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "server/CatalogueLoader.h"
#include "server/Clock.h"
#include "server/ContentServer.h"
#include "server/Options.h"
#include "server/RecordLog.h"
#include "server/Store.h"

namespace {

constexpr int kExitFailure = 1; // the store or the address cannot be used
constexpr int kExitUsage = 2;   // a bad command line or a broken catalogue

} // namespace

int main(int argc, char** argv) {
    using namespace server;
    ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "otogi-server: %s\n%s", parsed.error.c_str(), usageText().c_str());
        return kExitUsage;
    }
    const Options& o = *parsed.options;
    if (o.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::puts("otogi-server 1.0.0");
        return 0;
    }

    Diagnostics diagnostics;
    std::optional<Catalogue> catalogue = loadCatalogue(o.contentDir, diagnostics);
    for (const std::string& w : diagnostics.warnings) {
        std::fprintf(stderr, "otogi-server: warning: %s\n", w.c_str());
    }
    if (!catalogue) {
        for (const std::string& e : diagnostics.errors) {
            std::fprintf(stderr, "otogi-server: error: %s\n", e.c_str());
        }
        std::fprintf(stderr, "otogi-server: the content in %s is broken; nothing is served\n",
                     o.contentDir.c_str());
        return kExitUsage;
    }

    AccountSettings accountSettings;
    accountSettings.maxDevices = o.maxDevices;
    if (!o.wordList.empty()) {
        std::string listError;
        if (!WordList::load(o.wordList, accountSettings.words, listError)) {
            std::fprintf(stderr, "otogi-server: error: %s\n", listError.c_str());
            return kExitUsage;
        }
    }

    SystemClock clock;
    SystemRandom random;
    Store store;
    std::string error;
    // The connection string may carry a password: it is never printed.
    const std::string storeName = Database::displayName(o.storeFile);
    StoreConnections connections;
    connections.transactions = static_cast<size_t>(o.storeConnections);
    connections.reads = static_cast<size_t>(o.readConnections);
    if (!store.open(o.storeFile, error, connections)) {
        std::fprintf(stderr, "otogi-server: cannot open the store %s: %s\n", storeName.c_str(),
                     error.c_str());
        return kExitFailure;
    }
    if (store.dialect() == Dialect::Postgres) {
        std::fprintf(stderr, "otogi-server: store: PostgreSQL database %s\n", storeName.c_str());
    }
    std::optional<SyncSummary> sync = syncCatalogue(store, *catalogue, clock.now());
    if (!sync) {
        std::fprintf(stderr, "otogi-server: cannot record the catalogue in %s\n",
                     storeName.c_str());
        return kExitFailure;
    }
    std::fprintf(stderr,
                 "otogi-server: catalogue of %s: %d records, %d new, %d changed, %d removed\n",
                 o.contentDir.c_str(), sync->records, sync->added, sync->changed, sync->removed);

    // SIGINT and SIGTERM end the server cleanly; they are taken by one thread, so the
    // server's worker threads (which inherit this mask) never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ContentServer http(ServerContext{*catalogue, store, clock, random, &accountSettings},
                       o.quiet ? nullptr : &std::cerr);
    const int port = http.bind(o.host, o.port);
    if (port < 0) {
        std::fprintf(stderr, "otogi-server: cannot listen on %s:%d: %s\n", o.host.c_str(), o.port,
                     http.bindError().c_str());
        return kExitFailure;
    }
    std::printf("otogi-server: listening on http://%s:%d/\n", o.host.c_str(), port);
    std::fflush(stdout);

    std::thread([&http, signals] {
        int received = 0;
        sigwait(&signals, &received);
        std::fprintf(stderr, "otogi-server: stopping (%s)\n", strsignal(received));
        http.stop();
    }).detach();

    const bool served = http.listen();
    return served ? 0 : kExitFailure;
}
