// The floor the start-up benchmark is measured against: a bare SDL2 program that does the least
// a first frame with text needs. The dummy video driver, a software renderer on a window
// surface, one line of text in the game's font, one present, and out.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

int main(int argc, char** argv) {
    const char* font = argc > 1 ? argv[1] : nullptr;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (!font || SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "bare_sdl_frame: cannot start: %s\n", font ? SDL_GetError() : "");
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 450, 975, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    TTF_Font* face = TTF_OpenFont(font, 32);
    if (!renderer || !face) {
        std::fprintf(stderr, "bare_sdl_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* line = TTF_RenderUTF8_Blended(face, "Quillmoss", SDL_Color{255, 255, 255, 255});
    SDL_Texture* text = line ? SDL_CreateTextureFromSurface(renderer, line) : nullptr;
    SDL_SetRenderDrawColor(renderer, 32, 32, 40, 255);
    SDL_RenderClear(renderer);
    if (text) {
        SDL_Rect where{20, 20, line->w, line->h};
        SDL_RenderCopy(renderer, text, nullptr, &where);
    }
    SDL_RenderPresent(renderer);
    SDL_UpdateWindowSurface(window);
    int ok = text != nullptr;
    if (text) SDL_DestroyTexture(text);
    if (line) SDL_FreeSurface(line);
    TTF_CloseFont(face);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return ok ? 0 : 1;
}
