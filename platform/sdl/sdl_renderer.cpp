#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/base/log.h"
#include "platform/resources/font_face.h"
#include "platform/resources/image_decoder.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

// The one place where the engine's lower-left origin meets SDL's upper-left one.
// Destinations snap each edge to the nearest pixel boundary, like clips: SDL's renderers
// would otherwise round a part's position and size separately, and the parts of a sliced
// image, which share their edges, could leave a one-pixel gap between them.
SDL_FRect ToSdlRect(Rect r, int screenHeight) {
    float left = std::round(r.x), right = std::round(r.XMax());
    float bottom = std::round(r.y), top = std::round(r.YMax());
    return SDL_FRect{left, static_cast<float>(screenHeight) - top, right - left, top - bottom};
}

// Clip rectangles snap to whole pixels: each edge to the nearest pixel boundary.
SDL_Rect ToSdlClip(Rect r, int screenHeight) {
    int left = static_cast<int>(std::lround(r.x)), right = static_cast<int>(std::lround(r.XMax()));
    int bottom = static_cast<int>(std::lround(r.y)), top = static_cast<int>(std::lround(r.YMax()));
    return SDL_Rect{left, screenHeight - top, std::max(0, right - left), std::max(0, top - bottom)};
}

void SetMod(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, ColorByte(c.r), ColorByte(c.g), ColorByte(c.b));
    SDL_SetTextureAlphaMod(t, ColorByte(c.a));
}

// True when every stored pixel has full alpha (bytes R, G, B, A: little-endian words A…R).
bool AllOpaque(const std::vector<uint8_t>& rgba) {
    uint32_t all = 0xFFFFFFFFu;
    const size_t n = rgba.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        uint32_t word;
        std::memcpy(&word, rgba.data() + i * 4, 4);
        all &= word | 0x00FFFFFFu;
    }
    return all == 0xFFFFFFFFu;
}

// A picture drawn at its own alpha gives the same pixels copied as blended when it is opaque.
SDL_BlendMode BlendFor(bool opaque, Color c) {
    return opaque && ColorByte(c.a) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}

// The scaled copies kept at once, in pixels: two screens' worth, and never less than a
// megapixel (a tiny window still gets its photograph halves and tiles).
int64_t ScaledBudget(int width, int height) {
    return std::max<int64_t>(int64_t(1) << 20, int64_t(2) * width * height);
}

// Splits w × h RGBA pixels into rectangles by their alpha: bands of rows, each wholly
// transparent (left out), wholly opaque, or mixed and then cut into columns the same way.
// Pieces do not overlap; the pixels not covered are all transparent.
template <typename Piece>
std::vector<Piece> PiecesByAlpha(const uint8_t* rgba, int pitch, int w, int h) {
    enum Kind : uint8_t { kClear, kOpaque, kMixed };
    auto alpha = [&](int x, int y) { return rgba[size_t(y) * pitch + size_t(x) * 4 + 3]; };
    auto kindOf = [](bool allClear, bool allOpaque) {
        return allClear ? kClear : allOpaque ? kOpaque : kMixed;
    };
    std::vector<Kind> rows(h);
    for (int y = 0; y < h; ++y) {
        bool clear = true, opaque = true;
        for (int x = 0; x < w; ++x) {
            const uint8_t a = alpha(x, y);
            clear = clear && a == 0;
            opaque = opaque && a == 255;
        }
        rows[y] = kindOf(clear, opaque);
    }
    std::vector<Piece> pieces;
    std::vector<Kind> columns(w);
    for (int y0 = 0; y0 < h;) {
        int y1 = y0 + 1;
        while (y1 < h && rows[y1] == rows[y0])
            ++y1;
        if (rows[y0] == kOpaque) {
            pieces.push_back({0, y0, w, y1 - y0, true});
        } else if (rows[y0] == kMixed) {
            for (int x = 0; x < w; ++x) {
                bool clear = true, opaque = true;
                for (int y = y0; y < y1; ++y) {
                    const uint8_t a = alpha(x, y);
                    clear = clear && a == 0;
                    opaque = opaque && a == 255;
                }
                columns[x] = kindOf(clear, opaque);
            }
            for (int x0 = 0; x0 < w;) {
                int x1 = x0 + 1;
                while (x1 < w && columns[x1] == columns[x0])
                    ++x1;
                if (columns[x0] != kClear)
                    pieces.push_back({x0, y0, x1 - x0, y1 - y0, columns[x0] == kOpaque});
                x0 = x1;
            }
        }
        y0 = y1;
    }
    // Many small pieces cost more calls than the blending they save: one blended piece.
    if (pieces.size() > 24) pieces.assign(1, Piece{0, 0, w, h, false});
    return pieces;
}

void InstallDecodersIfNone() {
    if (!CurrentImageDecoder()) InstallSdlImageDecoder();
    if (!CurrentFontEngine()) InstallSdlFontEngine();
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::CreateWindow(std::string_view title, int width,
                                                     int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("Could not start video: ") + SDL_GetError());
        return nullptr;
    }
    InstallDecodersIfNone();
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    b->window_ =
        SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!b->window_) {
        Log::Error(std::string("Could not open a window: ") + SDL_GetError());
        return nullptr;
    }
    b->renderer_ =
        SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!b->renderer_) {
        Log::Info(std::string("No hardware renderer, drawing in software: ") + SDL_GetError());
        b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!b->renderer_) {
        Log::Error(std::string("Could not create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info{};
    b->software_ =
        SDL_GetRendererInfo(b->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_AddEventWatch(&SdlBackend::OnSdlEvent, b.get());
    // Opaque pictures stay in the decoded order unless the window's own format has alpha, so a
    // faded opaque picture is blended by the same per-pixel rule as before.
    const uint32_t format = SDL_GetWindowPixelFormat(b->window_);
    b->opaqueFormat_ =
        b->software_ && SDL_BITSPERPIXEL(format) == 32 && SDL_ISPIXELFORMAT_ALPHA(format)
            ? format
            : uint32_t(SDL_PIXELFORMAT_RGBA32);
    return b;
}

int SdlBackend::OnSdlEvent(void* self, SDL_Event* event) {
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET)
        static_cast<SdlBackend*>(self)->texturesLost_ = true;
    return 0;
}

std::unique_ptr<SdlBackend> SdlBackend::CreateHeadless(int width, int height) {
    InstallDecodersIfNone();
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    b->Resize(width, height);
    if (!b->renderer_) return nullptr;
    return b;
}

void SdlBackend::Resize(int width, int height) {
    if (window_) return;
    width = std::max(1, width), height = std::max(1, height);
    // Textures belong to a renderer: a new surface means a new renderer and new uploads.
    DropAllTextures();
    ClearTextCache();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    renderer_ = nullptr;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        Log::Error(std::string("Could not create a drawing surface: ") + SDL_GetError());
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) Log::Error(std::string("Could not create a renderer: ") + SDL_GetError());
    // Opaque pictures are kept in the surface's own format: drawn, they are plain copies.
    software_ = true;
    opaqueFormat_ = surface_->format->format;
}

SdlBackend::~SdlBackend() {
    if (window_) SDL_DelEventWatch(&SdlBackend::OnSdlEvent, this);
    DropAllTextures();
    ClearTextCache();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

int SdlBackend::Width() const {
    if (surface_) return surface_->w;
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlBackend::Height() const {
    if (surface_) return surface_->h;
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

size_t SdlBackend::ScaledKeyHash::operator()(const ScaledKey& k) const {
    size_t h = std::hash<uint64_t>{}(k.texture);
    for (int v : {k.x, k.y, k.w, k.h, k.dw, k.dh, int(k.tint)})
        h = h * 1000003u ^ std::hash<int>{}(v);
    return h;
}

SdlBackend::Uploaded& SdlBackend::Record(const Texture& texture) {
    auto [it, added] = textures_.try_emplace(texture.Id());
    if (added) {
        // A texture not held by a shared pointer has no weak reference: its copies go after
        // this frame, and a later frame uploads it again.
        it->second.owner = texture.weak_from_this();
        it->second.opaque = AllOpaque(texture.Pixels());
    }
    return it->second;
}

SDL_Texture* SdlBackend::FullTexture(const Texture& texture, Uploaded& record) {
    if (record.texture) return record.texture;
    const RectI& region = texture.Region();
    const uint32_t format =
        record.opaque && software_ ? opaqueFormat_ : uint32_t(SDL_PIXELFORMAT_RGBA32);
    SDL_Texture* sdl =
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, region.w, region.h);
    if (!sdl) {
        Log::Error("Could not upload texture " + texture.Name() + ": " + SDL_GetError());
        return nullptr;
    }
    if (format == SDL_PIXELFORMAT_RGBA32) {
        SDL_UpdateTexture(sdl, nullptr, texture.Pixels().data(), region.w * 4);
    } else {
        std::vector<uint8_t> converted(texture.Pixels().size());
        SDL_ConvertPixels(region.w, region.h, SDL_PIXELFORMAT_RGBA32, texture.Pixels().data(),
                          region.w * 4, format, converted.data(), region.w * 4);
        SDL_UpdateTexture(sdl, nullptr, converted.data(), region.w * 4);
    }
    SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
    record.texture = sdl;
    return sdl;
}

// `src` (stored pixels) of `texture` stretched to w × h with SDL's own linear stretch — the one
// its software renderer runs on every scaled draw — and kept.
const SdlBackend::Scaled* SdlBackend::ScaledCopy(const Texture& texture, const Uploaded& record,
                                                 const SDL_Rect& src, int w, int h, uint32_t tint) {
    const ScaledKey key{texture.Id(), src.x, src.y, src.w, src.h, w, h, tint};
    if (auto it = scaledIndex_.find(key); it != scaledIndex_.end()) {
        scaled_.splice(scaled_.begin(), scaled_, it->second);
        return &*it->second;
    }
    const RectI& region = texture.Region();
    // SDL reads the source and never writes it.
    SDL_Surface* from =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(texture.Pixels().data()), region.w,
                                           region.h, 32, region.w * 4, SDL_PIXELFORMAT_RGBA32);
    stretchBuffer_.resize(size_t(w) * h * 4);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(stretchBuffer_.data(), w, h, 32, w * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
    SDL_Rect fromRect = src;
    bool ok = from && to;
    if (ok && src.w == w && src.h == h) {
        // Drawn at its own size: the stored pixels as they are.
        for (int y = 0; y < h; ++y)
            std::memcpy(stretchBuffer_.data() + size_t(y) * w * 4,
                        texture.Pixels().data() + (size_t(src.y + y) * region.w + src.x) * 4,
                        size_t(w) * 4);
    } else if (ok) {
        ok = SDL_SoftStretchLinear(from, &fromRect, to, nullptr) == 0;
    }
    if (from) SDL_FreeSurface(from);
    if (to) SDL_FreeSurface(to);
    Scaled made{key, nullptr, nullptr, {}};
    if (ok) {
        made.pieces = record.opaque ? std::vector<Piece>{Piece{0, 0, w, h, true}}
                                    : PiecesByAlpha<Piece>(stretchBuffer_.data(), w * 4, w, h);
        bool opaque = false, mixed = false;
        for (const Piece& p : made.pieces)
            (p.opaque ? opaque : mixed) = true;
        // Opaque pieces in the drawing area's own format (copied as they are), the rest as
        // decoded (blended by the same rule as an unscaled picture).
        auto upload = [&](uint32_t format) {
            SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, w, h);
            if (!t) return t;
            if (format == SDL_PIXELFORMAT_RGBA32) {
                SDL_UpdateTexture(t, nullptr, stretchBuffer_.data(), w * 4);
            } else {
                std::vector<uint8_t> converted(stretchBuffer_.size());
                SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, stretchBuffer_.data(), w * 4,
                                  format, converted.data(), w * 4);
                SDL_UpdateTexture(t, nullptr, converted.data(), w * 4);
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            return t;
        };
        const uint32_t copyFormat =
            opaqueFormat_ ? opaqueFormat_ : uint32_t(SDL_PIXELFORMAT_RGBA32);
        if (Direct()) {
            // SDL's own tint and blend: each channel times the tint's over 255, then times
            // alpha over 255 (both rounded down), kept as the surface's A, R, G, B words.
            const size_t n = size_t(w) * h;
            made.pixels.resize(n);
            const uint32_t tr = tint & 0xFF, tg = (tint >> 8) & 0xFF, tb = (tint >> 16) & 0xFF;
            const uint8_t* from8 = stretchBuffer_.data();
            for (size_t i = 0; i < n; ++i, from8 += 4) {
                const uint32_t a = from8[3];
                uint32_t r = from8[0] * tr / 255, g = from8[1] * tg / 255, b = from8[2] * tb / 255;
                if (a < 255) r = r * a / 255, g = g * a / 255, b = b * a / 255;
                made.pixels[i] = a << 24 | r << 16 | g << 8 | b;
            }
        } else if (mixed || (opaque && copyFormat == SDL_PIXELFORMAT_RGBA32))
            made.blend = upload(SDL_PIXELFORMAT_RGBA32);
        if (opaque && !Direct())
            made.copy = copyFormat == SDL_PIXELFORMAT_RGBA32 ? made.blend : upload(copyFormat);
        ok = Direct() || ((!mixed || made.blend) && (!opaque || made.copy));
    }
    if (!ok) {
        Log::Error("Could not scale texture " + texture.Name() + ": " + SDL_GetError());
        DestroyScaled(made);
        return nullptr;
    }
    scaled_.push_front(std::move(made));
    scaledIndex_[key] = scaled_.begin();
    scaledPixels_ += int64_t(w) * h;
    // The least recently drawn go first; the one just made always stays.
    const int64_t budget = ScaledBudget(Width(), Height());
    while (scaledPixels_ > budget && scaled_.size() > 1) {
        Scaled& last = scaled_.back();
        scaledPixels_ -= int64_t(last.key.dw) * last.key.dh;
        DestroyScaled(last);
        scaledIndex_.erase(last.key);
        scaled_.pop_back();
    }
    return &scaled_.front();
}

void SdlBackend::DestroyScaled(Scaled& scaled) {
    if (scaled.copy && scaled.copy != scaled.blend) SDL_DestroyTexture(scaled.copy);
    if (scaled.blend) SDL_DestroyTexture(scaled.blend);
    scaled.copy = scaled.blend = nullptr;
}

void SdlBackend::DropUnusedTextures() {
    bool dropped = false;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (!dropped) return;
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (!textures_.contains(it->key.texture)) {
            scaledPixels_ -= int64_t(it->key.dw) * it->key.dh;
            DestroyScaled(*it);
            scaledIndex_.erase(it->key);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlBackend::DropAllTextures() {
    for (auto& [id, up] : textures_)
        if (up.texture) SDL_DestroyTexture(up.texture);
    textures_.clear();
    for (Scaled& s : scaled_)
        DestroyScaled(s);
    scaled_.clear();
    scaledIndex_.clear();
    scaledPixels_ = 0;
}

void SdlBackend::ClearTextCache() {
    for (CachedLine& line : lines_)
        SDL_DestroyTexture(line.texture);
    lines_.clear();
    lineIndex_.clear();
    textStats_.size = 0;
}

void SdlBackend::SetTextCacheLimit(int lines) {
    lineLimit_ = std::max(1, lines);
    while (static_cast<int>(lines_.size()) > lineLimit_) {
        SDL_DestroyTexture(lines_.back().texture);
        lineIndex_.erase(lines_.back().key);
        lines_.pop_back();
        ++textStats_.evictions;
    }
    textStats_.size = static_cast<int>(lines_.size());
}

TextCacheStats SdlBackend::TextStats() const { return textStats_; }

SDL_Texture* SdlBackend::LineTexture(Font& font, int pixelSize, std::string_view text, int& w,
                                     int& h) {
    // The colour is not part of the key: lines are rasterised white and tinted when drawn, so
    // a label that fades or changes colour reuses its texture.
    std::string key = std::to_string(font.Id()) + '\x1f' + std::to_string(pixelSize) + '\x1f';
    key.append(text);
    if (auto it = lineIndex_.find(key); it != lineIndex_.end()) {
        lines_.splice(lines_.begin(), lines_, it->second);
        ++textStats_.hits;
        w = it->second->w, h = it->second->h;
        return it->second->texture;
    }
    LineBitmap bitmap;
    if (!font.Rasterise(pixelSize, text, bitmap)) return nullptr;
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, bitmap.rgba.data(), bitmap.width * 4);
    w = bitmap.width, h = bitmap.height;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    ++textStats_.misses;
    lines_.push_front({key, texture, w, h});
    lineIndex_[key] = lines_.begin();
    SetTextCacheLimit(lineLimit_);  // evicts the least recently used beyond the bound
    return texture;
}

void SdlBackend::SetClip(Rect clip) {
    SDL_Rect r = ToSdlClip(clip, Height());
    clip_ = {r.x, r.y, r.w, r.h};
    clipped_ = true;
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlBackend::NoClip() {
    clipped_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// Whether any pixel of `dst` lies inside the clip and the drawing area: what lies wholly outside
// is not handed to SDL (which would still stretch a scaled picture that shows nowhere).
bool SdlBackend::Shows(const SDL_FRect& dst) const {
    const SDL_Rect area = ClipArea();
    const SDL_Rect r{int(dst.x), int(dst.y), int(dst.w), int(dst.h)};
    return SDL_HasIntersection(&r, &area);
}

void SdlBackend::FillOpaque(const SDL_FRect& dst, uint8_t r, uint8_t g, uint8_t b) {
    if (!surface_ || surface_->format->BytesPerPixel != 4 || SDL_MUSTLOCK(surface_)) {
        SetDrawBlend(false);
        SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
        SDL_RenderFillRectF(renderer_, &dst);
        return;
    }
    // The pixels SDL's own fill writes: the colour mapped to the surface, inside the clip.
    const SDL_Rect want{int(dst.x), int(dst.y), std::max(int(dst.w), 1), std::max(int(dst.h), 1)};
    SDL_Rect inside{}, fill{};
    if (!SurfaceClip(inside) || !SDL_IntersectRect(&want, &inside, &fill)) return;
    SDL_RenderFlush(renderer_);  // whatever SDL still holds is drawn first
    FillSurface(fill, SDL_MapRGBA(surface_->format, r, g, b, 255));
}

SDL_Rect SdlBackend::ClipArea() const {
    return clipped_ ? SDL_Rect{clip_.x, clip_.y, clip_.w, clip_.h}
                    : SDL_Rect{0, 0, Width(), Height()};
}

bool SdlBackend::SurfaceClip(SDL_Rect& inside) const {
    const SDL_Rect area = ClipArea();
    const SDL_Rect surface{0, 0, surface_->w, surface_->h};
    return SDL_IntersectRect(&area, &surface, &inside);
}

void SdlBackend::FillSurface(const SDL_Rect& fill, uint32_t pixel) {
    auto* rows = static_cast<uint8_t*>(surface_->pixels);
    for (int y = fill.y; y < fill.y + fill.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(rows + ptrdiff_t(y) * surface_->pitch) + fill.x;
        std::fill_n(row, fill.w, pixel);
    }
}

Rect SdlBackend::VisibleArea() const {
    const SDL_Rect area = ClipArea();
    return Rect{float(area.x), float(Height() - area.y - area.h), float(area.w), float(area.h)};
}

void SdlBackend::SetDrawBlend(bool blend) {
    if (drawBlend_ == int(blend)) return;
    drawBlend_ = int(blend);
    SDL_SetRenderDrawBlendMode(renderer_, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void SdlBackend::Blit(SDL_Texture* sdl, bool opaque, Color color, const SDL_Rect* src,
                      const SDL_FRect& dst) {
    SetMod(sdl, color);
    SDL_SetTextureBlendMode(sdl, BlendFor(opaque, color));
    SDL_RenderCopyF(renderer_, sdl, src, &dst);
}

std::optional<uint32_t> SdlBackend::UniformColour(const Texture& texture, Uploaded& record, int x,
                                                  int y, int w, int h) {
    for (const Uploaded::Part& part : record.parts)
        if (part.x == x && part.y == y && part.w == w && part.h == h) return part.colour;
    const RectI& region = texture.Region();
    const std::vector<uint8_t>& pixels = texture.Pixels();
    std::optional<uint32_t> colour;
    if (w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= region.w && y + h <= region.h &&
        pixels.size() == static_cast<size_t>(region.w) * region.h * 4) {
        auto at = [&](int px, int py) {
            const uint8_t* p = pixels.data() + (static_cast<size_t>(py) * region.w + px) * 4;
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24;
        };
        colour = at(x, y);
        for (int py = y; py < y + h && colour; ++py)
            for (int px = x; px < x + w; ++px)
                if (at(px, py) != *colour) {
                    colour.reset();
                    break;
                }
    }
    // A handful of parts per picture (the nine of a sliced one): kept in a short list.
    if (record.parts.size() < 32) record.parts.push_back({x, y, w, h, colour});
    return colour;
}

bool SdlBackend::Direct() const {
    return surface_ && surface_->format->format == SDL_PIXELFORMAT_ARGB8888 &&
           !SDL_MUSTLOCK(surface_);
}

namespace {

// x / 255 for x up to 255 × 255, in each of the two 16-bit lanes of a word (00XX00YY),
// rounded down like SDL's own division.
inline uint32_t DivideLanes255(uint32_t x) {
    return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// A premultiplied pixel times `k` over 255.
inline uint32_t ScalePixel(uint32_t p, uint32_t k) {
    return DivideLanes255((p & 0x00FF00FFu) * k) | DivideLanes255(((p >> 8) & 0x00FF00FFu) * k)
                                                       << 8;
}

// Source over destination, premultiplied: dst = src + dst × (255 − src alpha) / 255, alpha
// included.
inline uint32_t Over(uint32_t src, uint32_t dst) {
    return src + ScalePixel(dst, 255 - (src >> 24));
}

// `n` premultiplied pixels over `out`, each first faded by `alpha` over 255 unless it is 255.
void BlendRow(uint32_t* out, const uint32_t* in, int n, uint32_t alpha) {
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time, each channel widened to 16 bits: x / 255 rounded down is
    // (x + 1 + x / 256) / 256 for every product of two bytes.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255),
                  fade = _mm_set1_epi16(int16_t(alpha));
    auto divide = [&](__m128i v) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
    };
    auto alphas = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); };
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        if (alpha != 255) {
            slo = divide(_mm_mullo_epi16(slo, fade));
            shi = divide(_mm_mullo_epi16(shi, fade));
        }
        const __m128i lo = _mm_add_epi16(
            slo,
            divide(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alphas(slo)))));
        const __m128i hi = _mm_add_epi16(
            shi,
            divide(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, alphas(shi)))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) {
        const uint32_t s = alpha == 255 ? in[x] : ScalePixel(in[x], alpha);
        out[x] = Over(s, out[x]);
    }
}

}  // namespace

// A copy drawn straight into the surface, within the clip: opaque pieces copied (unless
// faded), the rest blended over what is there.
void SdlBackend::DirectPieces(const Scaled& scaled, uint8_t alpha, const SDL_FRect& dst) {
    SDL_Rect inside{};
    if (alpha == 0 || !SurfaceClip(inside)) return;
    bool flushed = false;
    const int w = scaled.key.dw;
    const int ox = int(dst.x), oy = int(dst.y);
    for (const Piece& p : scaled.pieces) {
        const SDL_Rect to{ox + p.x, oy + p.y, p.w, p.h};
        SDL_Rect draw{};
        if (!SDL_IntersectRect(&to, &inside, &draw)) continue;
        if (!flushed) {
            SDL_RenderFlush(renderer_);  // whatever SDL still holds is drawn first
            flushed = true;
        }
        auto* rows = static_cast<uint8_t*>(surface_->pixels);
        for (int y = draw.y; y < draw.y + draw.h; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(rows + ptrdiff_t(y) * surface_->pitch) + draw.x;
            const uint32_t* in = scaled.pixels.data() + size_t(y - oy) * w + (draw.x - ox);
            if (p.opaque && alpha == 255)
                std::memcpy(out, in, size_t(draw.w) * 4);
            else
                BlendRow(out, in, draw.w, alpha);
        }
    }
}

// A scaled copy drawn at its own size: its opaque pieces copied first (unless faded), then
// the rest blended. The pieces do not overlap, so the order changes no pixel.
void SdlBackend::BlitPieces(const Scaled& scaled, Color color, const SDL_FRect& dst) {
    if (!scaled.pixels.empty()) {
        DirectPieces(scaled, ColorByte(color.a), dst);
        return;
    }
    const bool copies = ColorByte(color.a) == 255;
    for (int pass = 0; pass < 2; ++pass) {
        const bool copying = pass == 0;
        if (copying && !copies) continue;
        bool set[2] = {false, false};  // the copy's and the blended texture's state, this pass
        for (const Piece& p : scaled.pieces) {
            if ((p.opaque && copies) != copying) continue;
            const SDL_Rect src{p.x, p.y, p.w, p.h};
            const SDL_FRect to{dst.x + float(p.x), dst.y + float(p.y), float(p.w), float(p.h)};
            if (!Shows(to)) continue;
            SDL_Texture* sdl = p.opaque ? scaled.copy : scaled.blend;
            if (!set[p.opaque]) {
                SetMod(sdl, color);
                SDL_SetTextureBlendMode(sdl, copying ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                set[p.opaque] = true;
            }
            SDL_RenderCopyF(renderer_, sdl, &src, &to);
        }
    }
}

// Draws `source` (texture pixels, lower-left origin) of a texture onto `rect`. A virtual
// texture holds only its region: the source is cut to it and the destination cut alike.
void SdlBackend::DrawTextured(const Texture& texture, Uploaded& record, Color color, Rect source,
                              Rect rect) {
    if (IsEmpty(source)) return;
    RectI reg = texture.Region();
    Rect cut =
        texture.IsPlaceholder()
            ? Rect{float(reg.x), float(reg.y), float(reg.w), float(reg.h)}
            : Intersect(source, Rect{float(reg.x), float(reg.y), float(reg.w), float(reg.h)});
    if (IsEmpty(cut)) return;
    bool oversize = false;
    if (!texture.IsPlaceholder()) {
        float kx = rect.width / source.width, ky = rect.height / source.height;
        rect = Rect{rect.x + (cut.x - source.x) * kx, rect.y + (cut.y - source.y) * ky,
                    cut.width * kx, cut.height * ky};
        // A picture larger than the drawing area (a zoomed photograph) is cut to the source
        // pixels that show, and one more on each side for the filtering at the edges: SDL's
        // software renderer would otherwise stretch all of it, every frame it moves.
        if (software_ && (rect.width > float(Width()) || rect.height > float(Height()))) {
            oversize = true;
            Rect shown = VisibleArea();
            auto cutAxis = [](float from, float size, float at, float extent, float lo, float hi,
                              float& start, float& end) {
                float k = extent / size;  // screen pixels per source pixel
                start = std::max(from, std::floor(from + (lo - at) / k) - 1);
                end = std::min(from + size, std::ceil(from + (hi - at) / k) + 1);
            };
            float x0, x1, y0, y1;
            cutAxis(cut.x, cut.width, rect.x, rect.width, shown.x, shown.XMax(), x0, x1);
            cutAxis(cut.y, cut.height, rect.y, rect.height, shown.y, shown.YMax(), y0, y1);
            if (x1 <= x0 || y1 <= y0) return;
            rect = Rect{rect.x + (x0 - cut.x) * kx, rect.y + (y0 - cut.y) * ky, (x1 - x0) * kx,
                        (y1 - y0) * ky};
            cut = Rect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    // Stored rows run top first: flip the source within the stored region.
    SDL_Rect src{static_cast<int>(std::lround(cut.x - reg.x)),
                 static_cast<int>(std::lround(reg.y + reg.h - cut.YMax())),
                 static_cast<int>(std::lround(cut.width)),
                 static_cast<int>(std::lround(cut.height))};
    SDL_FRect dst = ToSdlRect(rect, Height());
    if (!Shows(dst)) return;
    const int w = int(dst.w), h = int(dst.h);
    const bool stretched = w != src.w || h != src.h;
    if (software_ && (stretched || Direct())) {
        // A stretched part of one opaque colour (the middle of a sliced panel) is a plain
        // fill: the same pixels as the scaled, tinted, blended copy.
        if (stretched && !texture.IsPlaceholder() && w >= 1 && h >= 1 &&
            ColorByte(color.a) == 255) {
            if (std::optional<uint32_t> c =
                    UniformColour(texture, record, src.x, src.y, src.w, src.h);
                c && (*c >> 24) == 255) {
                // The renderer's own tint: each channel times the tint's, over 255, rounded
                // down.
                auto channel = [&](int shift, float t) {
                    return static_cast<uint8_t>(((*c >> shift) & 0xFF) * ColorByte(t) / 255);
                };
                FillOpaque(dst, channel(0, color.r), channel(8, color.g), channel(16, color.b));
                return;
            }
        }
        // Only a source wholly inside the stored pixels; SDL cuts any other itself. A picture
        // larger than the drawing area shows another cut of itself whenever it moves: kept, its
        // copies would only crowd out the others.
        const SDL_Rect stored{0, 0, reg.w, reg.h};
        SDL_Rect inside{};
        if (!oversize && SDL_IntersectRect(&src, &stored, &inside) &&
            SDL_RectEquals(&inside, &src)) {
            // Drawn straight into the headless surface, the copy has its tint baked in.
            const uint32_t tint = Direct() ? uint32_t(ColorByte(color.r)) |
                                                 uint32_t(ColorByte(color.g)) << 8 |
                                                 uint32_t(ColorByte(color.b)) << 16
                                           : 0xFFFFFFu;
            if (const Scaled* scaled = ScaledCopy(texture, record, src, w, h, tint))
                BlitPieces(*scaled, color, dst);
            return;
        }
    }
    if (SDL_Texture* sdl = FullTexture(texture, record)) Blit(sdl, record.opaque, color, &src, dst);
}

void SdlBackend::DrawOne(const DrawList& list, const DrawCommand& c) {
    switch (c.kind) {
        case DrawKind::Quad:
        case DrawKind::Sliced: {
            if (!c.texture) {
                SDL_FRect dst = ToSdlRect(c.rect, Height());
                if (!Shows(dst)) return;
                // An opaque colour is written, not blended: the same pixels, a plain fill.
                if (ColorByte(c.color.a) == 255) {
                    FillOpaque(dst, ColorByte(c.color.r), ColorByte(c.color.g),
                               ColorByte(c.color.b));
                    return;
                }
                SetDrawBlend(true);
                SDL_SetRenderDrawColor(renderer_, ColorByte(c.color.r), ColorByte(c.color.g),
                                       ColorByte(c.color.b), ColorByte(c.color.a));
                SDL_RenderFillRectF(renderer_, &dst);
                return;
            }
            Uploaded& record = Record(*c.texture);
            if (c.kind == DrawKind::Quad || c.border.IsZero()) {
                DrawTextured(*c.texture, record, c.color, c.source, c.rect);
            } else {
                for (const SlicePart& part : SliceParts(c.source, c.border, c.borderScale, c.rect))
                    DrawTextured(*c.texture, record, c.color, part.source, part.rect);
            }
            return;
        }
        case DrawKind::Text: {
            int w = 0, h = 0;
            SDL_Texture* line = LineTexture(*c.font, c.pixelSize, list.TextOf(c), w, h);
            if (!line) return;
            SDL_FRect dst =
                ToSdlRect(Rect{c.rect.x, c.rect.YMax() - h, float(w), float(h)}, Height());
            if (!Shows(dst)) return;
            SetMod(line, c.color);
            SDL_RenderCopyF(renderer_, line, nullptr, &dst);
            return;
        }
        case DrawKind::PushClip:
        case DrawKind::PopClip: return;  // handled by Draw
    }
}

void SdlBackend::Draw(const DrawList& list, Color clear) {
    if (!renderer_) return;
    if (texturesLost_.exchange(false)) {
        DropAllTextures();
        ClearTextCache();
    }
    DropUnusedTextures();
    drawBlend_ = -1;
    NoClip();
    // A frame that starts with an opaque rectangle over the whole drawing area (a scene's
    // background) clears to that colour instead of clearing and then filling.
    const std::vector<DrawCommand>& commands = list.Commands();
    size_t first = 0;
    if (!commands.empty()) {
        const DrawCommand& c = commands.front();
        SDL_FRect dst = ToSdlRect(c.rect, Height());
        if (c.kind == DrawKind::Quad && !c.texture && ColorByte(c.color.a) == 255 && dst.x <= 0 &&
            dst.y <= 0 && dst.x + dst.w >= float(Width()) && dst.y + dst.h >= float(Height())) {
            clear = c.color;
            first = 1;
        }
    }
    if (Direct()) {
        // The headless surface is cleared as SDL would, the colour mapped to it, several
        // times faster than SDL's own clear.
        SDL_RenderFlush(renderer_);
        FillSurface({0, 0, surface_->w, surface_->h},
                    SDL_MapRGBA(surface_->format, ColorByte(clear.r), ColorByte(clear.g),
                                ColorByte(clear.b), ColorByte(clear.a)));
    } else {
        SetDrawBlend(false);
        SDL_SetRenderDrawColor(renderer_, ColorByte(clear.r), ColorByte(clear.g),
                               ColorByte(clear.b), ColorByte(clear.a));
        SDL_RenderClear(renderer_);
    }

    std::vector<Rect> clips;  // each already intersected with the one below it
    for (size_t i = first; i < commands.size(); ++i) {
        const DrawCommand& c = commands[i];
        if (c.kind == DrawKind::PushClip) {
            clips.push_back(clips.empty() ? c.rect : Intersect(clips.back(), c.rect));
            SetClip(clips.back());
        } else if (c.kind == DrawKind::PopClip) {
            if (!clips.empty()) clips.pop_back();
            if (clips.empty())
                NoClip();
            else
                SetClip(clips.back());
        } else if (clips.empty() || !IsEmpty(clips.back())) {
            // An empty clip hides everything; SDL would read a zero-sized clip as none.
            DrawOne(list, c);
        }
    }
    NoClip();
}

void SdlBackend::Present() {
    if (window_ && renderer_) SDL_RenderPresent(renderer_);
}

SdlBackend::Rgba8 SdlBackend::PixelAt(int x, int y) {
    int h = Height();
    if (!renderer_ || x < 0 || y < 0 || x >= Width() || y >= h) return {};
    SDL_Rect one{x, h - 1 - y, 1, 1};
    uint32_t pixel = 0;
    if (SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return {};
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF),
            int(pixel >> 24)};
}

bool SdlBackend::SaveScreenshot(const std::filesystem::path& file) {
    if (!renderer_) return false;
    int w = Width(), h = Height();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           shot->pixels, shot->pitch) == 0;
    if (ok) ok = SavePngWithSdlImage(shot, file.string().c_str());
    if (!ok) Log::Error("Could not save screenshot: " + file.string() + ": " + SDL_GetError());
    if (shot) SDL_FreeSurface(shot);
    return ok;
}

}  // namespace qm
