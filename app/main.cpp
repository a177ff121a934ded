// quillmoss — the game. Registers the game's components with the engine, parses the command
// line and hands over to the application shell.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/dev/showcase_controller.h"
#include "app/game_components.h"
#include "game/own_level.h"
#include "photolevels/photo_levels.h"
#include "platform/app/app.h"
#include "platform/app/options.h"
#include "platform/scene/registry.h"

namespace {

// Every component type a scene may name: the game's, and the engine showcase's.
void RegisterComponents() {
    qm::RegisterGameComponents();
    qm::Registry::Register<qm::ShowcaseController>();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const char* contentUrl = std::getenv("QM_CONTENT_URL");
    qm::ParsedOptions parsed = qm::ParseOptions(args, contentUrl ? contentUrl : "");
    if (auto* error = std::get_if<qm::OptionsError>(&parsed)) {
        std::fprintf(stderr, "quillmoss: %s\n%s", error->message.c_str(), qm::UsageText().c_str());
        return 2;
    }
    qm::Options options = std::get<qm::Options>(parsed);
    if (options.help) {
        std::fputs(qm::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.photo) {
        // The level is made on the screen of the player's own levels, which then opens it.
        std::error_code ec;
        std::filesystem::path photo = std::filesystem::absolute(*options.photo, ec);
        qm::PhotoLevels::SetLaunchPhoto(ec ? *options.photo : photo);
        if (options.scene.empty()) options.scene = qm::OwnLevel::kYourPhotosScene;
    }
    RegisterComponents();
    return qm::RunApp(options);
}
