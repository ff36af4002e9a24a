/*
 * Works out window sizes from plain numbers and keeps the remembered state in a JSON file. Both
 * size rules first take the frame off the usable area, then fit the content into what is left.
 * Loading checks only the types of the values; whether a size makes sense is judged later, when it
 * is turned into a window size.
 */
#include "sdl/WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace engine {

Size WindowGeometry::firstWindowSize(Size usable, Size frame) {
    const float w = std::max(0.0f, usable.width - frame.width);
    const float h = std::max(0.0f, usable.height - frame.height);
    // The tighter side decides: 1920 × 1000 gives min(120, 111) = 111 steps, so 1776 × 999. At
    // least one step is kept even when nothing fits.
    const int steps = std::max(1, int(std::min(std::floor(w / 16), std::floor(h / 9))));
    return Size(float(16 * steps), float(9 * steps));
}

std::optional<Size> WindowGeometry::rememberedWindowSize(const Remembered& r, Size usable,
                                                          Size frame) {
    // Also catches the zeros that load() puts in for absent sizes.
    if (r.width < 160 || r.height < 90 || r.width > 16384 || r.height > 16384) {
        return std::nullopt;
    }
    const float w = std::max(1.0f, usable.width - frame.width);
    const float h = std::max(1.0f, usable.height - frame.height);
    // Capped at 1, so a size is never enlarged: 1600 × 900 in 800 × 600 gives min(1, 0.5, 0.67) =
    // 0.5, so 800 × 450.
    const float shrink = std::min({1.0f, w / float(r.width), h / float(r.height)});
    return Size(std::floor(float(r.width) * shrink), std::floor(float(r.height) * shrink));
}

std::optional<WindowGeometry::Remembered> WindowGeometry::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so
    // fails the next test.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        return std::nullopt;
    }
    Remembered r;
    auto intAt = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
    };
    r.width = intAt("width");
    r.height = intAt("height");
    auto fs = j.find("fullscreen");
    r.fullscreen = fs != j.end() && fs->is_boolean() && fs->get<bool>();
    return r;
}

bool WindowGeometry::save(const std::string& path, const Remembered& r) {
    nlohmann::json j = {{"width", r.width}, {"height", r.height}, {"fullscreen", r.fullscreen}};
    const std::string text = j.dump(2) + "\n";
    // Written beside the target so that the rename stays on one file system and replaces the old
    // file in one step.
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // Synced before the rename, so the new name does not point at unwritten data. The call stands
    // before "&& ok" so that it, and close() below, run even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace engine
