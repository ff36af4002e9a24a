#include "engine/Settings.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

struct Settings::Values {
    nlohmann::json object = nlohmann::json::object();
};

namespace {

using Json = nlohmann::json;

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

enum class ReadResult { Missing, Read, Failed };

// Missing is told apart from unreadable: only a file that is not there may be replaced
// without a trace.
ReadResult readFile(const std::string& path, std::string& out) {
    if (!pathExists(path)) {
        return ReadResult::Missing;
    }
    bool ok = false;
    out = FileUtils::instance().getStringFromFile(path, &ok);
    return ok ? ReadResult::Read : ReadResult::Failed;
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Moves an unreadable file out of the way under a name that does not clobber an earlier
// one, so it can be looked at later instead of being silently overwritten by the next
// flush.
void setAside(const std::string& path, const char* reason) {
    std::string target = path + ".corrupt";
    for (int n = 1; pathExists(target); ++n) {
        target = path + ".corrupt-" + std::to_string(n);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        logWarning("Settings: %s is corrupt (%s) and cannot be set aside: %s; starting empty",
            path.c_str(), reason, std::strerror(errno));
        return;
    }
    log("Settings: %s is corrupt (%s); set aside as %s, starting empty", path.c_str(), reason,
        target.c_str());
}

// A float is stored as the double its shortest decimal form names (0.1f is written 0.1, not
// 0.100000001490116), as long as that still reads back as the same float.
double floatToStored(float value) {
    if (!std::isfinite(value)) {
        return value;
    }
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) {
        return value;
    }
    double decimal = 0;
    auto parsed = std::from_chars(text, end, decimal);
    if (parsed.ec != std::errc() || static_cast<float>(decimal) != value) {
        return value;
    }
    return decimal;
}

// Settings are a flat object; a little nesting is allowed for values a caller may keep as
// JSON text someday, but nothing deep enough to exhaust the stack when the tree is later
// written back or destroyed.
constexpr int kMaxDepth = 64;

// Whether the brackets of a JSON text nest deeper than kMaxDepth, brackets inside strings
// not counted. Checked before parsing, so no tree of that depth is ever built.
bool nestsTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const Json* find(const Json& object, const std::string& key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

Settings::Settings() : values_(std::make_unique<Values>()) {}

Settings::~Settings() = default;

Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

bool Settings::open(const std::string& filePath) {
    std::lock_guard lock(mutex_);
    path_.clear();
    values_->object = Json::object();
    if (filePath.empty()) {
        log("Settings: no file to open");
        return false;
    }
    std::string text;
    switch (readFile(filePath, text)) {
    case ReadResult::Missing:
        path_ = filePath;
        return true;
    case ReadResult::Failed:
        return false;
    case ReadResult::Read:
        break;
    }
    if (nestsTooDeep(text)) {
        setAside(filePath, "nested too deeply");
        path_ = filePath;
        return true;
    }
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        setAside(filePath, "not valid JSON");
    } else if (!parsed.is_object()) {
        setAside(filePath, "not a JSON object");
    } else {
        values_->object = std::move(parsed);
    }
    path_ = filePath;
    return true;
}

void Settings::close() {
    std::lock_guard lock(mutex_);
    path_.clear();
    values_->object = Json::object();
}

std::string Settings::filePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool Settings::getBool(const std::string& key, bool def) const {
    std::lock_guard lock(mutex_);
    const Json* value = find(values_->object, key);
    return value && value->is_boolean() ? value->get<bool>() : def;
}

int Settings::getInt(const std::string& key, int def) const {
    std::lock_guard lock(mutex_);
    const Json* value = find(values_->object, key);
    if (!value) {
        return def;
    }
    if (value->is_number_unsigned()) {
        auto n = value->get<uint64_t>();
        return n <= static_cast<uint64_t>(INT_MAX) ? static_cast<int>(n) : def;
    }
    if (value->is_number_integer()) {
        auto n = value->get<int64_t>();
        return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : def;
    }
    if (value->is_number_float()) {
        double d = std::trunc(value->get<double>());
        // NaN fails both comparisons.
        return d >= INT_MIN && d <= INT_MAX ? static_cast<int>(d) : def;
    }
    return def;
}

float Settings::getFloat(const std::string& key, float def) const {
    return static_cast<float>(getDouble(key, def));
}

double Settings::getDouble(const std::string& key, double def) const {
    std::lock_guard lock(mutex_);
    const Json* value = find(values_->object, key);
    return value && value->is_number() ? value->get<double>() : def;
}

std::string Settings::getString(const std::string& key, const std::string& def) const {
    std::lock_guard lock(mutex_);
    const Json* value = find(values_->object, key);
    return value && value->is_string() ? value->get<std::string>() : def;
}

void Settings::setBool(const std::string& key, bool value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
}

void Settings::setInt(const std::string& key, int value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = static_cast<int64_t>(value);
}

void Settings::setFloat(const std::string& key, float value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = floatToStored(value);
}

void Settings::setDouble(const std::string& key, double value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
}

void Settings::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
}

bool Settings::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_->object.contains(key);
}

void Settings::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_->object.erase(key);
}

bool Settings::flush() {
    std::lock_guard lock(mutex_);
    if (path_.empty()) {
        log("Settings: flush without an open file");
        return false;
    }
    // Invalid UTF-8 in a string is replaced rather than allowed to abort the write. JSON
    // has no NaN or infinity; such values are written as null, which every getter reads as its
    // default.
    std::string text = values_->object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    const std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); // the owner's only
    if (fd < 0) {
        logWarning("Settings: cannot create %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    int writeErrno = 0;
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        writeErrno = errno;
    }
    if (::close(fd) != 0 && writeErrno == 0) {
        writeErrno = errno;
    }
    if (writeErrno != 0) {
        logWarning("Settings: cannot write %s: %s", tmp.c_str(), std::strerror(writeErrno));
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        logWarning("Settings: cannot replace %s: %s", path_.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename is durable only once the directory entry itself reaches the disk.
    const std::string dir = directoryOf(path_);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        logWarning("Settings: cannot open directory %s: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
    int syncErrno = errno;
    ::close(dirFd);
    if (!synced) {
        logWarning("Settings: cannot sync directory %s: %s", dir.c_str(), std::strerror(syncErrno));
        return false;
    }
    return true;
}

} // namespace engine
