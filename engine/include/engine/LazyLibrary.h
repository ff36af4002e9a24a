#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// A shared library the program does not link but opens the first time one of its functions
// is wanted, so that what the first frame does not use (the HTTP stack, the keyring, the
// sound mixer, and everything each of them pulls in) costs nothing at start-up.
//
// Made with the library's name for the log ("libcurl"), what goes missing without it ("the
// HTTP client"), the file names to try in order ("libcurl.so.4", ...) and a function that
// resolves every symbol its callers use (with resolve()). The first call to ready() opens
// the library and runs that function; when the file cannot be opened or a symbol is
// missing, ready() is false from then on and one warning says so:
//   "libcurl cannot be loaded (libcurl.so.4: cannot open shared object file: ...); the HTTP
//    client is not available"
// The callers then fail the way they fail without a network or a sound device.
// Thread-safe. The library stays loaded until the process ends, and so does the object
// (each is made once and never destroyed): a caller's static destructor at exit may still
// ask for it.
class LazyLibrary {
public:
    LazyLibrary(std::string name, std::string feature, std::vector<std::string> files,
                std::function<bool(LazyLibrary&)> resolveAll);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library on the first call; true once it is open and resolved.
    bool ready();
    // Why ready() is false ("" while it is true or not yet tried).
    std::string error();
    const std::string& name() const { return name_; }

    // For the resolving function: the symbol's address in the opened library, as F. False
    // (and the reason noted) when the library does not have it.
    template <typename F> bool resolve(const char* symbol, F*& slot) {
        void* address = find(symbol);
        slot = reinterpret_cast<F*>(address);
        return address != nullptr;
    }

    // For the resolving function: the library is there but unusable (an initialisation
    // failed). Returns false.
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    std::vector<std::string> files() {
        std::lock_guard lock(mutex_);
        return files_;
    }
    // Tests: forget the outcome, so that the next ready() tries these files instead (the
    // handles opened before stay open).
    void setFilesForTesting(std::vector<std::string> files);

private:
    enum class State { Untried, Ready, Failed };

    void* find(const char* symbol);

    const std::string name_;
    const std::string feature_;
    std::vector<std::string> files_;
    const std::function<bool(LazyLibrary&)> resolveAll_;
    std::mutex mutex_;
    State state_ = State::Untried;
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace engine
