#include "tools/levelgen/regions.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>
#include <opencv2/ximgproc/segmentation.hpp>

#include "tools/levelgen/checks.h"

namespace qm {

namespace {

cv::Mat Normalised(const cv::Mat& m) {
    cv::Mat out;
    cv::normalize(m, out, 0, 1, cv::NORM_MINMAX, CV_32F);
    return out;
}

}  // namespace

cv::Mat InterestMap(const cv::Mat& bgr) {
    cv::Mat small, gray;
    cv::resize(bgr, small, cv::Size(bgr.cols / 4, bgr.rows / 4), 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);

    auto spectral = cv::saliency::StaticSaliencySpectralResidual::create();
    spectral->setImageWidth(96);
    spectral->setImageHeight(64);
    cv::Mat sal;
    spectral->computeSaliency(gray, sal);
    cv::GaussianBlur(sal, sal, cv::Size(0, 0), 3);

    cv::Mat gx, gy, mag;
    cv::Sobel(gray, gx, CV_32F, 1, 0);
    cv::Sobel(gray, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, mag);
    cv::blur(mag, mag, cv::Size(9, 9));

    cv::Mat mix = 0.5 * Normalised(sal) + 0.5 * Normalised(mag);
    cv::Mat out;
    cv::resize(Normalised(mix), out, bgr.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

namespace {

cv::Mat Disc(int diameter) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(diameter, diameter));
}

// A segment's mask scaled up to photograph pixels with round, not stair-stepped, outlines.
cv::Mat SmoothMask(const cv::Mat& small, cv::Size size) {
    // Blurred before scaling up (σ 2.5 photograph pixels): the same outline for a ninth of the
    // work.
    const double scale = double(size.width) / small.cols;
    cv::Mat blurred, m;
    small.convertTo(blurred, CV_32F);
    cv::GaussianBlur(blurred, blurred, cv::Size(0, 0), 2.5 / scale);
    cv::resize(blurred, m, size, 0, 0, cv::INTER_LINEAR);
    return m > 127;
}

// The part of `mask` on the same side of its median lightness as its centre, as one
// connected blob with rounded edges.
// `light` is the photograph's L* smoothed (σ 5 pixels), cut to the mask's box.
cv::Mat ShadeFollowing(const cv::Mat& light, const cv::Mat& mask) {
    std::vector<float> values;
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) {
            if (mask.at<uchar>(y, x)) values.push_back(light.at<float>(y, x));
        }
    }
    if (values.empty()) return mask;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    const float median = values[values.size() / 2];
    const cv::Point centre(mask.cols / 2, mask.rows / 2);
    cv::Mat side = light.at<float>(centre) >= median ? light >= median : light < median;
    side &= mask;
    cv::morphologyEx(side, side, cv::MORPH_OPEN, Disc(7));
    cv::Mat labels;
    cv::connectedComponents(side, labels, 8, CV_32S);
    const int keep = labels.at<int>(centre);
    if (keep == 0) return cv::Mat::zeros(mask.size(), CV_8U);
    cv::Mat blob = labels == keep;
    // Two box blurs: about a Gaussian of σ 2.8, at a small part of its cost on a mask.
    cv::blur(blob, blob, cv::Size(7, 7));
    cv::blur(blob, blob, cv::Size(7, 7));
    return (blob > 127) & mask;
}

// Fills in what a segment's box and mask imply: its area, contrast, interest and saturation.
void Describe(Segment& s, const cv::Mat& lab, const cv::Mat& hsv, const cv::Mat& interest,
              const cv::Mat& nearEdges) {
    const cv::Rect picture(0, 0, lab.cols, lab.rows);
    s.area = cv::countNonZero(s.mask);
    // Surroundings: a ring about seven pixels wide around the segment.
    cv::Rect outer = (s.box + cv::Size(24, 24) - cv::Point(12, 12)) & picture;
    cv::Mat inner = cv::Mat::zeros(outer.size(), CV_8U);
    s.mask.copyTo(inner(s.box - outer.tl()));
    // Squares rather than discs for the ring and the core below: the same measures, at a small
    // part of the cost (the hundreds of pieces make this the most frequent step here).
    cv::Mat ring;
    cv::dilate(inner, ring, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15)));
    ring &= ~inner;
    cv::Scalar in = cv::mean(lab(outer), inner), around, spread;
    cv::meanStdDev(lab(outer), around, spread, ring);
    s.groundSpread = spread[0];
    s.colour = cv::Vec3f(float(in[0]), float(in[1]), float(in[2]));
    s.contrast = DeltaE2000(s.colour, cv::Vec3f(around[0], around[1], around[2]));
    s.interest = cv::mean(interest(s.box), s.mask)[0];
    s.saturation = cv::mean(hsv(s.box), s.mask)[1];
    // Texture away from the outline: the outline itself always has contrast.
    cv::Mat core;
    cv::erode(s.mask, core, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    cv::Scalar mean, stddev;
    if (cv::countNonZero(core) > 0) cv::meanStdDev(lab(s.box), mean, stddev, core);
    s.texture = stddev[0];
    // An object is bounded by edges: how much of the outline (give or take two pixels) runs
    // along one.
    cv::Mat inside, outline;
    cv::erode(s.mask, inside, Disc(3));
    outline = s.mask & ~inside;
    s.edgeShare = cv::countNonZero(outline & nearEdges(s.box)) /
                  std::max(1.0, double(cv::countNonZero(outline)));
}

// Whole segments of one segmentation (labels at 1/scale size) that could be objects.
void AddSegments(const cv::Mat& labels, int scale, const cv::Mat& lab, const cv::Mat& hsv,
                 const cv::Mat& interest, const cv::Mat& edges, std::vector<Segment>& out) {
    double maxLabel = 0;
    cv::minMaxLoc(labels, nullptr, &maxLabel);
    const int n = static_cast<int>(maxLabel) + 1;
    std::vector<int> x0(n, labels.cols), y0(n, labels.rows), x1(n, -1), y1(n, -1), count(n, 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x) {
            const int id = l[x];
            x0[id] = std::min(x0[id], x), x1[id] = std::max(x1[id], x);
            y0[id] = std::min(y0[id], y), y1[id] = std::max(y1[id], y);
            ++count[id];
        }
    }
    const double pictureArea = double(lab.cols) * lab.rows;
    for (int id = 0; id < n; ++id) {
        if (count[id] == 0) continue;
        const cv::Rect sbox(x0[id], y0[id], x1[id] - x0[id] + 1, y1[id] - y0[id] + 1);
        const cv::Rect box(sbox.x * scale, sbox.y * scale, sbox.width * scale, sbox.height * scale);
        const double boxArea = double(box.area());
        if (boxArea < 0.004 * pictureArea || boxArea > 0.035 * pictureArea) continue;
        if (box.width > 3.5 * box.height || box.height > 3.5 * box.width) continue;
        if (!InsideMargin(box, lab.size())) continue;
        if (count[id] < 0.25 * sbox.area()) continue;  // too thin or ragged to be an object
        Segment s;
        s.box = box;
        s.mask = SmoothMask(labels(sbox) == id, box.size());
        Describe(s, lab, hsv, interest, edges);
        out.push_back(std::move(s));
    }
}

// Pieces: where the picture is busy but no segment is a whole object of the right size, an
// oval cut from the segment under a point of interest (a stretch of a branch, part of a cloud).
void AddPieces(const cv::Mat& labels, int scale, const cv::Mat& lab, const cv::Mat& hsv,
               const cv::Mat& interest, const cv::Mat& edges, std::vector<Segment>& out) {
    cv::Mat light;
    cv::extractChannel(lab, light, 0);
    cv::GaussianBlur(light, light, cv::Size(0, 0), 5);
    cv::Mat coarse, peaks;
    cv::resize(interest, coarse, cv::Size(interest.cols / 8, interest.rows / 8), 0, 0,
               cv::INTER_AREA);
    cv::dilate(coarse, peaks, Disc(9));
    std::vector<std::pair<float, cv::Point>> found;
    for (int y = 0; y < coarse.rows; ++y) {
        for (int x = 0; x < coarse.cols; ++x) {
            const float v = coarse.at<float>(y, x);
            if (v >= 0.12f && v == peaks.at<float>(y, x))
                found.push_back({-v, {x * 8 + 4, y * 8 + 4}});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) {
        return p.first != q.first ? p.first < q.first
                                  : std::make_pair(p.second.y, p.second.x) <
                                        std::make_pair(q.second.y, q.second.x);
    });
    if (found.size() > 48) found.resize(48);
    // Behind the peaks, a grid over the whole picture, then the same
    // grid shifted by half a step (with the sizes below taken in another order).
    for (int shift : {0, 40}) {
        for (int y = 60 + shift; y < interest.rows - 60; y += 80) {
            for (int x = 60 + (y / 80 % 2) * 40 + shift; x < interest.cols - 60; x += 80) {
                found.push_back({0.f, {x, y}});
            }
        }
    }
    const cv::Size sizes[] = {{120, 100}, {150, 110}, {110, 130}, {170, 130}};
    for (size_t i = 0; i < found.size(); ++i) {
        const cv::Point c = found[i].second;
        const cv::Size size = sizes[i % 4];
        const cv::Rect box(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
        if (!InsideMargin(box, lab.size())) continue;
        const int id = labels.at<int>(c.y / scale, c.x / scale);
        cv::Mat same;
        const cv::Rect sbox(box.x / scale, box.y / scale, box.width / scale, box.height / scale);
        same = SmoothMask(labels(sbox) == id, box.size());
        Segment s;
        s.box = box;
        s.mask = cv::Mat::zeros(box.size(), CV_8U);
        cv::ellipse(s.mask, cv::Point(size.width / 2, size.height / 2),
                    cv::Size(size.width / 2 - 1, size.height / 2 - 1), 0, 0, 360, 255, cv::FILLED);
        cv::Mat oval = s.mask.clone();
        s.mask &= same;
        if (cv::countNonZero(s.mask) < 0.3 * box.area()) continue;
        // Most of the piece's outline should be the segment's own edge: an oval cut through
        // a smooth area shows as an oval.
        cv::Mat outline, cut;
        cv::erode(s.mask, outline, Disc(3));
        outline = s.mask & ~outline;
        cv::erode(oval, cut, Disc(5));
        cut = oval & ~cut;
        s.cutShare =
            cv::countNonZero(outline & cut) / std::max(1.0, double(cv::countNonZero(outline)));
        auto add = [&](Segment piece) {
            piece.box = cv::boundingRect(piece.mask) + box.tl();
            piece.mask = piece.mask(piece.box - box.tl()).clone();
            piece.piece = true;
            Describe(piece, lab, hsv, interest, edges);
            out.push_back(std::move(piece));
        };
        if (s.cutShare > 0.5) {
            // Inside one even segment the oval is all there is to see: rather follow the
            // picture's own light and shade, keeping the side of the oval's centre. The oval
            // itself stays, as a last resort (its cut share puts it last).
            Segment shaded = s;
            shaded.mask = ShadeFollowing(light(box), s.mask);
            shaded.cutShare = 0.5;
            if (cv::countNonZero(shaded.mask) >= 0.25 * box.area()) add(std::move(shaded));
        }
        add(std::move(s));
    }
}

}  // namespace

std::vector<Segment> FindSegments(const cv::Mat& bgr, const cv::Mat& lab, const cv::Mat& interest,
                                  const std::function<void(double done)>& step,
                                  const cv::Mat& gradient) {
    auto done = [&](double share) {
        if (step) step(share);
    };
    const int scale = 3;  // segment at a third of the size: fast, and objects stay whole
    cv::Mat small;
    cv::resize(bgr, small, cv::Size(bgr.cols / scale, bgr.rows / scale), 0, 0, cv::INTER_AREA);
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    // Where L* changes by more than kEdgeStep per pixel (smoothed against grain): outlines.
    const cv::Mat magnitude = gradient.empty() ? LightnessGradient(lab, 1.0) : gradient;
    // Give or take two pixels, for Describe: made once here rather than for each segment.
    cv::Mat edges;
    cv::dilate(magnitude > kEdgeStep, edges, Disc(5));
    std::vector<Segment> out;
    // Three grains: fine segments find small objects, coarse ones whole objects.
    cv::Mat middle;
    for (auto [k, minSize] : {std::pair{200.f, 36}, std::pair{500.f, 90}, std::pair{1200.f, 180}}) {
        cv::Mat labels;
        auto seg = cv::ximgproc::segmentation::createGraphSegmentation(0.8, k, minSize);
        seg->processImage(small, labels);
        AddSegments(labels, scale, lab, hsv, interest, edges, out);
        if (k == 500.f) middle = labels;
        done(k == 200.f ? 0.25 : k == 500.f ? 0.5 : 0.75);
    }
    AddPieces(middle, scale, lab, hsv, interest, edges, out);
    done(0.95);

    // How much of the picture has the segment's colour: a colour that covers a large share
    // (sky, a meadow, the table under the fruit) is background, not an object.
    cv::Mat tiny;
    cv::resize(lab, tiny, cv::Size(lab.cols / 8, lab.rows / 8), 0, 0, cv::INTER_AREA);
    const std::vector<cv::Vec3f> colours(tiny.begin<cv::Vec3f>(), tiny.end<cv::Vec3f>());
    for (Segment& s : out) {
        int near = 0;
        for (const cv::Vec3f& c : colours) {
            const cv::Vec3f d = c - s.colour;
            near += d.dot(d) < 10.f * 10.f;
        }
        s.commonness = double(near) / colours.size();
    }
    return out;
}

bool InsideMargin(const cv::Rect& r, cv::Size picture) {
    return r.x >= kEdgeMargin && r.y >= kEdgeMargin &&
           r.x + r.width <= picture.width - kEdgeMargin &&
           r.y + r.height <= picture.height - kEdgeMargin;
}

bool SizeFits(const cv::Rect& r, cv::Size picture) {
    const double f = double(r.area()) / (double(picture.width) * picture.height);
    return f >= kMinAreaFraction && f <= kMaxAreaFraction;
}

bool KeepsApart(const cv::Rect& r, const std::vector<cv::Rect>& others, int gap) {
    const cv::Rect grown(r.x - gap, r.y - gap, r.width + 2 * gap, r.height + 2 * gap);
    for (const cv::Rect& o : others) {
        if ((grown & o).area() > 0) return false;
    }
    return true;
}

}  // namespace qm
