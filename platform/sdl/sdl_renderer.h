#pragma once
// The SDL2 renderer: SDL's renderer in a window (hardware where available, else software) or
// SDL's software renderer on a memory surface, which needs no video device. Both run the
// same drawing code, so a headless screenshot shows what the window would. Making one installs
// the SDL decoders (sdl_decoders.h) when none are installed yet.
#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/backend.h"
#include "platform/resources/font.h"
#include "platform/resources/texture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
union SDL_Event;

namespace qm {

struct TextCacheStats {
    int hits = 0;       // lines drawn from a cached texture
    int misses = 0;     // lines rasterised
    int evictions = 0;  // cached lines dropped to stay within the bound
    int size = 0;       // lines cached now
};

class SdlBackend final : public RenderBackend {
public:
    // A resizable window of width × height pixels; nullptr (logged) when none can be made.
    static std::unique_ptr<SdlBackend> CreateWindow(std::string_view title, int width, int height);
    // A memory surface of width × height pixels; never touches the video subsystem.
    static std::unique_ptr<SdlBackend> CreateHeadless(int width, int height);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    int Width() const override;
    int Height() const override;
    void Draw(const DrawList& list, Color clear) override;
    void Present() override;
    bool SaveScreenshot(const std::filesystem::path& file) override;

    // Headless only: a new surface of the given size (the window follows its own size).
    void Resize(int width, int height);
    // The colour of one drawn pixel, lower-left origin (8-bit components 0..255).
    struct Rgba8 {
        int r = 0, g = 0, b = 0, a = 0;
        friend bool operator==(const Rgba8&, const Rgba8&) = default;
    };
    Rgba8 PixelAt(int x, int y);

    // Text lines are rasterised once per (font, size, text) and kept, at most this many.
    void SetTextCacheLimit(int lines);
    TextCacheStats TextStats() const;
    bool IsHeadless() const { return surface_ != nullptr; }
    SDL_Window* Window() const { return window_; }

private:
    SdlBackend() = default;
    struct Uploaded;
    Uploaded& Record(const Texture& texture);
    SDL_Texture* FullTexture(const Texture& texture, Uploaded& record);
    SDL_Texture* LineTexture(Font& font, int pixelSize, std::string_view text, int& w, int& h);
    void DrawOne(const DrawList& list, const DrawCommand& c);
    void DrawTextured(const Texture& texture, Uploaded& record, Color color, Rect source,
                      Rect rect);
    // The colour every pixel of `source` (stored rows, top first) has, when they all have the
    // same one; remembered per texture and part.
    std::optional<uint32_t> UniformColour(const Texture& texture, Uploaded& record, int x, int y,
                                          int w, int h);
    void Blit(SDL_Texture* sdl, bool opaque, Color color, const SDL_Rect* src,
              const SDL_FRect& dst);
    void SetDrawBlend(bool blend);
    bool Shows(const SDL_FRect& dst) const;
    SDL_Rect ClipArea() const;  // the clip, else the drawing area (SDL's top-left origin)
    Rect VisibleArea() const;   // the same with the lower-left origin
    void SetClip(Rect clip);
    void NoClip();
    void DropUnusedTextures();
    void DropAllTextures();
    void ClearTextCache();

    // Set from SDL's event watch when the renderer lost its textures (a device reset): every
    // texture is uploaded again on the next Draw.
    static int OnSdlEvent(void* self, ::SDL_Event* event);
    std::atomic<bool> texturesLost_{false};

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target
    bool software_ = false;           // SDL's software renderer (headless, or no GPU)

    // What the renderer knows of a texture: whether every pixel is opaque (it is then copied,
    // not blended, which gives the same pixels for less work) and its copy at full size, made
    // when it is first drawn at that size (or on a hardware renderer, which scales as it draws).
    struct Uploaded {
        std::weak_ptr<const Texture> owner;
        SDL_Texture* texture = nullptr;
        bool opaque = false;
        // Parts found to be of one colour or not, by their stored rectangle.
        struct Part {
            int x, y, w, h;
            std::optional<uint32_t> colour;  // R, G, B, A from the low byte up
        };
        std::vector<Part> parts;
    };
    std::unordered_map<uint64_t, Uploaded> textures_;

    // The software renderer stretches a picture every time it is drawn at another size than its
    // own (the photograph halves, the tile previews and frames). There, a picture drawn scaled
    // is stretched once, the same way SDL would, and kept at its drawn size; the least recently
    // drawn copies go beyond a bound of pixels.
    uint32_t opaqueFormat_ = 0;  // the pixel format opaque pictures are kept in
    struct ScaledKey {
        uint64_t texture;
        int x, y, w, h;  // the source pixels, in the stored rows (top first)
        int dw, dh;      // the drawn size
        uint32_t tint;   // baked-in tint (R, G, B from the low byte up); white when SDL tints
        friend bool operator==(const ScaledKey&, const ScaledKey&) = default;
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const;
    };
    // A scaled copy in pieces: what is wholly opaque is copied, what is wholly transparent is
    // left out, only the rest is blended (a panel's edge is mostly its opaque card).
    struct Piece {
        int x, y, w, h;  // in the copy
        bool opaque;
    };
    struct Scaled {
        ScaledKey key;
        SDL_Texture* copy = nullptr;   // the opaque pieces, in the drawing area's format
        SDL_Texture* blend = nullptr;  // the others, as decoded (may be the copy too)
        std::vector<Piece> pieces;
        // On the headless surface, the copy itself: tinted, premultiplied, in the surface's
        // format, drawn by the backend without SDL.
        std::vector<uint32_t> pixels;
    };
    const Scaled* ScaledCopy(const Texture& texture, const Uploaded& record, const SDL_Rect& src,
                             int w, int h, uint32_t tint);
    // Whether scaled copies are drawn straight into the headless surface.
    bool Direct() const;
    void DirectPieces(const Scaled& scaled, uint8_t alpha, const SDL_FRect& dst);
    void BlitPieces(const Scaled& scaled, Color color, const SDL_FRect& dst);
    void DestroyScaled(Scaled& scaled);
    // An opaque colour over `dst`, within the clip: on the headless surface written directly
    // (SDL's fill is several times slower), elsewhere through SDL.
    void FillOpaque(const SDL_FRect& dst, uint8_t r, uint8_t g, uint8_t b);
    // The headless surface's part inside the clip, false when none is.
    bool SurfaceClip(SDL_Rect& inside) const;
    // `pixel` (in the surface's format) written over `fill`, which lies within the surface.
    void FillSurface(const SDL_Rect& fill, uint32_t pixel);
    std::list<Scaled> scaled_;  // most recently drawn first
    std::unordered_map<ScaledKey, std::list<Scaled>::iterator, ScaledKeyHash> scaledIndex_;
    int64_t scaledPixels_ = 0;
    std::vector<uint8_t> stretchBuffer_;

    // The state last given to SDL this frame.
    int drawBlend_ = -1;  // -1: not set yet
    bool clipped_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } clip_;  // SDL's clip rectangle while clipped_

    struct CachedLine {
        std::string key;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    std::list<CachedLine> lines_;  // most recently used first
    std::unordered_map<std::string, std::list<CachedLine>::iterator> lineIndex_;
    int lineLimit_ = 512;
    TextCacheStats textStats_;
};

}  // namespace qm
