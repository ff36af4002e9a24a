/*
 * Plays music, sound effects and a single voice through SDL_mixer. A preload or play call runs
 * start(), resolves the name with pathFor(), takes decoded data from a cache keyed by path and
 * hands it to the mixer; a played effect comes back as an id that channelOf() later turns into a
 * channel. open_ says whether the mixer may be used. Losing the device clears it and sets lost_,
 * while the paths, volumes and music position stay behind for reopenDevice(). update() must run
 * regularly: it retries a lost device, restarts music at its loop time and frees a voice that has
 * ended.
 */
#include "sdl/MixerSoundPlayer.h"

#include "engine/Log.h"
#include "engine/MixerLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <filesystem>

namespace engine {
namespace {

// SDL_mixer, once mixerFunctions() has been found loaded: nothing below calls it before.
const MixerFunctions& mix() { return *mixerFunctions(); }

// Maps a volume onto SDL_mixer's integer scale, whose maximum is 128, rounding to the nearest
// step: 0.5 gives 64, and 0.3 gives 38.4, so 38.
int mixVolume(float volume) {
    return int(std::lround(volume * MIX_MAX_VOLUME));
}

} // namespace

// SDL_mixer, its decoders and the audio device are opened by the first sound asked for, not
// with the window: a start-up that shows pictures first does not wait for them.
MixerSoundPlayer::MixerSoundPlayer() = default;

void MixerSoundPlayer::start() {
    if (started_) {
        return;
    }
    // Set before anything is tried, so a start that fails is logged once and not repeated by each
    // later preload or play.
    started_ = true;
    // Without the mixer (its loader logs why) the device is never opened, and every call
    // below keeps to the silent path.
    if (!mixerFunctions()) {
        logWarning("SoundPlayer: no mixer; sound stays silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        logWarning("SoundPlayer: no audio (%s); sound stays silent", SDL_GetError());
        return;
    }
    // From here the destructor owes SDL one SDL_QuitSubSystem, even if the device below never
    // opens.
    ownsSubsystem_ = true;
    const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
    // Init returns the decoders it has as bits, so both must be present to pass. With only one of
    // them a warning is logged and the device is opened all the same, since files of the other
    // kinds can still play.
    if ((mix().Init(wanted) & wanted) != wanted) {
        logWarning("SoundPlayer: some decoders are missing: %s", Mix_GetError());
    }
    if (!openDevice()) {
        logWarning("SoundPlayer: cannot open the audio device (%s); sound stays silent", Mix_GetError());
    }
}

// Used by the first start and by every reopening. The volumes are set from the members, so a
// volume chosen while the player was silent takes effect here. On failure open_ stays false and
// the caller decides whether to log.
bool MixerSoundPlayer::openDevice() {
    if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) < 0) {
        return false;
    }
    open_ = true;
    mix().AllocateChannels(kChannels);
    // Effects started on "any channel" never take the voice's channel.
    mix().ReserveChannels(1);
    mix().VolumeMusic(mixVolume(musicVolume_));
    for (int ch = 0; ch < kChannels; ++ch) {
        mix().Volume(ch, mixVolume(ch == kVoiceChannel ? voiceVolume_ : effectsVolume_));
    }
    return true;
}

void MixerSoundPlayer::deviceRemoved() {
    if (!open_) {
        return;
    }
    logWarning("SoundPlayer: the audio device went away; sound comes back with a device");
    // Brings musicState_ up to date before it is saved: music that had already run out must not be
    // started again on the next device.
    refreshMusic();
    lostMusicState_ = musicState_;
    // SDL_mixer answers a negative position when it cannot tell; that becomes 0, the start of the
    // music.
    lostMusicPosition_ = music_ ? std::max(0.0, mix().GetMusicPosition(music_)) : 0.0;
    // Decoded data is in the old device's format: all of it goes, and is decoded again.
    mix().HaltChannel(-1);
    mix().HaltMusic();
    for (auto& [path, chunk] : effectChunks_) {
        mix().FreeChunk(chunk);
    }
    for (auto& [path, chunk] : voiceChunks_) {
        mix().FreeChunk(chunk);
    }
    for (auto& [path, entry] : musics_) {
        mix().FreeMusic(entry.music);
    }
    effectChunks_.clear();
    voiceChunks_.clear();
    musics_.clear();
    // The entry it pointed to has just been freed. musicPath_ is kept, because reopenDevice()
    // loads the music again from it.
    music_ = nullptr;
    musicState_ = MusicState::Stopped;
    // Ids handed out earlier now find no channel. nextEffectId_ is not reset, so effects on the
    // next device do not start again from the ids of the old one.
    channelIds_.fill(0);
    voiceActive_ = false; // the voice that played has ended, as far as anyone can hear
    playedVoicePath_.clear();
    mix().CloseAudio();
    open_ = false;
    lost_ = true;
    // Counts as a try, so update() waits its full interval before the first attempt to reopen.
    lastReopenTry_ = SDL_GetTicks64();
}

void MixerSoundPlayer::deviceAdded() {
    if (lost_) {
        reopenDevice();
    }
}

// Opens a device after a loss and restores what was there: preloaded effects and voices are
// decoded again, then the music is restarted, moved to its old position and paused if it was
// paused. Effects and a voice that were playing are not resumed. If no device opens, lost_ stays
// true and a later call tries again.
void MixerSoundPlayer::reopenDevice() {
    // Taken before the attempt, so a failure also puts off the next try from update().
    lastReopenTry_ = SDL_GetTicks64();
    if (!openDevice()) {
        return;
    }
    lost_ = false;
    log("SoundPlayer: an audio device is back");
    for (const std::string& path : preloadedEffects_) {
        chunkFor(effectChunks_, path);
    }
    for (const auto& [path, wanted] : preloadedVoices_) {
        chunkFor(voiceChunks_, path);
    }
    // musicState_ is already Stopped from deviceRemoved(), so leaving here or on the failure below
    // needs no further cleanup.
    if (lostMusicState_ == MusicState::Stopped || musicPath_.empty()) {
        return;
    }
    music_ = musicFor(musicPath_, false);
    const bool manual = manualLoop_;
    // A music with a loop time is played once (0), because refreshMusic() restarts it at loopTime_
    // when it ends; with -1 SDL_mixer would loop to the start and the end would never be noticed.
    // manualLoop_ and loopTime_ survive the loss for this.
    if (!music_ || mix().PlayMusic(music_, musicLoop_ && !manual ? -1 : 0) < 0) {
        logWarning("SoundPlayer: cannot play %s again: %s", musicPath_.c_str(), Mix_GetError());
        return;
    }
    mix().SetMusicPosition(lostMusicPosition_);
    musicState_ = MusicState::Playing;
    if (lostMusicState_ == MusicState::Paused) {
        mix().PauseMusic();
        musicState_ = MusicState::Paused;
    }
}

size_t MixerSoundPlayer::voiceBytes() const {
    size_t bytes = 0;
    for (const auto& [path, chunk] : voiceChunks_) {
        // alen is the length of the decoded samples in bytes. In the format asked for, 44100 Hz in
        // 16-bit stereo, one second takes 44100 * 2 * 2 = 176400 bytes. chunkFor() stores no null
        // chunks, so none has to be checked for.
        bytes += chunk->alen;
    }
    return bytes;
}

void MixerSoundPlayer::releasePlayedVoice() {
    if (playedVoicePath_.empty()) {
        return;
    }
    // Takes the path and clears the member in one step, so a preloaded voice is also forgotten as
    // the last one played, though its data stays.
    const std::string path = std::exchange(playedVoicePath_, std::string());
    if (preloadedVoices_.count(path)) {
        return;
    }
    auto it = voiceChunks_.find(path);
    if (it == voiceChunks_.end()) {
        return;
    }
    if (mix().GetChunk(kVoiceChannel) == it->second) {
        mix().HaltChannel(kVoiceChannel); // nothing is freed while the mixer reads it
        voiceActive_ = false;
    }
    mix().FreeChunk(it->second);
    voiceChunks_.erase(it);
}

// Data is freed before CloseAudio, and the mixer is closed before SDL's audio subsystem is shut
// down. The subsystem is tested apart from open_, since it may be running without an open device.
MixerSoundPlayer::~MixerSoundPlayer() {
    if (open_) {
        // Halting first: nothing may be freed while the mixer still reads it.
        mix().HaltChannel(-1);
        mix().HaltMusic();
        for (auto& [path, chunk] : effectChunks_) {
            mix().FreeChunk(chunk);
        }
        for (auto& [path, chunk] : voiceChunks_) {
            mix().FreeChunk(chunk);
        }
        for (auto& [path, entry] : musics_) {
            mix().FreeMusic(entry.music);
        }
        mix().CloseAudio();
    }
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Returns an empty string, already logged, when the name resolves to nothing or to something that
// is not a regular file. chunkFor() and musicFor() answer null to an empty path without logging
// again. The error_code form of is_regular_file reports trouble as false instead of throwing.
std::string MixerSoundPlayer::pathFor(const std::string& file) {
    std::string path = resolvePath(file);
    std::error_code ec;
    if (path.empty()) {
        logWarning("SoundPlayer: cannot find sound %s", file.c_str());
    } else if (!std::filesystem::is_regular_file(path, ec)) {
        logWarning("SoundPlayer: no such sound file: %s", path.c_str());
        path.clear();
    }
    return path;
}

Mix_Chunk* MixerSoundPlayer::chunkFor(ChunkCache& cache, const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (auto it = cache.find(path); it != cache.end()) {
        return it->second;
    }
    Mix_Chunk* chunk = mix().LoadWAV(path.c_str());
    if (!chunk) {
        logWarning("SoundPlayer: cannot decode %s: %s", path.c_str(), Mix_GetError());
        return nullptr;
    }
    // The cache owns the chunk from now on: whoever frees it must also erase the entry, or the
    // next lookup would return a dead pointer. A failed decode is not remembered and is tried
    // again at the next request.
    cache.emplace(path, chunk);
    return chunk;
}

Mix_Music* MixerSoundPlayer::musicFor(const std::string& path, bool preload) {
    if (path.empty()) {
        return nullptr;
    }
    if (auto it = musics_.find(path); it != musics_.end()) {
        // The flag can only go up: preloading a music that was merely played makes it stay, and
        // playing a preloaded one does not make it disposable.
        it->second.preloaded = it->second.preloaded || preload;
        return it->second.music;
    }
    Mix_Music* music = mix().LoadMUS(path.c_str());
    if (!music) {
        logWarning("SoundPlayer: cannot decode %s: %s", path.c_str(), Mix_GetError());
        return nullptr;
    }
    musics_.emplace(path, MusicEntry{music, preload});
    return music;
}

void MixerSoundPlayer::releaseMusic(const std::string& path) {
    auto it = musics_.find(path);
    if (it == musics_.end()) {
        return;
    }
    // Freeing the current music must also drop the pointer and the state, or refreshMusic() and
    // the seeking calls would go on using it.
    if (it->second.music == music_) {
        mix().HaltMusic();
        music_ = nullptr;
        // stopBackgroundMusic() passes musicPath_ itself as path, so path may be empty after this
        // line. The rest works through the iterator for that reason.
        musicPath_.clear();
        musicState_ = MusicState::Stopped;
    }
    mix().FreeMusic(it->second.music);
    musics_.erase(it);
}

// The mixer is only asked while musicState_ says Playing, so a stopped or paused music is left
// alone. Methods that depend on the state call this first, because a music can end at any moment
// between two updates.
void MixerSoundPlayer::refreshMusic() {
    if (musicState_ != MusicState::Playing || mix().PlayingMusic()) {
        return;
    }
    if (manualLoop_ && music_) {
        // Starts the same music at loopTime_ with no fade and no repeats. The state stays Playing,
        // and the next end is caught here again; the jump back happens at the first call after the
        // end, not exactly on it.
        if (mix().FadeInMusicPos(music_, 0, 0, loopTime_) == 0) {
            return;
        }
        logWarning("SoundPlayer: cannot loop %s: %s", musicPath_.c_str(), Mix_GetError());
    }
    musicState_ = MusicState::Stopped;
}

// --- Music ---

void MixerSoundPlayer::preloadBackgroundMusic(const std::string& file) {
    start();
    if (open_) {
        musicFor(pathFor(file), true);
    }
}

void MixerSoundPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    start();
    if (!open_) {
        if (lost_) { // played from the start once a device is back
            musicPath_ = pathFor(file);
            musicLoop_ = loop;
            manualLoop_ = false;
            // With no device only the wish is recorded: reopenDevice() reads the lost state and
            // path. A file that cannot be found records Stopped, so nothing is tried later.
            lostMusicState_ = musicPath_.empty() ? MusicState::Stopped : MusicState::Playing;
            lostMusicPosition_ = 0;
        }
        return;
    }
    // The old music is halted before its data may be freed below.
    mix().HaltMusic();
    musicState_ = MusicState::Stopped;
    manualLoop_ = false;
    // The loop time belongs to one playback. setLoopTime() therefore has to be called after the
    // music is started, not before.
    loopTime_ = 0;
    const std::string path = pathFor(file);
    // A music that was only played, not preloaded, is let go once another one starts.
    if (!musicPath_.empty() && musicPath_ != path) {
        if (auto it = musics_.find(musicPath_); it != musics_.end() && !it->second.preloaded) {
            mix().FreeMusic(it->second.music);
            musics_.erase(it);
        }
    }
    music_ = musicFor(path, false);
    // A music that fails to load leaves no path behind, so later calls do not take it for the
    // current one.
    musicPath_ = music_ ? path : std::string();
    musicLoop_ = loop;
    if (!music_) {
        return;
    }
    mix().VolumeMusic(mixVolume(musicVolume_));
    // -1 repeats without end, 0 plays once. If this fails the state stays Stopped, but music_ and
    // musicPath_ are kept, so the data is still released when it is replaced.
    if (mix().PlayMusic(music_, loop ? -1 : 0) < 0) {
        logWarning("SoundPlayer: cannot play %s: %s", path.c_str(), Mix_GetError());
        return;
    }
    musicState_ = MusicState::Playing;
}

void MixerSoundPlayer::stopBackgroundMusic(bool releaseData) {
    if (!open_) {
        // Without this, music stopped while the device is away would start again when one comes
        // back. Pausing and resuming adjust the lost state in the same way.
        lostMusicState_ = MusicState::Stopped;
        return;
    }
    mix().HaltMusic();
    musicState_ = MusicState::Stopped;
    manualLoop_ = false;
    // Without releaseData the decoded music stays cached, and a music that was not preloaded goes
    // when another one starts.
    if (releaseData && !musicPath_.empty()) {
        releaseMusic(musicPath_);
    }
}

void MixerSoundPlayer::pauseBackgroundMusic() {
    if (!open_) {
        if (lostMusicState_ == MusicState::Playing) {
            lostMusicState_ = MusicState::Paused;
        }
        return;
    }
    refreshMusic();
    if (musicState_ == MusicState::Playing) {
        mix().PauseMusic();
        musicState_ = MusicState::Paused;
    }
}

void MixerSoundPlayer::resumeBackgroundMusic() {
    if (!open_) {
        if (lostMusicState_ == MusicState::Paused) {
            lostMusicState_ = MusicState::Playing;
        }
        return;
    }
    if (musicState_ == MusicState::Paused) {
        mix().ResumeMusic();
        musicState_ = MusicState::Playing;
    }
}

void MixerSoundPlayer::rewindBackgroundMusic() {
    if (!open_) {
        return;
    }
    refreshMusic();
    if (musicState_ != MusicState::Stopped) {
        mix().RewindMusic();
    }
}

bool MixerSoundPlayer::isBackgroundMusicPlaying() {
    if (!open_) {
        return false;
    }
    refreshMusic();
    return musicState_ == MusicState::Playing;
}

void MixerSoundPlayer::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    if (open_) {
        mix().VolumeMusic(mixVolume(musicVolume_));
    }
}

void MixerSoundPlayer::setBackgroundMusicCurrentTime(double seconds) {
    if (!open_) {
        return;
    }
    refreshMusic();
    // Negative times seek to the start. Stopped music is left alone, and the state is tested first
    // so that no seek is attempted then.
    if (musicState_ != MusicState::Stopped && mix().SetMusicPosition(seconds > 0 ? seconds : 0) < 0) {
        logWarning("SoundPlayer: cannot seek %s: %s", musicPath_.c_str(), Mix_GetError());
    }
}

// Chooses who does the looping. For a looping 90 s music now at 40 s, setLoopTime(12.5) restarts
// it at 40 s to be played once, and refreshMusic() then jumps from each end to 12.5 s. A later
// setLoopTime(20) only changes loopTime_, and setLoopTime(0) hands the looping back to SDL_mixer.
void MixerSoundPlayer::setLoopTime(double seconds) {
    if (!open_) {
        return;
    }
    refreshMusic();
    loopTime_ = seconds > 0 ? seconds : 0;
    if (!music_ || musicState_ == MusicState::Stopped || !musicLoop_) {
        return;
    }
    const double duration = mix().MusicDuration(music_);
    // A duration that is not positive means SDL_mixer does not know it; the loop time is then
    // taken as given.
    if (duration > 0 && loopTime_ >= duration) {
        log("SoundPlayer: loop time %.3f s is past the end of %s; looping from the start", seconds,
            musicPath_.c_str());
        loopTime_ = 0;
    }
    const bool wantManual = loopTime_ > 0;
    // The right kind of looping is already running, so the music need not be interrupted; a new
    // loopTime_ is read at the next end.
    if (wantManual == manualLoop_) {
        return;
    }
    // SDL_mixer always loops to 0, so the music is restarted where it stands: played
    // once when we do the looping ourselves, looped by SDL_mixer otherwise.
    double position = mix().GetMusicPosition(music_);
    if (position < 0) {
        position = 0;
    }
    // Restarting makes the music play, so a pause has to be noted first and put back afterwards.
    const bool paused = musicState_ == MusicState::Paused;
    if (mix().FadeInMusicPos(music_, wantManual ? 0 : -1, 0, position) < 0) {
        logWarning("SoundPlayer: cannot restart %s: %s", musicPath_.c_str(), Mix_GetError());
        musicState_ = MusicState::Stopped;
        return;
    }
    if (paused) {
        mix().PauseMusic();
    }
    // Changed only once the restart has worked, so the flag describes how the music is really
    // being played.
    manualLoop_ = wantManual;
}

// --- Effects ---

int MixerSoundPlayer::channelOf(unsigned id) const {
    // 0 marks a channel with no effect, so looking it up would match the first idle one.
    if (id == 0) {
        return -1;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel && channelIds_[ch] == id) {
            // A channel that has finished may be reused; a stale id then finds nothing.
            return mix().Playing(ch) ? ch : -1;
        }
    }
    return -1;
}

void MixerSoundPlayer::preloadEffect(const std::string& file) {
    start();
    if (open_) {
        const std::string path = pathFor(file);
        // A path enters the list once, and only if it decoded, so reopening does not go through
        // duplicates.
        if (chunkFor(effectChunks_, path) &&
            std::find(preloadedEffects_.begin(), preloadedEffects_.end(), path) ==
                preloadedEffects_.end()) {
            preloadedEffects_.push_back(path);
        }
    }
}

void MixerSoundPlayer::unloadEffect(const std::string& file) {
    if (!open_) {
        return;
    }
    // resolvePath() is used directly, because unloading a sound that is not there needs no
    // warning. An empty path matches nothing in the cache.
    const std::string path = resolvePath(file);
    std::erase(preloadedEffects_, path);
    auto it = effectChunks_.find(path);
    if (it == effectChunks_.end()) {
        return;
    }
    // The same effect may be playing on several channels at once. All of them are halted before
    // the chunk they share is freed.
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel && mix().GetChunk(ch) == it->second) {
            mix().HaltChannel(ch);
            channelIds_[ch] = 0;
        }
    }
    mix().FreeChunk(it->second);
    effectChunks_.erase(it);
}

unsigned MixerSoundPlayer::playEffect(const std::string& file, bool loop) {
    start();
    if (!open_) {
        return 0;
    }
    Mix_Chunk* chunk = chunkFor(effectChunks_, pathFor(file));
    if (!chunk) {
        return 0;
    }
    // -1 takes a free channel outside the reserved one, which leaves 31 for effects. When all are
    // busy the call fails and the new effect is dropped; running ones are not cut off.
    const int ch = mix().PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) {
        logWarning("SoundPlayer: cannot play effect %s: %s", file.c_str(), Mix_GetError());
        return 0;
    }
    mix().Volume(ch, mixVolume(effectsVolume_));
    const unsigned id = nextEffectId_++;
    if (nextEffectId_ == 0) { // 0 means failure; skip it on wrap-around
        nextEffectId_ = 1;
    }
    // Overwrites the id of the effect that used this channel before, which is how an old id stops
    // being found.
    channelIds_[ch] = id;
    return id;
}

void MixerSoundPlayer::stopEffect(unsigned id) {
    if (!open_) {
        return;
    }
    if (const int ch = channelOf(id); ch >= 0) {
        mix().HaltChannel(ch);
        channelIds_[ch] = 0;
    }
}

void MixerSoundPlayer::pauseEffect(unsigned id) {
    if (!open_) {
        return;
    }
    if (const int ch = channelOf(id); ch >= 0) {
        mix().Pause(ch);
    }
}

void MixerSoundPlayer::resumeEffect(unsigned id) {
    if (!open_) {
        return;
    }
    if (const int ch = channelOf(id); ch >= 0) {
        mix().Resume(ch);
    }
}

void MixerSoundPlayer::stopAllEffects() {
    if (!open_) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel) {
            mix().HaltChannel(ch);
            channelIds_[ch] = 0;
        }
    }
}

void MixerSoundPlayer::pauseAllEffects() {
    if (!open_) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel) {
            mix().Pause(ch);
        }
    }
}

void MixerSoundPlayer::resumeAllEffects() {
    if (!open_) {
        return;
    }
    // This also resumes effects that were paused one by one with pauseEffect(); no record is kept
    // of who paused them.
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel) {
            mix().Resume(ch);
        }
    }
}

// A paused effect still answers true, because channelOf() relies on Playing, which ignores pauses.
bool MixerSoundPlayer::isEffectPlaying(unsigned id) {
    return open_ && channelOf(id) >= 0;
}

void MixerSoundPlayer::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    if (!open_) {
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch != kVoiceChannel) {
            mix().Volume(ch, mixVolume(effectsVolume_));
        }
    }
}

// --- Voice ---

void MixerSoundPlayer::preloadVoice(const std::string& file) {
    start();
    if (open_) {
        const std::string path = pathFor(file);
        if (chunkFor(voiceChunks_, path)) {
            preloadedVoices_[path] = true;
        }
    }
}

void MixerSoundPlayer::unloadVoice(const std::string& file) {
    if (!open_) {
        return;
    }
    const std::string path = resolvePath(file);
    preloadedVoices_.erase(path);
    auto it = voiceChunks_.find(path);
    if (it == voiceChunks_.end()) {
        return;
    }
    if (mix().GetChunk(kVoiceChannel) == it->second) {
        mix().HaltChannel(kVoiceChannel);
        voiceActive_ = false;
    }
    if (playedVoicePath_ == path) {
        playedVoicePath_.clear();
    }
    mix().FreeChunk(it->second);
    voiceChunks_.erase(it);
}

// Returns 1 for success rather than an id, as there is only one voice; 0 means failure. A new
// voice always cuts off the one before, even if its own file then turns out to be missing.
unsigned MixerSoundPlayer::playVoice(const std::string& file, bool loop) {
    start();
    if (!open_) {
        return 0;
    }
    mix().HaltChannel(kVoiceChannel);
    voiceActive_ = false;
    const std::string path = pathFor(file);
    // Playing the same voice again keeps its decoded data; any other path, also an empty one,
    // releases the last voice unless it was preloaded.
    if (path != playedVoicePath_) {
        releasePlayedVoice();
    }
    Mix_Chunk* chunk = chunkFor(voiceChunks_, path);
    if (!chunk) {
        return 0;
    }
    // Recorded before playing, so that a chunk that decoded but could not be played is still freed
    // by the next release.
    playedVoicePath_ = path;
    mix().Volume(kVoiceChannel, mixVolume(voiceVolume_));
    if (mix().PlayChannel(kVoiceChannel, chunk, loop ? -1 : 0) < 0) {
        logWarning("SoundPlayer: cannot play voice %s: %s", file.c_str(), Mix_GetError());
        return 0;
    }
    voiceActive_ = true;
    return 1;
}

void MixerSoundPlayer::stopVoice() {
    if (open_) {
        mix().HaltChannel(kVoiceChannel);
        voiceActive_ = false;
        releasePlayedVoice();
    }
}

void MixerSoundPlayer::pauseVoice() {
    if (open_ && voiceActive_) {
        mix().Pause(kVoiceChannel);
    }
}

void MixerSoundPlayer::resumeVoice() {
    if (open_ && voiceActive_) {
        mix().Resume(kVoiceChannel);
    }
}

bool MixerSoundPlayer::isVoicePlaying() {
    if (!open_ || !voiceActive_) {
        return false;
    }
    // A paused channel still counts as playing: the voice has not ended.
    voiceActive_ = mix().Playing(kVoiceChannel) != 0;
    // The end of a voice is noticed here, so asking the question can also free its data.
    if (!voiceActive_) {
        releasePlayedVoice();
    }
    return voiceActive_;
}

void MixerSoundPlayer::setVoiceVolume(float volume) {
    voiceVolume_ = clampVolume(volume);
    if (open_) {
        mix().Volume(kVoiceChannel, mixVolume(voiceVolume_));
    }
}

void MixerSoundPlayer::update() {
    // SDL ticks are milliseconds: after a failed try at 10000 the next comes at the first update
    // from 12000 on.
    if (lost_ && SDL_GetTicks64() - lastReopenTry_ >= 2000) {
        reopenDevice();
    }
    if (!open_) {
        return;
    }
    refreshMusic();
    // Called for its side effect, releasing a voice that has ended; the answer is not needed.
    isVoicePlaying();
}

} // namespace engine
