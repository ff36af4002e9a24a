// The narration of a whole story through the window's sound player: every voice file of a
// story folder decoded and played in turn (stopped at once, as a reader tapping on does),
// on SDL's dummy audio driver. Prints what was decoded in all, the most held at once, what
// is held afterwards and the process's resident memory before and after, for three rounds.
//
//   bench_voices [STORY_DIR]   (default: the demo pack's Momotaro in the build)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "sdl/MixerSoundPlayer.h"

namespace {

long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : OTOGI_STORY_DIR;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::setLogToStderr(false);
    engine::MixerSoundPlayer player;
    player.start();
    if (!player.isOpen()) {
        std::fprintf(stderr, "bench_voices: no audio device, not even the dummy one\n");
        return 1;
    }
    std::vector<std::string> voices;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().find("_Voice_") != std::string::npos) {
            voices.push_back(entry.path().string());
        }
    }
    std::sort(voices.begin(), voices.end());
    if (voices.empty()) {
        std::fprintf(stderr, "bench_voices: no voice files in %s\n", dir.c_str());
        return 1;
    }
    for (int round = 1; round <= 3; ++round) {
        const long before = residentKb();
        size_t decoded = 0, peak = 0;
        for (const std::string& voice : voices) {
            player.playVoice(voice, false);
            decoded += player.voiceBytes();
            peak = std::max(peak, player.voiceBytes());
            player.stopVoice();
        }
        std::printf("round %d: %zu voices, %.1f MB decoded in all, at most %.1f MB held at once, "
                    "%.1f MB held after; resident %ld kB -> %ld kB\n",
                    round, voices.size(), double(decoded) / 1e6, double(peak) / 1e6,
                    double(player.voiceBytes()) / 1e6, before, residentKb());
    }
    return 0;
}
