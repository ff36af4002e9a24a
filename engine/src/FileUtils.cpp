/*
 * Finds resource files by name across a set of folders and reads them whole into memory.
 * fullPathForFilename does the lookup from the root, search paths and resolution folders set
 * beforehand, and the read methods share readResolved, which joins that lookup to readWholeFile.
 * The lookup prefers more specific folders, and results are not cached, so a changed path setting
 * counts from the next call. Failures are logged and give empty results, not exceptions.
 */
#include "engine/FileUtils.h"

#include "engine/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace engine {
namespace {

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

// Joins with exactly one "/" between non-empty parts; an absolute tail replaces the head.
std::string join(const std::string& head, const std::string& tail) {
    if (head.empty() || isAbsolute(tail)) {
        return tail;
    }
    if (tail.empty()) {
        return head;
    }
    return head.back() == '/' ? head + tail : head + "/" + tail;
}

bool isRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts, while directories and
    // missing paths do not.
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads until end of file rather than trusting the size up front, so files that change
// while being read still come back whole.
template <class Bytes> bool readWholeFile(const std::string& path, Bytes& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logWarning("FileUtils: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    // Checks the descriptor already open, so the answer is about the very file that is read next.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log("FileUtils: %s is not a regular file", path.c_str());
        ::close(fd);
        return false;
    }
    out.clear();
    // The size is only a hint for the allocation; the loop below decides how much is read.
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A signal interrupted the read before any data came; this is no error, so it tries
            // again.
            if (errno == EINTR) {
                continue;
            }
            logWarning("FileUtils: cannot read %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            // Drops what was read so far, so a failed read does not hand back half a file.
            out.clear();
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

} // namespace

FileUtils& FileUtils::instance() {
    static FileUtils fileUtils;
    return fileUtils;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    resourceRoot_ = dir;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    searchPaths_ = std::move(paths);
}

void FileUtils::setSearchResolutionsOrder(std::vector<std::string> dirs) {
    resolutionOrder_ = std::move(dirs);
}

void FileUtils::setWritablePath(const std::string& dir) {
    // An empty name unsets the path without touching the disk.
    if (dir.empty()) {
        writablePath_.clear();
        return;
    }
    // Keeps a trailing slash, so a file name can be appended directly.
    writablePath_ = dir.back() == '/' ? dir : dir + "/";
    std::error_code ec;
    std::filesystem::create_directories(writablePath_, ec);
    // A failure is only logged, and the path stays set.
    if (ec) {
        logWarning("FileUtils: cannot create writable directory %s: %s", writablePath_.c_str(),
            ec.message().c_str());
    }
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    if (isAbsolute(name)) {
        return isRegularFile(name) ? name : std::string();
    }
    // Resolution folders come first, in every search path, then the bare search paths, then the
    // root. With paths "a", "b" and resolution "hd", the order is a/hd, b/hd, a, b, root.
    for (const auto& searchPath : searchPaths_) {
        std::string base = join(resourceRoot_, searchPath);
        for (const auto& resolution : resolutionOrder_) {
            // On a denser output the folder with the double density suffix is tried just before
            // its plain twin; pixelsPerPoint later reads the scale back from that folder's name.
            if (outputScale_ > 1) {
                std::string sharper = join(join(base, resolution + kDoubleDensitySuffix), name);
                if (isRegularFile(sharper)) {
                    return sharper;
                }
            }
            std::string candidate = join(join(base, resolution), name);
            if (isRegularFile(candidate)) {
                return candidate;
            }
        }
    }
    for (const auto& searchPath : searchPaths_) {
        std::string candidate = join(join(resourceRoot_, searchPath), name);
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    std::string candidate = join(resourceRoot_, name);
    return isRegularFile(candidate) ? candidate : std::string();
}

float FileUtils::pixelsPerPoint(const std::string& fullPath) {
    const std::string folder = std::filesystem::path(fullPath).parent_path().filename().string();
    const std::string suffix = kDoubleDensitySuffix;
    // Compares the end of the last folder's name only. A folder named just like the suffix has no
    // base name and counts as 1.
    return folder.size() > suffix.size() &&
                   folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0
               ? 2.0f
               : 1.0f;
}

bool FileUtils::isFileExist(const std::string& path) const {
    return !fullPathForFilename(path).empty();
}

template <class Bytes>
static Bytes readResolved(const FileUtils& fileUtils, const std::string& path, bool* ok) {
    Bytes bytes;
    std::string full = fileUtils.fullPathForFilename(path);
    bool read = false;
    if (full.empty()) {
        logWarning("FileUtils: file not found: %s", path.c_str());
    } else {
        read = readWholeFile(full, bytes);
    }
    // Lets a caller tell an empty file from a failed read, since both return empty bytes.
    if (ok) {
        *ok = read;
    }
    return bytes;
}

std::vector<uint8_t> FileUtils::getFileData(const std::string& path, bool* ok) const {
    return readResolved<std::vector<uint8_t>>(*this, path, ok);
}

std::string FileUtils::getStringFromFile(const std::string& path, bool* ok) const {
    return readResolved<std::string>(*this, path, ok);
}

} // namespace engine
