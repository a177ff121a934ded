// Any bytes given to the bundle reader: opening and decoding every asset must end in a value
// or an error, never a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bundle/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bundle = qm::Bundle::FromBytes(std::vector<std::uint8_t>(data, data + size));
    if (!bundle) return 0;
    for (const std::string& name : (*bundle)->Names()) {
        if (const qm::BundleSprite* sprite = (*bundle)->FindSprite(name)) {
            (void)(*bundle)->Decode(*sprite);
            (void)(*bundle)->DecodePreview(*sprite, 16, 16);
            (void)(*bundle)->DecodeReduced(*sprite, 16, 16);
        }
        (void)(*bundle)->SubSprites(name);
    }
    return 0;
}
