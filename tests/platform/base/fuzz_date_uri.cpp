// Any text as a date-time of each culture and as a web address: parsing never crashes, and a
// date that parses is written back in a form that parses to the same moment.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* culture : {"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP"}) {
        qm::Culture::Set(culture);
        if (const auto t = qm::Culture::TryParseGeneral(text)) {
            const auto back = qm::Culture::TryParseGeneral(qm::Culture::FormatGeneral(*t));
            if (!back || back->ticks != t->ticks) std::abort();
        }
    }
    const bool wellFormed = qm::Uri::IsWellFormedAbsolute(text);
    const std::string host = qm::Uri::Host(text);
    if (!wellFormed && !host.empty()) std::abort();
    if (wellFormed)  // no spaces, controls or raw non-ASCII bytes in an address
        for (char c : text)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                std::abort();
    return 0;
}
