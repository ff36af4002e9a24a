// The anchor of otogi's start-up: the least an SDL program does to show a frame. Headless,
// a software renderer on a 1280x720 surface, cleared and presented; with --window, a
// 1280x720 window with SDL's default renderer, cleared and presented, then shown until the
// bench ends it (SIGTERM).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

static const auto g_start = std::chrono::steady_clock::now();

static int window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* w = SDL_CreateWindow("anchor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     1280, 720, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - g_start;
    std::fprintf(stderr, "anchor: first frame after %.1f ms (window)\n", ms.count());
    for (SDL_Event e; SDL_WaitEvent(&e) && e.type != SDL_QUIT;) {
    }
    SDL_Quit();
    return 0;
}


int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
        return window();
    }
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
