// The floor the browser build's start-up is measured against: a bare SDL2 page that does the
// least a first frame with text needs. A window on the canvas, SDL's renderer, one line of text
// in the game's font, one present; then it tells the page, as the game does.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <cstdio>

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "bare_sdl_page: cannot start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 540, 1080, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    TTF_Font* face = TTF_OpenFont("/assets/Fonts/Lato-Regular.ttf", 32);
    if (!renderer || !face) {
        std::fprintf(stderr, "bare_sdl_page: %s\n", SDL_GetError());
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
    emscripten_run_script("window.quillmossFirstFrame && window.quillmossFirstFrame()");
    return 0;
}
