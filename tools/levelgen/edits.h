#pragma once
// The kinds of alteration a difference can be, each applied to one segment of the photograph.
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/levelgen/regions.h"
#include "tools/levelgen/rng.h"
#include "tools/levelgen/scoring.h"

namespace qm {

enum class EditKind { Remove, Recolour, Brightness, Mirror, Resize, Move, Duplicate };

const char* KindName(EditKind kind);  // the name written to level.json ("remove", ...)

// Recolouring shifts hue alone: a player who cannot tell colours apart may not see it, so a
// level has at most kMaxColourOnly of them.
inline bool IsColourOnly(EditKind kind) { return kind == EditKind::Recolour; }
constexpr int kMaxColourOnly = 2;

// A mirror is made only of an object whose mirror image covers all but this share of it:
// what it leaves uncovered is filled with the ground around it, which inside a larger thing
// (half a flower, the side of a tower) shows as a hole of grass or sky.
constexpr double kMaxMirrorUncovered = 0.12;
// Taken away, only a thing on an even ground reads as gone: among other things the hole is
// filled with their parts. The ground just around it may vary by this much (σ of L*).
constexpr double kMaxRemovalGroundSpread = 8;
bool MirrorCovers(const cv::Mat& mask);  // CV_8U, 255 inside

// Whether an edit of `kind` can make sense of `segment` (an oval piece cannot be moved or
// mirrored as an object; a hue shift of greys shows nothing). With `objectsOnly`, only
// object-like segments (IsObject) suit any kind: edits on background read as damage; a change
// of lightness suits only whole objects with shading of their own in any case: on a flat area it
// paints a blob. Only without `strict` (for a photograph that gives ten differences no other
// way) any area may be lightened, and a thing off even ground taken away or moved.
bool Suits(EditKind kind, const Segment& segment, bool objectsOnly = true, bool strict = true);

// An alteration: the edited pixels of a window of the photograph and where they changed.
struct Edit {
    cv::Rect window;  // photograph pixels, top-left origin
    cv::Mat edited;   // BGR, window-sized: the photograph with the alteration
    cv::Mat mask;     // CV_8U, window-sized: 255 where the alteration is
    // For the naturalness checks, both window-sized and empty when the edit has none:
    cv::Mat filled;   // CV_8U: where the object was painted out
    cv::Mat placed;   // CV_8U: where a moved, copied, resized or mirrored object now stands
    cv::Rect source;  // photograph pixels: the box `placed` was taken from (the segment's)
};

// Applies `kind` to `segment`; nothing when the segment does not suit that kind or the
// alteration would not fit the picture. `taken` are the rectangles already used (a duplicate
// looks for a free place among them).
// `lab` is the photograph in CIE L*a*b* (ToLab). A recolour takes one of the `palette` hues
// (a*, b*; ObjectPalette), or without one, a hue of the photograph's textured parts.
// An object taken away leaves a place filled with the texture of a neighbouring stretch whose
// surroundings match; where none does, nothing, unless `smoothFill` allows a smooth fill (which
// reads as a smear where the photograph has texture: for a photograph with no other places).
// `maps` (optional): the photograph's PhotoMaps, so a copy's places are judged without
// filtering the picture again.
std::optional<Edit> ApplyEdit(EditKind kind, const cv::Mat& photo, const cv::Mat& lab,
                              const Segment& segment, const std::vector<cv::Rect>& taken, Rng& rng,
                              const std::vector<cv::Vec2f>& palette = {}, bool smoothFill = false,
                              const PhotoMaps* maps = nullptr);

// The hues of the photograph's objects: the mean a*, b* of each 30° hue sector that holds at
// least two object-like segments (IsObject) of chroma 15 or more. An object recoloured to one
// of them looks like another of the photograph's things, not painted.

std::vector<cv::Vec2f> ObjectPalette(const std::vector<Segment>& segments);

}  // namespace qm
