#pragma once

#include <SDL_mixer.h>

#include "engine/LazyLibrary.h"

namespace engine {

// The functions of SDL_mixer the sound players use, from the library opened on first use
// (see LazyLibrary): a run that plays nothing yet does not load the mixer and its decoders.
// Its errors are SDL's (Mix_GetError is SDL_GetError).
struct MixerFunctions {
    decltype(&::Mix_AllocateChannels) AllocateChannels;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_FadeInMusicPos) FadeInMusicPos;
    decltype(&::Mix_FreeChunk) FreeChunk;
    decltype(&::Mix_FreeMusic) FreeMusic;
    decltype(&::Mix_GetChunk) GetChunk;
    decltype(&::Mix_GetMusicPosition) GetMusicPosition;
    decltype(&::Mix_HaltChannel) HaltChannel;
    decltype(&::Mix_HaltMusic) HaltMusic;
    decltype(&::Mix_Init) Init;
    decltype(&::Mix_LoadMUS) LoadMUS;
    decltype(&::Mix_LoadWAV) LoadWAV;
    decltype(&::Mix_MusicDuration) MusicDuration;
    decltype(&::Mix_OpenAudio) OpenAudio;
    decltype(&::Mix_Pause) Pause;
    decltype(&::Mix_PauseMusic) PauseMusic;
    decltype(&::Mix_PlayChannel) PlayChannel;
    decltype(&::Mix_PlayMusic) PlayMusic;
    decltype(&::Mix_Playing) Playing;
    decltype(&::Mix_PlayingMusic) PlayingMusic;
    decltype(&::Mix_QuerySpec) QuerySpec;
    decltype(&::Mix_ReserveChannels) ReserveChannels;
    decltype(&::Mix_Resume) Resume;
    decltype(&::Mix_ResumeMusic) ResumeMusic;
    decltype(&::Mix_RewindMusic) RewindMusic;
    decltype(&::Mix_SetMusicPosition) SetMusicPosition;
    decltype(&::Mix_Volume) Volume;
    decltype(&::Mix_VolumeMusic) VolumeMusic;
};

// SDL_mixer's functions, the library opened on the first call; nullptr when it cannot be
// (logged once): the sound then stays silent, as without an audio device.
const MixerFunctions* mixerFunctions();

// The library itself, for its error and for tests.
LazyLibrary& mixerLibrary();

} // namespace engine
