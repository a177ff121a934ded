// levelgen — turns one photograph into one level folder, and orders the levels by difficulty.
//
//   levelgen --photo FILE --level N --out DIR [--slug SLUG | --seed S]
//   levelgen order --levels DIR --photos photos.json [--write]
//   levelgen summary --levels DIR
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/level_files.h"
#include "tools/levelgen/naturalness.h"
#include "tools/levelgen/order.h"
#include "tools/levelgen/rng.h"

namespace {

using Args = std::map<std::string, std::string>;

// Collects "--name value" pairs, starting at `first` so that a command word is skipped. A name
// given twice keeps its last value, and unknown names are stored too; each command looks up only
// what it uses.
Args ParseArgs(int argc, char** argv, int first) {
    Args args;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) throw std::runtime_error("unexpected argument " + a);
        // The one option without a value; the "1" only makes the key present, which Order tests
        // with count.
        if (a == "--write") {
            args[a] = "1";
        } else if (i + 1 < argc) {
            args[a] = argv[++i];
        } else {
            throw std::runtime_error("missing value after " + a);
        }
    }
    return args;
}

std::string Need(const Args& args, const std::string& key) {
    auto it = args.find(key);
    if (it == args.end()) throw std::runtime_error("missing " + key);
    return it->second;
}

// At least three digits, padded with zeros: level 7 under "levels" is "levels/007".
std::string LevelDir(const std::string& levels, int n) {
    char name[8];
    std::snprintf(name, sizeof name, "%03d", n);
    return levels + "/" + name;
}

// Makes one level and writes it straight into --out, which is the level's own folder, not the
// parent that Order and Summary take as --levels. GenerateLevel throws when it can't find ten
// differences, and then nothing has been written yet.
int Generate(const Args& args) {
    const std::string photo = Need(args, "--photo");
    const std::string out = Need(args, "--out");
    const int number = std::stoi(Need(args, "--level"));
    if (number < 1 || number > 999) throw std::runtime_error("--level must be 1..999");
    // An explicit --seed wins over --slug, and without either the file name serves:
    // "photos/beach.jpg" hashes "beach", the same seed as --slug beach. Renaming a photograph can
    // therefore change its level unless one of the two is given.
    uint64_t seed = 0;
    if (args.count("--seed")) {
        seed = std::stoull(args.at("--seed"));
    } else if (args.count("--slug")) {
        seed = qm::HashSeed(args.at("--slug"));
    } else {
        seed = qm::HashSeed(std::filesystem::path(photo).stem().string());
    }
    const std::clock_t start = std::clock();
    qm::Level level = qm::GenerateLevel(qm::LoadPhoto(photo), seed);
    qm::WriteLevel(level, number, seed, out);
    const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    int rejected = 0;
    std::string reasons;
    // Rejections are counted, not regions: a segment turned down for two kinds of edit adds two.
    for (const auto& [why, count] : level.rejected) {
        rejected += count;
        reasons += "  " + std::to_string(count) + " " + why + "\n";
    }
    std::printf("level %d: difficulty %.3f, %d candidates rejected, %.2f s CPU\n%s", number,
                level.difficulty, rejected, cpu, reasons.c_str());
    return 0;
}

// Prints the levels' new order by difficulty and, with --write, stores the new numbers in the
// photos file; the level folders keep their names. Every difficulty is read first, so one bad
// level.json stops the command before the photos file is touched.
int Order(const Args& args) {
    const std::string photosPath = Need(args, "--photos");
    const std::string levels = Need(args, "--levels");
    const std::string text = qm::ReadText(photosPath);
    std::vector<qm::PhotoEntry> entries = qm::ParsePhotos(text);
    for (qm::PhotoEntry& e : entries) {
        const std::string path = LevelDir(levels, e.level) + "/level.json";
        // With exceptions off, malformed text gives a discarded value instead of throwing, so the
        // error below can name the file.
        nlohmann::json j = nlohmann::json::parse(qm::ReadText(path), nullptr, false);
        if (j.is_discarded() || !j.contains("difficulty") || !j["difficulty"].is_number()) {
            throw std::runtime_error(path + " holds no difficulty");
        }
        e.difficulty = j["difficulty"].get<double>();
    }
    const std::vector<int> order = qm::OrderByDifficulty(entries);
    // order[i] is the new number, counted from 1, of entries[i]; byNew inverts that to list the
    // entries by new number. An order of {3, 1, 2} gives byNew {1, 2, 0}. This needs order to hold
    // each number from 1 to the size exactly once.
    std::vector<size_t> byNew(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        byNew[static_cast<size_t>(order[i] - 1)] = i;
    for (size_t i : byNew) {
        const qm::PhotoEntry& e = entries[i];
        std::printf("%3d <- %3d  %.3f %s%s\n", order[i], e.level, e.difficulty, e.slug.c_str(),
                    e.credited ? "" : " (no credit)");
    }
    if (args.count("--write")) {
        qm::WriteText(photosPath, qm::RewriteLevels(text, order));
        std::printf("rewrote the level numbers of %s\n", photosPath.c_str());
    }
    return 0;
}

// Sums what the level folders say about rejected candidates.
int Summary(const Args& args) {
    const std::string levels = Need(args, "--levels");
    std::map<std::string, int> rejected;
    std::map<std::string, int> kinds;
    struct PastCap {
        int level, count;
        std::string kind;
    };
    std::vector<PastCap> pastCap;                // levels whose photograph gave too few other kinds
    std::vector<std::pair<int, int>> unnatural;  // levels with differences past the checks
    std::map<std::string, int> pastKinds, pastReasons;  // of those differences
    int count = 0, total = 0;
    // The range Generate accepts. Numbers without a level.json are passed over, gaps and
    // half-written new folders alike.
    for (int n = 1; n <= 999; ++n) {
        const std::string path = LevelDir(levels, n) + "/level.json";
        if (!std::filesystem::exists(path)) continue;
        // Unlike in Order, malformed text throws here and ends the whole summary.
        nlohmann::json j = nlohmann::json::parse(qm::ReadText(path));
        ++count;
        for (auto& [why, c] : j["rejected"].items()) {
            rejected[why] += c.get<int>();
            total += c.get<int>();
        }
        // Counted per level first: the limit applies within one level, and the totals in `kinds`
        // would hide a breach of it.
        std::map<std::string, int> here;
        int past = 0;
        for (auto& d : j["diffs"]) {
            ++here[d["kind"].get<std::string>()];
            // A difference without the "natural" key counts as having passed the checks.
            if (d.contains("natural") && !d["natural"].get<bool>()) {
                ++past;
                ++pastKinds[d["kind"].get<std::string>()];
                ++pastReasons[d.value("failed", std::string("(not recorded)"))];
            }
        }
        if (past > 0) unnatural.push_back({n, past});
        for (const auto& [kind, c] : here) {
            kinds[kind] += c;
            if (c > qm::kMaxPerKind) pastCap.push_back({n, c, kind});
        }
    }
    std::printf("%d levels, %d candidate differences rejected:\n", count, total);
    for (const auto& [why, c] : rejected)
        std::printf("  %5d %s\n", c, why.c_str());
    std::printf("of them, turned down as unnatural:\n");
    // Walks the full list of reasons, not the counts, so a check that turned nothing down shows as
    // 0. The match is on exact text: a reworded reason would leave the counts of older folders out
    // of this list.
    for (const std::string& why : qm::NaturalnessReasons()) {
        auto it = rejected.find(why);
        std::printf("  %5d %s\n", it == rejected.end() ? 0 : it->second, why.c_str());
    }
    std::printf("kinds of the differences kept:\n");
    for (const auto& [kind, c] : kinds)
        std::printf("  %5d %s\n", c, kind.c_str());
    std::printf("levels with more than %d of one kind: %zu\n", qm::kMaxPerKind, pastCap.size());
    for (const PastCap& p : pastCap)
        std::printf("  level %03d: %d %s\n", p.level, p.count, p.kind.c_str());
    std::printf(
        "levels keeping differences past the naturalness checks (photographs to "
        "replace): %zu\n",
        unnatural.size());
    for (const auto& [level, past] : unnatural)
        std::printf("  level %03d: %d of %d\n", level, past, qm::kDifferencesPerLevel);
    int pastTotal = 0;
    for (const auto& [kind, c] : pastKinds)
        pastTotal += c;
    std::printf("differences kept past the naturalness checks: %d, by kind:\n", pastTotal);
    for (const auto& [kind, c] : pastKinds)
        std::printf("  %5d %s\n", c, kind.c_str());
    std::printf("and by the check they failed:\n");
    for (const auto& [why, c] : pastReasons)
        std::printf("  %5d %s\n", c, why.c_str());
    return 0;
}

}  // namespace

// Returns 0 when a command finishes, 1 when it throws, with the message on stderr, and 2 after
// printing the usage for a missing or unknown command.
int main(int argc, char** argv) {
    cv::setNumThreads(1);  // one thread: results never depend on scheduling
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);  // our own messages only
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "order") return Order(ParseArgs(argc, argv, 2));
        if (command == "summary") return Summary(ParseArgs(argc, argv, 2));
        // Making a level has no command word: the first argument is already an option, so parsing
        // starts at 1, not 2.
        if (command.rfind("--", 0) == 0) return Generate(ParseArgs(argc, argv, 1));
        std::fprintf(stderr,
                     "usage: levelgen --photo FILE --level N --out DIR [--slug SLUG | --seed S]\n"
                     "       levelgen order --levels DIR --photos photos.json [--write]\n"
                     "       levelgen summary --levels DIR\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "levelgen: %s\n", e.what());
        return 1;
    }
}
