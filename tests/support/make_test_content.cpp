// make_test_content DIR [VARIANT] — writes a small test bundle "levels" and its manifest into
// DIR, for scripts that start quillmoss-server on it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/content_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_test_content DIR [VARIANT]\n");
        return 2;
    }
    const auto bundle = qm::testing::MakeTestBundle(argc == 3 ? std::atoi(argv[2]) : 1, 3);
    if (bundle.bytes.empty()) return 1;
    qm::testing::Publish(argv[1], bundle);
    std::printf("%s\n", bundle.hash.c_str());
    return 0;
}
