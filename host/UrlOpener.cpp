#include "UrlOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "WebUrl.h"
#include "engine/Log.h"

extern char** environ;

namespace host {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The highest descriptor number the child may have to close (decided before forking,
// since sysconf is not safe to call in the child of a threaded process).
int descriptorLimit() {
    long n = ::sysconf(_SC_OPEN_MAX);
    return n > 0 && n < 65536 ? static_cast<int>(n) : 65536;
}

// Between fork and exec only async-signal-safe calls are made: the parent may be
// threaded (audio, downloads), and any lock another thread held is frozen in the child.
[[noreturn]] void execDetached(const char* path, char* const argv[], int errorPipe, int fdLimit) {
    // The error pipe must not be one of the standard descriptors replaced below.
    if (errorPipe < 3) {
        errorPipe = ::fcntl(errorPipe, F_DUPFD_CLOEXEC, 3);
        if (errorPipe < 0) {
            ::_exit(127);
        }
    }
    // Its own session: no terminal signals from ours, and it outlives us.
    ::setsid();
    // Ignored signals would stay ignored across exec; handlers first, then the mask.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
    }
    // Our database, sockets and files are none of the browser's business.
    const unsigned pipeFd = static_cast<unsigned>(errorPipe);
    bool closed = (pipeFd == 3 || ::close_range(3, pipeFd - 1, 0) == 0) &&
                  ::close_range(pipeFd + 1, ~0U, 0) == 0;
    if (!closed) {
        for (int fd = 3; fd < fdLimit; ++fd) {
            if (fd != errorPipe) {
                ::close(fd);
            }
        }
    }
    ::execve(path, argv, environ);
    int err = errno;
    ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

} // namespace

std::string findProgram(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

UrlOpener::UrlOpener(std::string program) : program_(std::move(program)) {}

bool UrlOpener::openWebUrl(const std::string& url) {
    if (!isWebUrl(url)) {
        engine::logWarning("openUrl: refused (only http:// and https:// addresses without spaces or "
                    "control characters are opened)");
        return false;
    }
    return launch(url);
}

bool UrlOpener::openLocalFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) {
        engine::logWarning("openUrl: no such file %s", path.c_str());
        return false;
    }
    return launch(fileUrl(absolute.lexically_normal().string()));
}

bool UrlOpener::launch(const std::string& url) {
    if (program_.empty()) {
        engine::log("openUrl: %s (not opened: no URL opener in this run)", url.c_str());
        return false;
    }
    std::string path = findProgram(program_);
    if (path.empty()) {
        engine::logWarning("openUrl: cannot open %s: %s not found (install xdg-utils)", url.c_str(),
                    program_.c_str());
        return false;
    }

    // Everything the child needs is made before forking.
    std::string arg0 = program_;
    std::string arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    const int fdLimit = descriptorLimit();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        engine::logWarning("openUrl: cannot start %s: %s", program_.c_str(), std::strerror(errno));
        return false;
    }

    // Double fork: the middle child exits at once and is reaped here, so the opener is
    // adopted by init (or the session's subreaper) and never becomes our zombie.
    pid_t middle = ::fork();
    if (middle < 0) {
        int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        engine::logWarning("openUrl: cannot start %s: %s", program_.c_str(), std::strerror(err));
        return false;
    }
    if (middle == 0) {
        ::close(pipeFds[0]);
        pid_t opener = ::fork();
        if (opener == 0) {
            execDetached(path.c_str(), argv, pipeFds[1], fdLimit);
        }
        if (opener < 0) {
            int err = errno;
            ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
            (void)ignored;
        }
        ::_exit(0);
    }

    ::close(pipeFds[1]);
    // The write end closes on exec (success, nothing read) or carries the error number.
    int childErr = 0;
    ssize_t got;
    do {
        got = ::read(pipeFds[0], &childErr, sizeof childErr);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);

    // ECHILD is fine: a SIGCHLD handler elsewhere (or SIG_IGN) may have reaped it already.
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    if (got == static_cast<ssize_t>(sizeof childErr)) {
        engine::logWarning("openUrl: cannot start %s: %s", program_.c_str(), std::strerror(childErr));
        return false;
    }
    engine::log("openUrl: opening %s", url.c_str());
    return true;
}

} // namespace host
