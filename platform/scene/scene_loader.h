#pragma once
// Reading a scene file in three steps (a background load takes one per frame). Each step
// logs one error line naming the file and the place in it, and reports failure.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/scene/scene_manager.h"

namespace qm::detail {

struct SceneSource {
    std::string name;
    int buildIndex = -1;
    std::string file;  // as shown in error lines
    std::string text;
    nlohmann::json doc;
};

bool ReadScene(SceneSource& src);
bool ParseScene(SceneSource& src);
// A scene that is not live yet: nodes and components made, fields set, no hook run.
std::unique_ptr<Scene> BuildScene(const SceneSource& src);

}  // namespace qm::detail
