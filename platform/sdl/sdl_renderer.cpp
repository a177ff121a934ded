#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>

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
    for (auto& [id, up] : textures_)
        SDL_DestroyTexture(up.texture);
    textures_.clear();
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
    software_ = true;
    if (!renderer_) Log::Error(std::string("Could not create a renderer: ") + SDL_GetError());
}

SdlBackend::~SdlBackend() {
    if (window_) SDL_DelEventWatch(&SdlBackend::OnSdlEvent, this);
    for (auto& [id, up] : textures_)
        SDL_DestroyTexture(up.texture);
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

SDL_Texture* SdlBackend::TextureFor(const Texture& texture) {
    if (auto it = textures_.find(texture.Id()); it != textures_.end()) return it->second.texture;
    const RectI& region = texture.Region();
    SDL_Texture* sdl = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                         SDL_TEXTUREACCESS_STATIC, region.w, region.h);
    if (!sdl) {
        Log::Error("Could not upload texture " + texture.Name() + ": " + SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(sdl, nullptr, texture.Pixels().data(), region.w * 4);
    SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
    // A texture not held by a shared pointer has no weak reference: its copy goes after this
    // frame, and a later frame uploads it again.
    textures_[texture.Id()] = {texture.weak_from_this(), sdl};
    return sdl;
}

void SdlBackend::DropUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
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
    SDL_RenderSetClipRect(renderer_, &r);
}

std::optional<uint32_t> SdlBackend::UniformColour(const Texture& texture, int x, int y, int w,
                                                  int h) {
    auto up = textures_.find(texture.Id());
    if (up == textures_.end()) return std::nullopt;
    for (const Uploaded::Part& part : up->second.parts)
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
    if (up->second.parts.size() < 32) up->second.parts.push_back({x, y, w, h, colour});
    return colour;
}

// Draws `source` (texture pixels, lower-left origin) of a texture onto `rect`, tinted. A virtual
// texture holds only its region: the source is cut to it and the destination cut alike.
void SdlBackend::DrawTextured(SDL_Texture* sdl, const Texture& texture, Rect source, Rect rect,
                              Color tint) {
    if (IsEmpty(source)) return;
    RectI reg = texture.Region();
    Rect cut =
        texture.IsPlaceholder()
            ? Rect{float(reg.x), float(reg.y), float(reg.w), float(reg.h)}
            : Intersect(source, Rect{float(reg.x), float(reg.y), float(reg.w), float(reg.h)});
    if (IsEmpty(cut)) return;
    if (!texture.IsPlaceholder()) {
        float kx = rect.width / source.width, ky = rect.height / source.height;
        rect = Rect{rect.x + (cut.x - source.x) * kx, rect.y + (cut.y - source.y) * ky,
                    cut.width * kx, cut.height * ky};
    }
    // Stored rows run top first: flip the source within the stored region.
    SDL_Rect src{static_cast<int>(std::lround(cut.x - reg.x)),
                 static_cast<int>(std::lround(reg.y + reg.h - cut.YMax())),
                 static_cast<int>(std::lround(cut.width)),
                 static_cast<int>(std::lround(cut.height))};
    SDL_FRect dst = ToSdlRect(rect, Height());
    // In software, a stretched part of one opaque colour (the middle of a sliced panel) is a
    // plain fill: the same pixels as the scaled, tinted, blended copy, which costs the
    // software renderer a scaled intermediate picture and a blend of every pixel.
    if (software_ && !texture.IsPlaceholder() && dst.w >= 1 && dst.h >= 1 &&
        (dst.w != float(src.w) || dst.h != float(src.h)) && ColorByte(tint.a) == 255) {
        if (std::optional<uint32_t> c = UniformColour(texture, src.x, src.y, src.w, src.h);
            c && (*c >> 24) == 255) {
            // The renderer's own tint: each channel times the tint's, over 255, rounded down.
            auto channel = [&](int shift, float t) {
                return static_cast<uint8_t>(((*c >> shift) & 0xFF) * ColorByte(t) / 255);
            };
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, channel(0, tint.r), channel(8, tint.g),
                                   channel(16, tint.b), 255);
            SDL_RenderFillRectF(renderer_, &dst);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            return;
        }
    }
    SDL_RenderCopyF(renderer_, sdl, &src, &dst);
}

void SdlBackend::DrawOne(const DrawList& list, const DrawCommand& c) {
    switch (c.kind) {
        case DrawKind::Quad:
        case DrawKind::Sliced: {
            if (!c.texture) {
                SDL_SetRenderDrawColor(renderer_, ColorByte(c.color.r), ColorByte(c.color.g),
                                       ColorByte(c.color.b), ColorByte(c.color.a));
                SDL_FRect dst = ToSdlRect(c.rect, Height());
                // An opaque colour covers what is below: no blend needed (the same pixels,
                // several times faster in software).
                const bool opaque = ColorByte(c.color.a) == 255;
                if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
                SDL_RenderFillRectF(renderer_, &dst);
                if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
                return;
            }
            SDL_Texture* sdl = TextureFor(*c.texture);
            if (!sdl) return;
            SetMod(sdl, c.color);
            if (c.kind == DrawKind::Quad || c.border.IsZero()) {
                DrawTextured(sdl, *c.texture, c.source, c.rect, c.color);
            } else {
                for (const SlicePart& part : SliceParts(c.source, c.border, c.borderScale, c.rect))
                    DrawTextured(sdl, *c.texture, part.source, part.rect, c.color);
            }
            return;
        }
        case DrawKind::Text: {
            int w = 0, h = 0;
            SDL_Texture* line = LineTexture(*c.font, c.pixelSize, list.TextOf(c), w, h);
            if (!line) return;
            SetMod(line, c.color);
            SDL_FRect dst =
                ToSdlRect(Rect{c.rect.x, c.rect.YMax() - h, float(w), float(h)}, Height());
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
        for (auto& [id, up] : textures_)
            SDL_DestroyTexture(up.texture);
        textures_.clear();
        ClearTextCache();
    }
    DropUnusedTextures();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b),
                           ColorByte(clear.a));
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    std::vector<Rect> clips;  // each already intersected with the one below it
    for (const DrawCommand& c : list.Commands()) {
        if (c.kind == DrawKind::PushClip) {
            clips.push_back(clips.empty() ? c.rect : Intersect(clips.back(), c.rect));
            SetClip(clips.back());
        } else if (c.kind == DrawKind::PopClip) {
            if (!clips.empty()) clips.pop_back();
            if (clips.empty())
                SDL_RenderSetClipRect(renderer_, nullptr);
            else
                SetClip(clips.back());
        } else if (clips.empty() || !IsEmpty(clips.back())) {
            // An empty clip hides everything; SDL would read a zero-sized clip as none.
            DrawOne(list, c);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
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
