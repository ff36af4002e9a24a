/*
 * Turns the command-line arguments into Options or an error text. parseOptions walks the arguments
 * once: flags stand alone, the other options take the next argument as their value, and a later
 * occurrence overwrites an earlier one. The first mistake ends the walk. The required options are
 * checked after it, unless help or the version was asked for.
 */
#include "server/Options.h"

namespace server {

namespace {

// Also reads the device and connection counts, whose callers add their own narrower range. Only
// digits are taken, so a sign or a space fails, and port is left alone on failure.
bool parsePort(const std::string& text, int& port) {
    // Five digits give at most 99999, so the sum below cannot overflow an int.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 65535) {
        return false;
    }
    port = value;
    return true;
}

} // namespace

// The ranges given here are plain text; they have to be changed together with the checks in
// parseOptions.
std::string usageText() {
    return "usage: otogi-server --content DIR --store FILE [--listen HOST:PORT] [--quiet]\n"
           "                    [--max-devices N] [--word-list FILE]\n"
           "                    [--store-connections N] [--read-connections N]\n"
           "  --content DIR       the content directory: catalogue.json, stories/, seals/\n"
           "  --store FILE        the server's SQLite file (created when missing), or a\n"
           "                      PostgreSQL database several servers share:\n"
           "                      postgresql://USER@HOST:PORT/DB or \"host=... dbname=...\"\n"
           "  --listen HOST:PORT  where to listen (default 127.0.0.1:8080); port 0 picks a\n"
           "                      free port, printed as \"otogi-server: listening on ...\"\n"
           "  --quiet             no line per request on stderr\n"
           "  --max-devices N     devices one account may have (1-100, default 3)\n"
           "  --word-list FILE    words refused in user names and ids, one a line (default:\n"
           "                      a small list of its own)\n"
           "  --store-connections N  PostgreSQL connections for transactions (1-1000,\n"
           "                      default 16; a SQLite store writes through one)\n"
           "  --read-connections N   connections for reads beside them (1-1000, default 64);\n"
           "                      on PostgreSQL, every server's two counts together must fit\n"
           "                      the database's max_connections\n"
           "  --version, --help\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        if (a == "--quiet") {
            o.quiet = true;
            continue;
        }
        // Tested before the value is looked for, so an unknown last argument is reported as
        // unknown and not as lacking a value. It also means the final else below can only be
        // --listen.
        if (a != "--content" && a != "--store" && a != "--listen" && a != "--max-devices" &&
            a != "--word-list" && a != "--store-connections" && a != "--read-connections") {
            return {std::nullopt, "unknown option " + a};
        }
        // An empty argument counts as a missing value.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            return {std::nullopt, a + " needs a value"};
        }
        // The increment steps over the value, so the loop does not take it for an option.
        const std::string& value = args[++i];
        if (a == "--content") {
            o.contentDir = value;
        } else if (a == "--store") {
            o.storeFile = value;
        } else if (a == "--word-list") {
            o.wordList = value;
        } else if (a == "--max-devices") {
            int n = 0;
            if (!parsePort(value, n) || n < 1 || n > 100) {
                return {std::nullopt, "--max-devices takes a number from 1 to 100, not " + value};
            }
            o.maxDevices = n;
        } else if (a == "--store-connections" || a == "--read-connections") {
            int n = 0;
            if (!parsePort(value, n) || n < 1 || n > 1000) {
                return {std::nullopt, a + " takes a number from 1 to 1000, not " + value};
            }
            (a == "--store-connections" ? o.storeConnections : o.readConnections) = n;
        } else {
            // The last colon divides host and port, so a host with colons of its own stays whole:
            // "[::1]:8080" gives "[::1]" and 8080.
            size_t colon = value.rfind(':');
            if (colon == std::string::npos || !parsePort(value.substr(colon + 1), o.port)) {
                return {std::nullopt, "--listen takes HOST:PORT, not " + value};
            }
            // ":9000" changes only the port and leaves the host at its default.
            if (colon > 0) {
                o.host = value.substr(0, colon);
            }
        }
    }
    // Comes before the required options are checked, so "--help" works alone; a mistake elsewhere
    // in the arguments has already been reported by then.
    if (o.help || o.version) {
        return {o, ""};
    }
    if (o.contentDir.empty()) {
        return {std::nullopt, "--content DIR is required"};
    }
    if (o.storeFile.empty()) {
        return {std::nullopt, "--store FILE is required"};
    }
    return {o, ""};
}

} // namespace server
