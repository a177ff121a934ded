/*
 * Turns compressed JPEG and PNG bytes into bitmaps whose rows follow each other without padding.
 * Both decoders read the size from the image header and check it against kMaxImageSide before they
 * allocate pixels. The JPEG functions share ReadJpegHeader, which works on a TurboJPEG handle that
 * each call creates and that is destroyed on every return; the PNG decoder keeps its state in a
 * local png_image.
 */
#include "platform/bundle/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

#include "platform/bundle/bundle_format.h"

namespace qm {
namespace {

using bundle_format::kMaxImageSide;

struct TjHandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

// long long holds both TurboJPEG's int and libpng's unsigned 32-bit sides unchanged, so a side of
// 4294967295 fails the upper limit.
bool SideOk(long long side) { return side >= 1 && side <= kMaxImageSide; }

// Returns a copy because the library's text may lie inside the handle, which is gone once the
// caller returns.
std::string TjError(tjhandle handle) { return tjGetErrorStr2(handle); }

struct JpegHeader {
    int width = 0;
    int height = 0;
};

Result<JpegHeader> ReadJpegHeader(tjhandle handle, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Result<JpegHeader>::Fail("empty JPEG");
    JpegHeader header;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                            &header.width, &header.height, &subsampling, &colorspace) != 0)
        return Result<JpegHeader>::Fail("corrupt JPEG header: " + TjError(handle));
    if (!SideOk(header.width) || !SideOk(header.height))
        return Result<JpegHeader>::Fail("JPEG size " + std::to_string(header.width) + "x" +
                                        std::to_string(header.height) + " out of range");
    return header;
}

}  // namespace

Result<ImageSize> JpegSize(std::span<const std::uint8_t> bytes) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return Result<ImageSize>::Fail("cannot start the JPEG decoder");
    auto header = ReadJpegHeader(handle.get(), bytes);
    if (!header) return Result<ImageSize>::Fail(header.error());
    return ImageSize{header->width, header->height};
}

Result<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth,
                          int atLeastHeight) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return Result<Bitmap>::Fail("cannot start the JPEG decoder");
    auto header = ReadJpegHeader(handle.get(), bytes);
    if (!header) return Result<Bitmap>::Fail(header.error());

    // Among the scaling factors no larger than 1, take the one giving the smallest image that
    // still covers the target (a full decode when there is no target).
    int width = header->width, height = header->height;
    // A target given for one side only works too: the other side's 0 is met by any size.
    if (atLeastWidth > 0 || atLeastHeight > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom) continue;
            const int w = TJSCALED(header->width, f), h = TJSCALED(header->height, f);
            // For a 1600x1200 image and a target of 300x200, 1/4 gives 400x300 and wins, while 1/8
            // gives 200x150 and falls short. When no factor covers the target, the full size
            // stays. With sides up to 4096 the products fit an int.
            if (w >= atLeastWidth && h >= atLeastHeight && w * h < width * height) {
                width = w;
                height = h;
            }
        }
    }

    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 4;
    bitmap.pixels.resize(std::size_t(width) * height * 4);
    // LIMITSCANS: a progressive JPEG with thousands of scans is refused instead of taking
    // minutes; STOPONWARNING: a truncated or damaged stream is an error, not grey pixels.
    const int flags = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
    // TurboJPEG chooses its scaling factor from the width and height passed here, so they have to
    // be the sizes TJSCALED gave above.
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      bitmap.pixels.data(), width, width * 4, height, TJPF_RGBA, flags) != 0)
        return Result<Bitmap>::Fail("corrupt JPEG: " + TjError(handle.get()));
    return bitmap;
}

Result<Bitmap> DecodePng(std::span<const std::uint8_t> bytes, int channels) {
    if (channels != 4 && channels != 1) return Result<Bitmap>::Fail("bad PNG channel count");
    if (bytes.empty()) return Result<Bitmap>::Fail("empty PNG");
    // libpng's simplified API keeps its setjmp error handling inside; a damaged file comes
    // back as a failed call with a message.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string error = std::string("corrupt PNG: ") + image.message;
        png_image_free(&image);
        return Result<Bitmap>::Fail(error);
    }
    if (!SideOk(image.width) || !SideOk(image.height)) {
        std::string error = "PNG size " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " out of range";
        png_image_free(&image);
        return Result<Bitmap>::Fail(error);
    }
    // Set after the header read, which stores the file's own format here, and before
    // PNG_IMAGE_SIZE, which depends on it: 100x50 pixels take 20000 bytes as RGBA and 5000 as
    // grey.
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_GRAY;
    Bitmap bitmap;
    bitmap.width = static_cast<int>(image.width);
    bitmap.height = static_cast<int>(image.height);
    bitmap.channels = channels;
    bitmap.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding. With no background colour given, a PNG with
    // alpha read as grey is blended onto the buffer's zeros, so its transparent parts come out
    // black.
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
        std::string error = std::string("corrupt PNG: ") + image.message;
        png_image_free(&image);
        return Result<Bitmap>::Fail(error);
    }
    return bitmap;
}

}  // namespace qm
