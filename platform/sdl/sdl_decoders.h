#pragma once
// The SDL back end's decoders: SDL_image for pictures, SDL_ttf for fonts. The app, the harness
// and the SDL renderer install them; installing again does nothing.
struct SDL_Surface;

namespace qm {

void InstallSdlImageDecoder();  // sdl_image.cpp
void InstallSdlFontEngine();    // sdl_font.cpp
// Saves a surface as a PNG file through SDL_image; false, with SDL's error set, when it cannot.
bool SavePngWithSdlImage(SDL_Surface* surface, const char* file);  // sdl_image.cpp
inline void InstallSdlDecoders() {
    InstallSdlImageDecoder();
    InstallSdlFontEngine();
}

}  // namespace qm
