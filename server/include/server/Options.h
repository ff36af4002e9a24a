#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

// The command line of otogi-server.
struct Options {
    std::string contentDir; // --content DIR (required)
    std::string storeFile;  // --store FILE|URL (required): a SQLite file, or PostgreSQL
    std::string host = "127.0.0.1";
    int port = 8080; // --listen HOST:PORT; 0 picks a free port
    bool help = false;
    bool version = false;
    bool quiet = false;   // --quiet: no access lines
    int maxDevices = 3;   // --max-devices N: devices one account may have
    std::string wordList; // --word-list FILE: words refused in names and user ids
    // --store-connections N, --read-connections N: connections of one server to the
    // store, for transactions (PostgreSQL; SQLite writes through one) and for reads.
    int storeConnections = 16;
    int readConnections = 64;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error; // when options is empty
};

// Reads the arguments after the program name.
ParsedOptions parseOptions(const std::vector<std::string>& args);
std::string usageText();

} // namespace server
