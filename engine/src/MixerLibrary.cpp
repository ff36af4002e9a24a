/*
 * Opens SDL_mixer on the first request for its functions and collects their addresses in one
 * shared table. The sound feature is all or nothing: one absent function makes the whole table
 * unavailable. Callers go through mixerFunctions() and must check for null before playing
 * anything.
 */
#include "engine/MixerLibrary.h"

namespace engine {
namespace {

// Filled by resolveAll() and reachable outside only once the library is ready, so a half-filled
// table is not handed out.
MixerFunctions g_functions;

bool resolveAll(LazyLibrary& library) {
    MixerFunctions& f = g_functions;
    // The chain stops at the first name not found, leaving the later pointers untouched. Addresses
    // are only looked up; nothing in the mixer is called or started here. A function added to the
    // table needs its line in this chain.
    return library.resolve("Mix_AllocateChannels", f.AllocateChannels) &&
           library.resolve("Mix_CloseAudio", f.CloseAudio) &&
           library.resolve("Mix_FadeInMusicPos", f.FadeInMusicPos) &&
           library.resolve("Mix_FreeChunk", f.FreeChunk) &&
           library.resolve("Mix_FreeMusic", f.FreeMusic) &&
           library.resolve("Mix_GetChunk", f.GetChunk) &&
           library.resolve("Mix_GetMusicPosition", f.GetMusicPosition) &&
           library.resolve("Mix_HaltChannel", f.HaltChannel) &&
           library.resolve("Mix_HaltMusic", f.HaltMusic) && library.resolve("Mix_Init", f.Init) &&
           library.resolve("Mix_LoadMUS", f.LoadMUS) && library.resolve("Mix_LoadWAV", f.LoadWAV) &&
           library.resolve("Mix_MusicDuration", f.MusicDuration) &&
           library.resolve("Mix_OpenAudio", f.OpenAudio) && library.resolve("Mix_Pause", f.Pause) &&
           library.resolve("Mix_PauseMusic", f.PauseMusic) &&
           library.resolve("Mix_PlayChannel", f.PlayChannel) &&
           library.resolve("Mix_PlayMusic", f.PlayMusic) &&
           library.resolve("Mix_Playing", f.Playing) &&
           library.resolve("Mix_PlayingMusic", f.PlayingMusic) &&
           library.resolve("Mix_QuerySpec", f.QuerySpec) &&
           library.resolve("Mix_ReserveChannels", f.ReserveChannels) &&
           library.resolve("Mix_Resume", f.Resume) &&
           library.resolve("Mix_ResumeMusic", f.ResumeMusic) &&
           library.resolve("Mix_RewindMusic", f.RewindMusic) &&
           library.resolve("Mix_SetMusicPosition", f.SetMusicPosition) &&
           library.resolve("Mix_Volume", f.Volume) &&
           library.resolve("Mix_VolumeMusic", f.VolumeMusic);
}

} // namespace

LazyLibrary& mixerLibrary() {
    // Allocated and not deleted, so it remains usable while other static objects are destroyed at
    // exit.
    static LazyLibrary& library =
        *new LazyLibrary("SDL_mixer", "sound", {"libSDL2_mixer-2.0.so.0"}, resolveAll);
    return library;
}

const MixerFunctions* mixerFunctions() {
    return mixerLibrary().ready() ? &g_functions : nullptr;
}

} // namespace engine
