#pragma once
// The device's connection as the content download sees it.
//
// Read afresh on every call: a forced type first (the --network option, else the preference
// "quillmoss-network" holding "None", "Mobile" or "WiFi"), else what the operating system
// reports: no route to the content server (no usable interface, no default route) is None;
// a connection NetworkManager reports as metered is Mobile; anything else is WiFi.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum class NetworkTypeEnum { None = 0, Mobile = 1, WiFi = 2 };

class Network {
public:
    // The preference that forces a type for a player or a test.
    static constexpr std::string_view kForcePreference = "quillmoss-network";

    static NetworkTypeEnum GetCurrentNetworkType();

    // "None", "Mobile" or "WiFi" (any case); nullopt for anything else.
    static std::optional<NetworkTypeEnum> Parse(std::string_view text);
    static std::string_view Name(NetworkTypeEnum type);

    // The operating system's answer alone, for a content server at `url`.
    static NetworkTypeEnum Probe(std::string_view url);
    // Whether the kernel has a route to the host of `url` (an address, "localhost", or a
    // name reached through a default route).
    static bool HasRoute(std::string_view url);
    // Whether NetworkManager reports the primary connection as metered (false when it cannot
    // be asked).
    static bool IsMetered();
};

}  // namespace qm
