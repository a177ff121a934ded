#include "tools/levelgen/level.h"

#include <algorithm>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tools/levelgen/image_io.h"
#include "tools/levelgen/naturalness.h"
#include "tools/levelgen/regions.h"
#include "tools/levelgen/scoring.h"

namespace qm {

namespace {

constexpr int kJpegQuality = 80;  // a.jpg: about 180 KB a level, so 99 levels fit the bundle budget
constexpr int kPlanPerKind = kMaxPerKind - 1;  // the plan leaves room for the later rounds
constexpr int kTriesPerKind = 14;  // candidate segments tried before moving to another kind
// In the later rounds, a kind that fails on this many candidates in a row has found all its
// places (the candidates come best first).
constexpr int kTriesPerRound = 40;
// Candidate edits measured in each round (see below): a photograph that has not given ten by
// then will not, and the time a level takes stays bounded.
constexpr int kMaxCandidates = 100;
// Edits tried in each round, made or not: a photograph where most edits cannot even be made
// (nothing to fill from, nowhere to put a copy) spends its time there.
constexpr int kMaxAttempts = 160;
// The retry round (see GenerateLevel) measures fewer.
constexpr int kRetryCandidates = 30;
constexpr int kRetryAttempts = 45;
// And the last rounds fewer again: what the checked rounds left is mostly what hides too well.
constexpr int kLastCandidates = 60;
constexpr int kLastAttempts = 90;
constexpr int kLastTriesPerKind = 14;
// (The rounds after it, for a photograph with nothing else, have the same bounds.)
// What all the checked rounds together may measure and try: the time a level takes stays
// bounded whatever its photograph (the last rounds add their own bounds above).
constexpr int kLevelCandidates = 130;
constexpr int kLevelAttempts = 210;
constexpr double kMinGrowFrom = 0.005;  // of the picture: smaller alterations are too small

// The kinds wanted for the ten differences, in the order they are tried. Players take a thing
// grown or shrunk where it stands for a real photograph far more often than any other kind (a
// thing taken away or moved leaves a filled hole, which reads as a smear as often as not), so
// the plan asks for three resizings, and for every other kind at least once.
std::vector<EditKind> Plan(Rng& rng) {
    std::vector<EditKind> plan = {EditKind::Resize,    EditKind::Recolour, EditKind::Brightness,
                                  EditKind::Mirror,    EditKind::Resize,   EditKind::Move,
                                  EditKind::Duplicate, EditKind::Remove,   EditKind::Resize,
                                  EditKind::Brightness};
    if (rng.Chance(0.5)) plan.back() = EditKind::Recolour;
    for (size_t i = plan.size() - 1; i > 0; --i) {
        std::swap(plan[i], plan[static_cast<size_t>(rng.Int(0, static_cast<int>(i)))]);
    }
    return plan;
}

// Candidate segments, the promising ones (contrast, interest, texture) first, shuffled a little.
std::vector<size_t> CandidateOrder(const std::vector<Segment>& segments, Rng& rng) {
    std::vector<std::pair<double, size_t>> scored;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Objects have some texture of their own; flat patches are usually background.
        const double flat = 0.3 + 0.7 * std::min(s.texture, 6.0) / 6;
        // A colour that covers much of the picture is its background.
        const double ground = 1 - 0.6 * std::clamp((s.commonness - 0.1) / 0.3, 0.0, 1.0);
        // Whole segments first, then pieces, those with their own edges before oval cuts.
        const double piece = s.piece ? 0.5 + s.cutShare : 0;
        const double score =
            (0.5 * std::min(s.contrast, 30.0) / 30 + 0.5 * s.interest) * flat * ground +
            rng.Range(0, 0.3) - piece;
        scored.emplace_back(-score, i);
    }
    std::sort(scored.begin(), scored.end());
    std::vector<size_t> order;
    for (auto& [score, i] : scored)
        order.push_back(i);
    return order;
}

// Shares of the work at the end of the preparation's steps, as they are on the game's
// photographs (the segments take most of it); the search for the differences takes the rest.
constexpr double kPrepared[] = {0.02, 0.04, 0.35, 0.40, 0.40};

// Tells the caller how far the work has come, never less than before; stops the work when the
// caller says so.
class Progress {
public:
    explicit Progress(const GenerateOptions& options) : report_(options.progress) {}
    void Report(double done) {
        if (!report_) return;
        shown_ = std::max(shown_, std::clamp(done, 0.0, 1.0));
        if (!report_(shown_)) throw GenerationCancelled();
    }

private:
    const std::function<bool(double)>& report_;
    double shown_ = 0;
};

}  // namespace

Level GenerateLevel(const cv::Mat& input, uint64_t seed, const GenerateOptions& options) {
    Progress reporter(options);
    reporter.Report(0);
    Rng rng(seed);
    Level level;
    level.jpeg = EncodeJpeg(input, kJpegQuality);
    level.photo = DecodeImage(level.jpeg, cv::IMREAD_COLOR);
    const cv::Mat& a = level.photo;
    const cv::Mat lab = ToLab(a);
    const PhotoMaps maps(lab);
    reporter.Report(kPrepared[0]);
    const cv::Mat interest = InterestMap(a);
    reporter.Report(kPrepared[1]);
    const std::vector<Segment> segments = FindSegments(
        a, lab, interest,
        [&](double done) { reporter.Report(kPrepared[1] + done * (kPrepared[2] - kPrepared[1])); },
        maps.smoothed());
    reporter.Report(kPrepared[2]);
    const std::vector<size_t> order = CandidateOrder(segments, rng);
    const std::vector<cv::Rect> faces = FindFaces(a);
    reporter.Report(kPrepared[3]);
    const std::vector<cv::Vec2f> palette = ObjectPalette(segments);
    reporter.Report(kPrepared[4]);

    std::vector<EditKind> plan = Plan(rng);
    const std::vector<EditKind> fallback = {EditKind::Resize,    EditKind::Remove,
                                            EditKind::Duplicate, EditKind::Move,
                                            EditKind::Mirror,    EditKind::Brightness};
    std::vector<cv::Rect> taken;
    std::vector<bool> used(segments.size(), false);
    std::map<EditKind, int> perKind;
    int colourOnly = 0;
    auto reject = [&](const std::string& why) { ++level.rejected[why]; };
    std::set<std::pair<int, size_t>> tried;  // (kind, candidate)
    // Objects first; then anywhere, still under the naturalness checks; last (see below)
    // without them.
    bool objectsOnly = true, strict = true;
    int candidates = 0, attempts = 0, levelCandidates = 0, levelAttempts = 0;
    // Candidates turned down only for a waivable reason, each with how unnatural it looks: the
    // last resort keeps the least unnatural of them.
    struct Reserve {
        double unnaturalness;
        size_t segment;
        Difference difference;
    };
    std::vector<Reserve> reserve;
    auto keep = [&](size_t segment, Difference d) {
        taken.push_back(d.overlay.rect);
        used[segment] = true;
        ++perKind[d.kind];
        if (IsColourOnly(d.kind)) ++colourOnly;
        level.diffs.push_back(std::move(d));
    };
    // The search's share of the work: the differences found, or the rounds' bounds used up,
    // whichever has come further (a photograph with few places ends on its bounds).
    constexpr int kRounds = 6, kRetryRound = 2, kLastRound = 3, kDesperateRound = 4,
                  kFinalRound = 5;
    int round = 0;
    auto searched = [&] {
        const double found = double(level.diffs.size()) / kDifferencesPerLevel;
        const double spent =
            std::max(double(candidates) / kMaxCandidates, double(attempts) / kMaxAttempts);
        const double bounds = (round + std::min(spent, 1.0)) / kRounds;
        return kPrepared[4] + (1 - kPrepared[4]) * 0.98 * std::max(found, bounds);
    };

    // Tries `kind` on candidate segments, at most `maxTries` of them; true once one passes.
    auto place = [&](EditKind kind, int maxTries) {
        int tries = 0;
        for (size_t i : order) {
            // The checked rounds together stay within the level's bounds too; the last ones
            // have their own, so a level is made however the checked rounds went.
            const bool spent = round < kLastRound && (levelCandidates >= kLevelCandidates ||
                                                      levelAttempts >= kLevelAttempts);
            if (used[i] || tries >= maxTries || candidates >= kMaxCandidates ||
                attempts >= kMaxAttempts || spent) {
                continue;
            }
            const Segment& s = segments[i];
            if (!Suits(kind, s, objectsOnly, round < kDesperateRound) || !KeepsApart(s.box, taken))
                continue;
            // A candidate turned down for a kind is not tried for it again.
            if (!tried.insert({static_cast<int>(kind), i}).second) continue;
            ++tries;
            reporter.Report(searched());
            // A face is neither changed nor copied: a copy doubles a person, and the rectangle
            // of a copy lies where it goes, away from the face it was taken from.
            if (OverFace(s.box, faces)) {
                reject(NaturalnessReasons()[0]);
                continue;
            }
            // What would clearly drown is not made: making and measuring it is most of the time
            // a level takes. A copy's place is found later (ApplyEdit looks at its clutter).
            if (strict && kind != EditKind::Duplicate &&
                LikelyDrowns(kind, s, PlaceClutter(maps, s.box, a.size()))) {
                reject(NaturalnessReasons()[5]);
                continue;
            }
            // Mirroring what looks the same either way round would change nothing.
            if (kind == EditKind::Mirror &&
                MirrorAsymmetry(lab(s.box), s.mask) < kMinMirrorAsymmetry) {
                reject(NaturalnessReasons()[1]);
                continue;
            }
            ++attempts;
            ++levelAttempts;
            std::optional<Edit> edit =
                ApplyEdit(kind, a, lab, s, taken, rng, palette, !strict, &maps);
            if (!edit) {
                reject("region unsuitable for the edit");
                continue;
            }
            // Only a made edit counts against the round's bound: measuring it is the cost, and
            // a kind that suits nothing must not use up the round before the others are tried.
            ++candidates;
            ++levelCandidates;
            Overlay o = MakeOverlay(a, *edit);
            if (o.rect.width <= 2 || !InsideMargin(o.rect, a.size())) {
                reject("too close to the picture's edge");
                continue;
            }
            // A small alteration gets a rectangle of the smallest fair size around it.
            const double pictureArea = double(a.cols) * a.rows;
            if (o.rect.area() >= kMinGrowFrom * pictureArea) {
                const cv::Rect bounds(kEdgeMargin, kEdgeMargin, a.cols - 2 * kEdgeMargin,
                                      a.rows - 2 * kEdgeMargin);
                GrowToArea(o, a, kMinAreaFraction * pictureArea, kMinSide, bounds);
            }
            if (!SizeFits(o.rect, a.size())) {
                reject("rectangle outside 1-5 % of the picture");
                continue;
            }
            if (std::min(o.rect.width, o.rect.height) < kMinSide) {
                reject("rectangle too thin to tap");
                continue;
            }
            if (!KeepsApart(o.rect, taken)) {
                reject("touches another difference");
                continue;
            }
            if (OverFace(o.rect, faces)) {
                reject(NaturalnessReasons()[0]);
                continue;
            }
            cv::Mat alpha = Alpha(o);
            cv::Mat b = Composite(a, {o});
            Measure m = MeasureDifference(a, lab, b, o.rect, alpha, maps.seen());
            std::string why = Judge(m, IsColourOnly(kind));
            if (!why.empty()) {
                reject(why);
                continue;
            }
            const Naturalness natural =
                MeasureNaturalness(a, lab, b, o.rect, alpha, *edit, s, kind, m.meanDeltaE,
                                   m.changedArea, faces, &maps);
            why = JudgeNaturalness(natural);
            Difference d;
            d.kind = kind;
            d.measure = m;
            d.natural = natural;
            d.unnatural = !why.empty();
            d.failed = why;
            d.interest = cv::mean(interest(o.rect), alpha > 0)[0];
            d.difficulty = DifferenceDifficulty(m, maps.Clutter(o.rect), d.interest, a.size());
            d.source = edit->source;
            d.overlay = std::move(o);
            // The round for a photograph with nothing else keeps what it finds, as the level
            // must have its ten; the others leave the choice to the reserve.
            if (!why.empty() && !(round == kFinalRound && Waivable(why))) {
                reject(why);
                if (Waivable(kind, why)) {
                    reserve.push_back({Unnaturalness(natural, why, kind, s), i, std::move(d)});
                }
                continue;
            }
            keep(i, std::move(d));
            return true;
        }
        return false;
    };
    auto allowed = [&](EditKind kind, int maxPerKind) {
        return perKind[kind] < maxPerKind && !(IsColourOnly(kind) && colourOnly >= kMaxColourOnly);
    };

    // The plan first, each wanted kind tried on the most promising candidates, another kind
    // when none takes it.
    for (EditKind wanted : plan) {
        if (allowed(wanted, kPlanPerKind) && place(wanted, kTriesPerKind)) continue;
        for (EditKind kind : fallback) {
            if (kind != wanted && allowed(kind, kPlanPerKind) && place(kind, kTriesPerKind)) break;
        }
    }
    // Then, for a picture with few good places, every candidate, one of each kind in turn so
    // the mix stays as varied as the picture allows, at most kMaxPerKind of a kind. Only when
    // that cannot give ten is the limit lifted, one step at a time: a picture with few objects
    // may give little but lightness changes, and such a level is better than none. A kind that
    // found no place will not find one later, with more of the picture taken.
    // These rounds run on objects first, then on any segment, then once more on any segment
    // for the kinds whose edit is drawn at random (where a copy goes, which way an object
    // moves, how much it grows), with new draws. Last, for a photograph with too few places (a
    // texture, a sky), once more with smooth fills and without the estimate of what drowns:
    // what passes every check is kept, what fails only a waivable one joins the reserve, and
    // the level takes the least unnatural of the reserve (see Unnaturalness). Its level keeps
    // those differences but the summary lists it, as a photograph to replace. Only a photograph
    // that gives ten no other way (a clear sky, a plain of sand) gets one more round where
    // lightness may change off objects too, and where even that leaves the reserve short, a
    // final one that keeps what fails only a waivable check as it is found: a level is better
    // than none, and the summary lists it.
    auto keepFromReserve = [&] {
        // The least unnatural first, as far as each keeps apart from what the level has, the
        // limit per kind lifted one step at a time as above.
        std::stable_sort(reserve.begin(), reserve.end(), [](const Reserve& p, const Reserve& q) {
            return p.unnaturalness < q.unnaturalness;
        });
        for (int cap = kMaxPerKind; cap <= kDifferencesPerLevel; ++cap) {
            for (Reserve& r : reserve) {
                if (level.diffs.size() >= kDifferencesPerLevel) break;
                const Difference& d = r.difference;
                if (used[r.segment] || !allowed(d.kind, cap) ||
                    !KeepsApart(d.overlay.rect, taken)) {
                    continue;
                }
                if (--level.rejected[d.failed] == 0) level.rejected.erase(d.failed);
                keep(r.segment, std::move(r.difference));
            }
        }
    };
    for (round = 0; round < kRounds; ++round) {
        if (level.diffs.size() >= kDifferencesPerLevel) break;
        objectsOnly = round == 0;
        strict = round < kLastRound;
        // A candidate tried under the same checks is not tried again: only the draws of the
        // retry round and the last round's rules differ.
        if (round > 0) candidates = 0, attempts = 0;
        if (round == kRetryRound) {
            for (auto it = tried.begin(); it != tried.end();) {
                const auto kind = static_cast<EditKind>(it->first);
                const bool drawn = kind == EditKind::Duplicate || kind == EditKind::Move ||
                                   kind == EditKind::Resize || kind == EditKind::Brightness;
                it = drawn ? tried.erase(it) : std::next(it);
            }
            // Fewer: the draws that failed once mostly fail again.
            candidates = kMaxCandidates - kRetryCandidates;
            attempts = kMaxAttempts - kRetryAttempts;
        }
        if (round >= kLastRound) {
            candidates = kMaxCandidates - kLastCandidates;
            attempts = kMaxAttempts - kLastAttempts;
        }
        // Off objects only lightening is new; the final round tries everything once more.
        if (round == kLastRound || round == kFinalRound) tried.clear();
        const std::vector<EditKind> kinds =
            round == kDesperateRound ? std::vector<EditKind>{EditKind::Brightness} : fallback;
        std::set<EditKind> exhausted;
        for (int cap = kMaxPerKind; cap <= kDifferencesPerLevel; ++cap) {
            for (bool progress = true; progress && level.diffs.size() < kDifferencesPerLevel;) {
                progress = false;
                for (EditKind kind : kinds) {
                    if (level.diffs.size() >= kDifferencesPerLevel) break;
                    if (exhausted.count(kind) || !allowed(kind, cap)) continue;
                    // The last round only gathers a reserve, so each kind gets its share.
                    const int tries = round == kLastRound ? kLastTriesPerKind : kTriesPerRound;
                    if (place(kind, tries)) {
                        progress = true;
                    } else {
                        exhausted.insert(kind);
                    }
                }
            }
        }
        if (round >= kLastRound) keepFromReserve();
    }
    if (level.diffs.size() < kDifferencesPerLevel) {
        std::ostringstream msg;
        msg << "only " << level.diffs.size() << " fair differences found in " << segments.size()
            << " candidate regions; rejected:";
        for (const auto& [why, count] : level.rejected)
            msg << " " << count << " " << why << ";";
        throw std::runtime_error(msg.str());
    }
    // Picture B as the game draws it must differ from A only under the overlays' alpha.
    std::vector<Overlay> overlays;
    cv::Mat covered = cv::Mat::zeros(a.size(), CV_8U);
    for (const Difference& d : level.diffs) {
        overlays.push_back(d.overlay);
        covered(d.overlay.rect).setTo(255, Alpha(d.overlay) > 0);
    }
    cv::Mat diff, changed;
    cv::absdiff(a, Composite(a, overlays), diff);
    cv::transform(diff, changed, cv::Matx13f(1, 1, 1));
    if (cv::countNonZero((changed > 0) & ~covered) > 0) {
        throw std::runtime_error("internal error: picture B changes pixels outside the overlays");
    }
    std::sort(level.diffs.begin(), level.diffs.end(), [](const Difference& p, const Difference& q) {
        const cv::Rect &r = p.overlay.rect, &s = q.overlay.rect;
        return std::make_pair(r.y / 100, r.x) < std::make_pair(s.y / 100, s.x);
    });
    double sum = 0;
    for (const Difference& d : level.diffs)
        sum += d.difficulty;
    level.difficulty = sum / level.diffs.size();
    reporter.Report(1);
    return level;
}

}  // namespace qm
