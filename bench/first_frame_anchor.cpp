// The anchor of otogi's headless start-up: the least an SDL program does to show a frame
// without a display (a software renderer on a 1280x720 surface, cleared and presented).
#include <SDL.h>

#include <chrono>
#include <cstdio>

static const auto g_start = std::chrono::steady_clock::now();

int main(int, char**) {
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - g_start;
    std::fprintf(stderr, "anchor: first frame after %.1f ms (headless)\n", ms.count());
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    SDL_Quit();
    return 0;
}
