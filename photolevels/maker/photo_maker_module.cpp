// The photo-level module: one player's photograph → one level of ten checked differences →
// one small bundle in the data folder, in the format the game reads for its 99 levels. Loaded
// by the game with dlopen on first use (photolevels/photo_maker.cpp); it exports one function.
//
// The work: read the picture (EXIF orientation applied), refuse one that cannot carry ten fair
// differences with a sentence saying why, crop and scale it to the levels' 3:2 size, make the
// level with the generator, write its folder to a scratch place beside the bundle, pack that
// folder with the bundle packer and replace the bundle durably. The generator reports how far
// it has come as it goes; a cancel stops at the next step, inside the generator at its next
// candidate difference, and nothing is written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <system_error>

#include "photolevels/maker/photo_checks.h"
#include "photolevels/maker_api.h"
#include "platform/base/files.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/level_pack.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/level_files.h"
#include "tools/levelgen/rng.h"

namespace fs = std::filesystem;

namespace {

// Per mille of the work at the end of each step; the generator takes most of the time.
constexpr int kRead = 60;
constexpr int kChecked = 100;
constexpr int kGenerated = 850;
constexpr int kWritten = 920;
constexpr int kPacked = 980;

struct Refused {
    std::string why;
};

void SetError(qm::PhotoMakerJob& job, const std::string& text) {
    std::snprintf(job.error, sizeof job.error, "%s", text.c_str());
}

// The scratch folder goes beside the bundle (same file system, the player's own folder) and
// is removed on every way out.
struct Scratch {
    fs::path dir;
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

int Make(qm::PhotoMakerJob& job) {
    auto step = [&](int perMille) {
        job.progress.store(perMille);
        return !job.cancel.load();
    };
    const fs::path photoPath = job.photoPath ? job.photoPath : "";
    const fs::path bundlePath = job.bundlePath ? job.bundlePath : "";
    if (photoPath.empty() || bundlePath.empty()) throw Refused{"No photograph was given."};

    qm::PhotoCheck read = qm::ReadPlayerPhoto(photoPath);
    if (!read.why.empty()) throw Refused{read.why};
    if (!step(kRead)) return qm::kPhotoCancelled;
    const cv::Mat photo = qm::CropToLevel(read.image);
    if (std::string why = qm::FlatnessProblem(photo); !why.empty()) throw Refused{why};
    if (!step(kChecked)) return qm::kPhotoCancelled;

    const uint64_t seed = qm::HashSeed(photoPath.stem().string());
    qm::Level level;
    qm::GenerateOptions options;
    options.progress = [&](double done) {
        return step(kChecked + int(done * (kGenerated - kChecked)));
    };
    try {
        level = qm::GenerateLevel(photo, seed, options);
    } catch (const qm::GenerationCancelled&) {
        return qm::kPhotoCancelled;
    } catch (const std::exception& e) {
        throw Refused{std::string("This photograph cannot give ten fair differences (") + e.what() +
                      "). Try one with more objects in it."};
    }
    if (level.diffs.size() != size_t(qm::kDifferencesPerLevel))
        throw Refused{
            "This photograph cannot give ten fair differences. Try one with more "
            "objects in it."};
    if (!step(kGenerated)) return qm::kPhotoCancelled;

    Scratch scratch;
    scratch.dir = bundlePath;
    scratch.dir += ".making";
    std::error_code ec;
    fs::remove_all(scratch.dir, ec);
    const fs::path levelDir = scratch.dir / "001";
    qm::WriteLevel(level, qm::kPhotoLevelNumber, seed, levelDir.string(), false);
    if (!step(kWritten)) return qm::kPhotoCancelled;

    qm::BundleWriter writer;
    auto packed = qm::PackLevels(scratch.dir, writer);
    if (!packed) throw std::runtime_error(packed.error());
    const std::vector<std::uint8_t> bytes = writer.Finish();
    if (!step(kPacked)) return qm::kPhotoCancelled;
    auto written = qm::WriteDurable(
        bundlePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) throw std::runtime_error("cannot write the level: " + written.error());
    job.progress.store(1000);
    return qm::kPhotoMade;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int QmMakePhotoLevel(qm::PhotoMakerJob* job) {
    if (!job) return qm::kPhotoRefused;
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    try {
        return Make(*job);
    } catch (const Refused& refused) {
        SetError(*job, refused.why);
    } catch (const std::exception& e) {
        SetError(*job, std::string("The level could not be made: ") + e.what());
    } catch (...) {
        SetError(*job, "The level could not be made.");
    }
    return qm::kPhotoRefused;
}
