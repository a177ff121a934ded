/*
 * Builds the manifest as one string with the indented hash on its sixth line; the name and hash go
 * in unescaped, so a line break in the name would push the hash down.
 */
#include "tools/bundle/manifest.h"

#include "platform/bundle/bundle_format.h"

namespace qm {

std::string ManifestText(const std::string& bundleName, int levels, std::uint64_t size,
                         const std::string& hash) {
    return "ManifestFileVersion: 1\n"
           "Bundle: " +
           bundleName +
           "\n"
           "Format: " +
           std::to_string(bundle_format::kBundleFormatVersion) +
           "\n"
           "Levels: " +
           std::to_string(levels) +
           "\n"
           "Version:\n"
           "  Hash: " +
           hash +
           "\n"
           "Size: " +
           std::to_string(size) + "\n";
}

}  // namespace qm
