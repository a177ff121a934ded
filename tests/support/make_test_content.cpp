// make_test_content DIR [VARIANT [LEVELS WIDTH HEIGHT]] — writes a test bundle "levels" and its
// manifest into DIR, for scripts that start a server on it (default: 3 small levels).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/content_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: make_test_content DIR [VARIANT [LEVELS WIDTH HEIGHT]]\n");
        return 2;
    }
    const int variant = argc >= 3 ? std::atoi(argv[2]) : 1;
    const auto bundle = argc == 6
                            ? qm::testing::MakeTestBundle(variant, std::atoi(argv[3]),
                                                          std::atoi(argv[4]), std::atoi(argv[5]))
                            : qm::testing::MakeTestBundle(variant, 3);
    if (bundle.bytes.empty()) return 1;
    qm::testing::Publish(argv[1], bundle);
    std::printf("%s\n", bundle.hash.c_str());
    return 0;
}
