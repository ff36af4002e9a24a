/*
 * Gives the device an identifier that survives restarts. The stored text is read, trimmed and
 * checked first, and only a text that fails the check leads to 16 new random bytes, which are
 * formatted as a UUID and written through a temporary file. A failed write does not stop the new
 * id from being returned, so the next run may get a different one.
 */
#include "DeviceId.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/Log.h"

namespace host {
namespace {

const char* const kFileName = "device_id";

// getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped, and
// a signal only repeats the call. On any other error the fallback fills the buffer again from its
// first byte.
bool fillRandom(uint8_t* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::getrandom(bytes + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (done == n) {
        return true;
    }
    // Kernels without getrandom: the library's device (also the kernel's pool).
    try {
        std::random_device device;
        for (size_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<uint8_t>(device());
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// 0, or the error number of the step that failed.
int writeAtomically(const std::string& path, const std::string& contents) {
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the target in one step; O_TRUNC clears what an interrupted run left there.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    size_t done = 0;
    while (err == 0 && done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    // Synced before the rename, so that after a crash the final name does not stand for contents
    // that never reached the disk.
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    // Closed after a failure too; an earlier error number is kept over that of close.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        std::remove(tmp.c_str());
    }
    return err;
}

} // namespace

std::string makeUuidV4() {
    uint8_t b[16];
    if (!fillRandom(b, sizeof b)) {
        return {};
    }
    // Only the top bits change: a byte 6 of 0xE7 becomes 0x47, and a byte 8 of 0xE7 becomes 0xA7.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // variant 10xx
    // 32 hex digits, 4 dashes and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

bool isUuidText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (dash ? c != '-' : std::isxdigit(c) == 0) {
            return false;
        }
    }
    return true;
}

std::string loadOrCreateDeviceId(const std::string& dir) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kFileName;

    // Tells a replaced file from a first start, for the log line below.
    bool existed = false;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            existed = true;
            std::ostringstream s;
            s << in.rdbuf();
            std::string id = trimmed(s.str());
            if (isUuidText(id)) {
                return id;
            }
        }
    }

    std::string id = makeUuidV4();
    if (id.empty()) {
        engine::log("uuid: no random source; no device id");
        return {};
    }
    if (existed) {
        engine::log("uuid: %s did not hold a device id; replaced by a new one", path.c_str());
    }
    if (int err = writeAtomically(path, id + "\n"); err != 0) {
        engine::logWarning("uuid: cannot save the device id to %s: %s; it holds for this run only",
                    path.c_str(), std::strerror(err));
    }
    return id;
}

} // namespace host
