#pragma once
// The SDL back end's decoders: SDL_image for pictures, SDL_ttf for fonts. The app, the harness
// and the SDL renderer install them; installing again does nothing.
namespace qm {

void InstallSdlImageDecoder();  // sdl_image.cpp
void InstallSdlFontEngine();    // sdl_font.cpp
inline void InstallSdlDecoders() {
    InstallSdlImageDecoder();
    InstallSdlFontEngine();
}

}  // namespace qm
