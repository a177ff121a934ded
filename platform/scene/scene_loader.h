#pragma once
// Reading a scene file in three steps (a background load takes one per frame). Each step
// logs one error line naming the file and the place in it, and reports failure.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/scene/scene_manager.h"

namespace qm::detail {

// What a scene file may hold; beyond these it is refused with an error naming the place.
inline constexpr size_t kMaxSceneFileBytes = 8u << 20;  // a scene or prefab file
inline constexpr int kMaxJsonDepth = 256;               // arrays and objects inside one another
inline constexpr int kMaxNodeDepth = 100;     // nodes inside one another, prefabs included
inline constexpr int kMaxSceneNodes = 50000;  // nodes of one scene, prefabs included

struct SceneSource {
    std::string name;
    int buildIndex = -1;
    std::string file;  // as shown in error lines
    std::string text;
    nlohmann::json doc;
};

bool ReadScene(SceneSource& src);
// Reads <assets>/<name>.json into `text`, naming the file in `file` (as error lines show it).
// Errors are returned as the line's text after "<file>: ".
std::string ReadJsonFile(std::string_view name, std::string& file, std::string& text);
// Parses JSON no deeper than kMaxJsonDepth; the error says where and why.
std::string ParseJson(const std::string& text, nlohmann::json& doc);
bool ParseScene(SceneSource& src);
// A scene that is not live yet: nodes and components made, fields set, no hook run.
std::unique_ptr<Scene> BuildScene(const SceneSource& src);

}  // namespace qm::detail
