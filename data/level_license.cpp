/*
 * Builds the credits list from rows included inside the braces.
 */
#include "data/level_license.h"

namespace qm {

std::vector<LevelLicense> LevelLicense::Create() {
    return {
#include "level_license_rows.inc"
    };
}

}  // namespace qm
