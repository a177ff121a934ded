#include "content/network.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#endif

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "content/load_level_bundles.h"
#include "platform/app/app.h"
#include "platform/base/prefs.h"
#include "platform/base/uri.h"

namespace qm {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

#ifndef __EMSCRIPTEN__
// A route the kernel would use for this address: connecting a datagram socket sends nothing
// and fails with "network unreachable" when there is none.
bool RouteToAddress(const sockaddr* address, socklen_t length) {
    const int fd = socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, address, length) == 0;
    close(fd);
    return ok;
}

// A default route (IPv4 or IPv6) that is up, on an interface other than loopback.
bool DefaultRoute() {
    {
        std::ifstream routes("/proc/net/route");
        std::string line;
        std::getline(routes, line);  // the column names
        while (std::getline(routes, line)) {
            std::istringstream fields(line);
            std::string iface, destination, gateway, flags, refs, use, metric, mask;
            fields >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
            const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
            if (iface != "lo" && destination == "00000000" && mask == "00000000" && (f & 1))
                return true;
        }
    }
    std::ifstream routes("/proc/net/ipv6_route");
    std::string dest, plen, src, splen, next, metric, refs, use, flags, iface;
    while (routes >> dest >> plen >> src >> splen >> next >> metric >> refs >> use >> flags >>
           iface) {
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        // RTF_UP, and not a reject route (RTF_REJECT 0x0200).
        if (iface != "lo" && plen == "00" && dest == std::string(32, '0') && (f & 1) &&
            !(f & 0x0200))
            return true;
    }
    return false;
}

#endif

}  // namespace

std::optional<NetworkTypeEnum> Network::Parse(std::string_view text) {
    const std::string t = Lower(text);
    if (t == "none") return NetworkTypeEnum::None;
    if (t == "mobile") return NetworkTypeEnum::Mobile;
    if (t == "wifi") return NetworkTypeEnum::WiFi;
    return std::nullopt;
}

std::string_view Network::Name(NetworkTypeEnum type) {
    switch (type) {
        case NetworkTypeEnum::Mobile: return "Mobile";
        case NetworkTypeEnum::WiFi: return "WiFi";
        case NetworkTypeEnum::None: break;
    }
    return "None";
}

#ifdef __EMSCRIPTEN__
// In a page the browser knows: whether it is on line, and whether the connection is a mobile
// one or the player asked to save data (the Network Information API, where there is one).
EM_JS(int, QmBrowserOnline, (), {
    if (typeof navigator != 'object') return 1;
    return navigator.onLine ? 1 : 0;
});
EM_JS(int, QmBrowserMetered, (), {
    var c = typeof navigator == 'object' ? navigator.connection : undefined;
    return c ? (c.type == 'cellular' || c.saveData == true) : 0;
});

bool Network::HasRoute(std::string_view) { return QmBrowserOnline() != 0; }
bool Network::IsMetered() { return QmBrowserMetered() != 0; }
#else
bool Network::HasRoute(std::string_view url) {
    std::string host = Uri::Host(url);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (Lower(host) == "localhost") return true;
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(80);
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1)
        return RouteToAddress(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(80);
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1)
        return RouteToAddress(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    // A name: resolving it would wait on the network; a default route is what reaching it needs.
    return DefaultRoute();
}

bool Network::IsMetered() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    // NetworkManager answers at once when it runs; never let the start-up wait long for it.
    sd_bus_set_method_call_timeout(bus, 300'000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    uint32_t metered = 0;
    const int r = sd_bus_get_property_trivial(
        bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        "org.freedesktop.NetworkManager", "Metered", &error, 'u', &metered);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    // NMMetered: 1 yes, 3 guessed yes (2 no, 4 guessed no, 0 unknown).
    return r >= 0 && (metered == 1 || metered == 3);
}
#endif

NetworkTypeEnum Network::Probe(std::string_view url) {
    if (!HasRoute(url)) return NetworkTypeEnum::None;
    return IsMetered() ? NetworkTypeEnum::Mobile : NetworkTypeEnum::WiFi;
}

NetworkTypeEnum Network::GetCurrentNetworkType() {
    if (auto forced = Parse(NetworkOverride())) return *forced;
    if (auto forced = Parse(Prefs::GetString(std::string(kForcePreference)))) return *forced;
    return Probe(LoadLevelBundles::BundleUrl());
}

}  // namespace qm
