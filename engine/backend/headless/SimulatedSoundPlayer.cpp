#include "headless/SimulatedSoundPlayer.h"

#include "engine/Log.h"
#include "engine/MixerLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace engine {
namespace {

// SDL_mixer, once mixerFunctions() has been found loaded: nothing below calls it before.
const MixerFunctions& mix() { return *mixerFunctions(); }

// Slack on the end of a clip, far below one audio sample: a fixed-step clock that adds
// 1/30 fifteen times reaches 0.49999999999999994, and that frame must see a 0.5 s clip
// as ended.
constexpr double kEndSlack = 1e-6;

// SDL_mixer decodes only with an open device. Headless runs have no sound card, so a
// measurement opens the mixer on SDL's dummy driver (which plays into nothing) and closes
// it again, leaving SDL as it found it: if someone already has the mixer open, that
// device is used and left alone; if the audio subsystem is already up, its driver is
// kept; the driver hint is only overridden for the moment of our own initialisation.
class DecoderSession {
public:
    DecoderSession() {
        if (!mixerFunctions()) {
            return; // the loader said why; no length can be measured
        }
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        if (mix().QuerySpec(&frequency, &format, &channels) != 0) {
            ok_ = true;
            return;
        }
        if (!SDL_WasInit(SDL_INIT_AUDIO)) {
            if (!initAudioOnDummyDriver()) {
                return;
            }
            ownsSubsystem_ = true;
        }
        mix().Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        // A small buffer: closing the dummy device waits for one buffer's worth of time.
        if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 512) < 0) {
            logWarning("SoundPlayer: cannot open the audio decoder: %s", Mix_GetError());
            return;
        }
        ownsDevice_ = true;
        ok_ = true;
    }
    ~DecoderSession() {
        if (ownsDevice_) {
            mix().CloseAudio();
        }
        if (ownsSubsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    DecoderSession(const DecoderSession&) = delete;
    DecoderSession& operator=(const DecoderSession&) = delete;

    bool ok() const { return ok_; }

private:
    static bool initAudioOnDummyDriver() {
        const char* before = SDL_GetHint(SDL_HINT_AUDIODRIVER);
        std::optional<std::string> previous;
        if (before) {
            previous = before;
        }
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!ok) {
            logWarning("SoundPlayer: cannot start the dummy audio driver: %s", SDL_GetError());
        }
        // Back to the environment's value, then to a value set in code if there was one.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        const char* after = SDL_GetHint(SDL_HINT_AUDIODRIVER);
        if (previous && (!after || *previous != after)) {
            SDL_SetHint(SDL_HINT_AUDIODRIVER, previous->c_str());
        }
        return ok;
    }

    bool ok_ = false;
    bool ownsSubsystem_ = false;
    bool ownsDevice_ = false;
};

// Seconds of audio in the file, or -1 when it cannot be decoded.
double decodeDuration(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        logWarning("SoundPlayer: no such sound file: %s", path.c_str());
        return -1;
    }
    DecoderSession session;
    if (!session.ok()) {
        return -1;
    }
    // The streaming decoder knows the length without decoding everything (and honours
    // the gapless information of MP3 files).
    if (Mix_Music* music = mix().LoadMUS(path.c_str())) {
        const double seconds = mix().MusicDuration(music);
        mix().FreeMusic(music);
        if (seconds >= 0) {
            return seconds;
        }
    }
    // Formats whose stream has no length: decode it whole and count the samples.
    if (Mix_Chunk* chunk = mix().LoadWAV(path.c_str())) {
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        mix().QuerySpec(&frequency, &format, &channels);
        const double bytesPerSecond =
            double(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        const double seconds = bytesPerSecond > 0 ? chunk->alen / bytesPerSecond : -1;
        mix().FreeChunk(chunk);
        if (seconds >= 0) {
            return seconds;
        }
    }
    logWarning("SoundPlayer: cannot decode %s: %s", path.c_str(), Mix_GetError());
    return -1;
}

} // namespace

// --- Clip ---

bool SimulatedSoundPlayer::Clip::ended(double now) const {
    return !loop && position(now) >= duration - kEndSlack;
}

void SimulatedSoundPlayer::Clip::pause(double now) {
    if (!paused) {
        anchorPosition = position(now);
        anchorTime = now;
        paused = true;
    }
}

void SimulatedSoundPlayer::Clip::resume(double now) {
    if (paused) {
        anchorTime = now;
        paused = false;
    }
}

void SimulatedSoundPlayer::Clip::seek(double seconds, double now) {
    anchorPosition = seconds > 0 ? seconds : 0;
    anchorTime = now;
}

// --- SimulatedSoundPlayer ---

SimulatedSoundPlayer::SimulatedSoundPlayer(const Clock& clock) : clock_(clock) {}

void SimulatedSoundPlayer::record(const char* op, const std::string& file, double value,
                                  unsigned id) {
    calls_.push_back(Call{op, file, value, id, now()});
}

void SimulatedSoundPlayer::reap() {
    const double t = now();
    if (music_ && music_->ended(t)) {
        music_.reset();
    }
    if (voice_ && voice_->ended(t)) {
        voice_.reset();
    }
    std::erase_if(effects_, [t](const auto& entry) { return entry.second.ended(t); });
}

double SimulatedSoundPlayer::durationOf(const std::string& path) {
    if (auto it = durations_.find(path); it != durations_.end()) {
        return it->second;
    }
    const double seconds = decodeDuration(path);
    // Failures are not cached: the file may be downloaded or repaired later.
    if (seconds >= 0) {
        durations_.emplace(path, seconds);
    }
    return seconds;
}

double SimulatedSoundPlayer::clipDuration(const std::string& file) {
    const std::string path = resolvePath(file);
    if (path.empty()) {
        logWarning("SoundPlayer: cannot find sound %s", file.c_str());
        return -1;
    }
    return durationOf(path);
}

std::optional<SimulatedSoundPlayer::Clip> SimulatedSoundPlayer::makeClip(const std::string& file,
                                                                         bool loop) {
    const std::string path = resolvePath(file);
    if (path.empty()) {
        logWarning("SoundPlayer: cannot find sound %s", file.c_str());
        return std::nullopt;
    }
    const double seconds = durationOf(path);
    if (seconds < 0) {
        return std::nullopt;
    }
    Clip clip;
    clip.file = file;
    clip.path = path;
    clip.duration = seconds;
    clip.loop = loop;
    clip.anchorTime = now();
    return clip;
}

// --- Music ---

void SimulatedSoundPlayer::preloadBackgroundMusic(const std::string& file) {
    record("preloadBackgroundMusic", file);
    clipDuration(file);
}

void SimulatedSoundPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    record("playBackgroundMusic", file, loop ? 1 : 0);
    music_ = makeClip(file, loop);
    musicLoopTime_ = 0;
}

void SimulatedSoundPlayer::stopBackgroundMusic(bool releaseData) {
    reap();
    record("stopBackgroundMusic", music_ ? music_->file : std::string(), releaseData ? 1 : 0);
    if (music_ && releaseData) {
        durations_.erase(music_->path);
    }
    music_.reset();
}

void SimulatedSoundPlayer::pauseBackgroundMusic() {
    record("pauseBackgroundMusic");
    reap();
    if (music_) {
        music_->pause(now());
    }
}

void SimulatedSoundPlayer::resumeBackgroundMusic() {
    record("resumeBackgroundMusic");
    reap();
    if (music_) {
        music_->resume(now());
    }
}

void SimulatedSoundPlayer::rewindBackgroundMusic() {
    record("rewindBackgroundMusic");
    reap();
    if (music_) {
        music_->seek(0, now());
    }
}

bool SimulatedSoundPlayer::isBackgroundMusicPlaying() {
    reap();
    return music_ && !music_->paused;
}

void SimulatedSoundPlayer::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    record("setBackgroundMusicVolume", {}, musicVolume_);
}

void SimulatedSoundPlayer::setBackgroundMusicCurrentTime(double seconds) {
    record("setBackgroundMusicCurrentTime", {}, seconds);
    reap();
    if (music_) {
        music_->seek(seconds, now());
    }
}

void SimulatedSoundPlayer::setLoopTime(double seconds) {
    record("setLoopTime", {}, seconds);
    musicLoopTime_ = seconds > 0 ? seconds : 0;
    if (music_ && musicLoopTime_ >= music_->duration) {
        log("SoundPlayer: loop time %.3f s is past the end of %s; looping from the start", seconds,
            music_->file.c_str());
        musicLoopTime_ = 0;
    }
}

std::string SimulatedSoundPlayer::currentMusicFile() const {
    return music_ && !music_->ended(now()) ? music_->file : std::string();
}

bool SimulatedSoundPlayer::isMusicPaused() const {
    return music_ && !music_->ended(now()) && music_->paused;
}

double SimulatedSoundPlayer::musicPosition() const {
    if (!music_ || music_->ended(now())) {
        return 0;
    }
    const double position = music_->position(now());
    // The same slack as for the end: the frame that would end a single play wraps a loop.
    if (position < music_->duration - kEndSlack) {
        return position;
    }
    // A looping music past its end: each further round covers loop time .. end.
    const double loopStart = musicLoopTime_ < music_->duration ? musicLoopTime_ : 0;
    const double round = music_->duration - loopStart;
    if (round <= 0) {
        return 0;
    }
    return loopStart + std::fmod(std::max(0.0, position - music_->duration), round);
}

// --- Effects ---

void SimulatedSoundPlayer::preloadEffect(const std::string& file) {
    record("preloadEffect", file);
    clipDuration(file);
}

void SimulatedSoundPlayer::unloadEffect(const std::string& file) {
    record("unloadEffect", file);
    const std::string path = resolvePath(file);
    std::erase_if(effects_, [&](const auto& entry) { return entry.second.path == path; });
    durations_.erase(path);
}

unsigned SimulatedSoundPlayer::playEffect(const std::string& file, bool loop) {
    std::optional<Clip> clip = makeClip(file, loop);
    unsigned id = 0;
    if (clip) {
        id = nextEffectId_++;
        if (nextEffectId_ == 0) { // 0 means failure; skip it on wrap-around
            nextEffectId_ = 1;
        }
        effects_[id] = std::move(*clip);
    }
    record("playEffect", file, loop ? 1 : 0, id);
    return id;
}

void SimulatedSoundPlayer::stopEffect(unsigned id) {
    record("stopEffect", {}, 0, id);
    effects_.erase(id);
}

void SimulatedSoundPlayer::pauseEffect(unsigned id) {
    record("pauseEffect", {}, 0, id);
    reap();
    if (auto it = effects_.find(id); it != effects_.end()) {
        it->second.pause(now());
    }
}

void SimulatedSoundPlayer::resumeEffect(unsigned id) {
    record("resumeEffect", {}, 0, id);
    reap();
    if (auto it = effects_.find(id); it != effects_.end()) {
        it->second.resume(now());
    }
}

void SimulatedSoundPlayer::stopAllEffects() {
    record("stopAllEffects");
    effects_.clear();
}

void SimulatedSoundPlayer::pauseAllEffects() {
    record("pauseAllEffects");
    reap();
    for (auto& [id, clip] : effects_) {
        clip.pause(now());
    }
}

void SimulatedSoundPlayer::resumeAllEffects() {
    record("resumeAllEffects");
    reap();
    for (auto& [id, clip] : effects_) {
        clip.resume(now());
    }
}

bool SimulatedSoundPlayer::isEffectPlaying(unsigned id) {
    reap();
    return effects_.count(id) != 0;
}

void SimulatedSoundPlayer::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    record("setEffectsVolume", {}, effectsVolume_);
}

size_t SimulatedSoundPlayer::activeEffectCount() const {
    size_t n = 0;
    for (const auto& [id, clip] : effects_) {
        n += clip.ended(now()) ? 0 : 1;
    }
    return n;
}

std::string SimulatedSoundPlayer::effectFile(unsigned id) const {
    auto it = effects_.find(id);
    return it != effects_.end() && !it->second.ended(now()) ? it->second.file : std::string();
}

// --- Voice ---

void SimulatedSoundPlayer::preloadVoice(const std::string& file) {
    record("preloadVoice", file);
    clipDuration(file);
}

void SimulatedSoundPlayer::unloadVoice(const std::string& file) {
    record("unloadVoice", file);
    const std::string path = resolvePath(file);
    if (voice_ && voice_->path == path) {
        voice_.reset();
    }
    durations_.erase(path);
}

unsigned SimulatedSoundPlayer::playVoice(const std::string& file, bool loop) {
    voice_ = makeClip(file, loop);
    const unsigned result = voice_ ? 1 : 0;
    record("playVoice", file, loop ? 1 : 0, result);
    return result;
}

void SimulatedSoundPlayer::stopVoice() {
    reap();
    record("stopVoice", voice_ ? voice_->file : std::string());
    voice_.reset();
}

void SimulatedSoundPlayer::pauseVoice() {
    record("pauseVoice");
    reap();
    if (voice_) {
        voice_->pause(now());
    }
}

void SimulatedSoundPlayer::resumeVoice() {
    record("resumeVoice");
    reap();
    if (voice_) {
        voice_->resume(now());
    }
}

bool SimulatedSoundPlayer::isVoicePlaying() {
    reap();
    return voice_.has_value();
}

void SimulatedSoundPlayer::setVoiceVolume(float volume) {
    voiceVolume_ = clampVolume(volume);
    record("setVoiceVolume", {}, voiceVolume_);
}

std::string SimulatedSoundPlayer::currentVoiceFile() const {
    return voice_ && !voice_->ended(now()) ? voice_->file : std::string();
}

bool SimulatedSoundPlayer::isVoicePaused() const {
    return voice_ && !voice_->ended(now()) && voice_->paused;
}

void SimulatedSoundPlayer::update() {
    reap();
}

} // namespace engine
