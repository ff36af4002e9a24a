#pragma once

#include <string>
#include <vector>

#include "engine/LazyLibrary.h"

namespace otogi::test {

// While it lives, the library is looked for under a file name that does not exist, as on
// a machine without it; afterwards it is looked for (and found) as before.
class MissingLibrary {
public:
    explicit MissingLibrary(engine::LazyLibrary& library)
        : library_(library), files_(library.files()) {
        library_.setFilesForTesting({"libotogi-test-absent.so.0"});
    }
    ~MissingLibrary() { library_.setFilesForTesting(files_); }
    MissingLibrary(const MissingLibrary&) = delete;
    MissingLibrary& operator=(const MissingLibrary&) = delete;

private:
    engine::LazyLibrary& library_;
    std::vector<std::string> files_;
};

} // namespace otogi::test
