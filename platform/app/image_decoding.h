#pragma once
// The game's picture decoder: PNG through libpng, which the level bundle's reader links anyway
// (so the first sprite sheet costs no library look-up: SDL_image and the TIFF, WebP and JPEG
// libraries it loads stay out of the start-up), with the same pixels as SDL_image gives; every
// other format through the back end's decoder (SDL_image, looked up when such a picture first
// comes).
namespace qm {

class ImageDecoder;

// Installs the game's decoder in front of `fallback` (which must outlive its use; nullptr: PNG
// only). Installing again replaces the fallback.
void InstallImageDecoder(ImageDecoder* fallback);
// The game's decoder in front of the one installed now (SDL_image's when there is none).
void InstallGameImageDecoder();

}  // namespace qm
