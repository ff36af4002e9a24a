/*
 * Opens a shared library when it is first needed and remembers the outcome, so a missing one costs
 * a feature and a single warning rather than the program's start. ready() tries the file names in
 * order, then runs the given resolver, which fetches addresses through find(). The first error
 * recorded decides between ready and failed.
 */
#include "engine/LazyLibrary.h"

#include <dlfcn.h>

#include "engine/Log.h"

namespace engine {

LazyLibrary::LazyLibrary(std::string name, std::string feature, std::vector<std::string> files,
                         std::function<bool(LazyLibrary&)> resolveAll)
    : name_(std::move(name)), feature_(std::move(feature)), files_(std::move(files)),
      resolveAll_(std::move(resolveAll)) {}

bool LazyLibrary::ready() {
    // Held through the whole attempt, so a second thread waits for the result instead of loading
    // twice.
    std::lock_guard lock(mutex_);
    if (state_ != State::Untried) {
        return state_ == State::Ready;
    }
    std::string tried;
    for (const std::string& file : files_) {
        // RTLD_LOCAL: its symbols serve only the look-ups made here, never another library's.
        handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            break;
        }
        const char* why = ::dlerror();
        tried += (tried.empty() ? "" : "; ") + (why ? std::string(why) : file);
    }
    if (!handle_) {
        error_ = tried.empty() ? "no file to open" : tried;
    } else if (!resolveAll_(*this) && error_.empty()) {
        error_ = "a function is missing";
    }
    state_ = error_.empty() ? State::Ready : State::Failed;
    if (state_ == State::Failed) {
        logWarning("%s cannot be loaded (%s); %s is not available", name_.c_str(), error_.c_str(),
                   feature_.c_str());
    }
    return state_ == State::Ready;
}

std::string LazyLibrary::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

void* LazyLibrary::find(const char* symbol) {
    // Called by resolveAll_, under the lock ready() holds.
    ::dlerror();
    void* address = handle_ ? ::dlsym(handle_, symbol) : nullptr;
    // Only the first missing symbol is reported, so later failures do not hide it.
    if (!address && error_.empty()) {
        error_ = std::string("no ") + symbol + " in " + files_.front();
        if (const char* why = ::dlerror()) {
            error_ = why;
        }
    }
    return address;
}

void LazyLibrary::setFilesForTesting(std::vector<std::string> files) {
    std::lock_guard lock(mutex_);
    files_ = std::move(files);
    state_ = State::Untried;
    // Dropped without dlclose, so addresses fetched earlier stay mapped.
    handle_ = nullptr;
    error_.clear();
}

} // namespace engine
