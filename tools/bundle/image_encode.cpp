/*
 * Compresses a Bitmap to JPEG or PNG bytes in memory. An unsupported channel count or a library
 * error comes back as a failed Result, and the caller receives an ordinary vector, never a buffer
 * owned by a library.
 */
#include "tools/bundle/image_encode.h"

#include <png.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

namespace qm {

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> EncodeJpeg(const Bitmap& bitmap, int quality, bool fullChroma) {
    if (bitmap.channels != 3 && bitmap.channels != 4)
        return Result<Bytes>::Fail("JPEG needs RGB or RGBA pixels");
    // The deleter closes the encoder on every return path.
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) return Result<Bytes>::Fail("cannot start the JPEG encoder");
    // A null pointer and zero size let TurboJPEG allocate the output, which must be released with
    // tjFree, on failure too.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int format = bitmap.channels == 4 ? TJPF_RGBA : TJPF_RGB;
    if (tjCompress2(handle.get(), bitmap.pixels.data(), bitmap.width,
                    bitmap.width * bitmap.channels, bitmap.height, format, &out, &size,
                    fullChroma ? TJSAMP_444 : TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
        std::string error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(handle.get());
        tjFree(out);
        return Result<Bytes>::Fail(error);
    }
    Bytes bytes(out, out + size);
    tjFree(out);
    return bytes;
}

Result<Bytes> EncodePng(const Bitmap& bitmap) {
    if (bitmap.channels != 1 && bitmap.channels != 4)
        return Result<Bytes>::Fail("PNG needs grey or RGBA pixels");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = bitmap.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer, libpng only reports the size needed; the second call writes the data. A
    // row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.pixels.data(), 0, nullptr))
        return Result<Bytes>::Fail(std::string("PNG encoding failed: ") + image.message);
    Bytes bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.pixels.data(), 0,
                                   nullptr))
        return Result<Bytes>::Fail(std::string("PNG encoding failed: ") + image.message);
    // The second call sets `size` to the bytes written, so any surplus is cut off.
    bytes.resize(size);
    return bytes;
}

}  // namespace qm
