/*
 * Converts pictures between 8-bit BGR and float L*a*b*, compares them by colour distance and
 * structure, and turns the figures into a verdict. The conversions share one matrix and lookup
 * tables that are built on first use and only read afterwards. MeasureDifference converts just the
 * pixels B changes, blurs both pictures as a viewer would see them, and fills a Measure. Judge
 * works from that Measure alone, so its thresholds fit only figures taken at the same blur.
 */
#include "tools/levelgen/checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace qm {

namespace {

// sRGB (D65) to XYZ, each row divided by the white point's X, Y, Z.
constexpr float kToXyz[3][3] = {
    {0.412453f / 0.950456f, 0.357580f / 0.950456f, 0.180423f / 0.950456f},
    {0.212671f, 0.715160f, 0.072169f},
    {0.019334f / 1.088754f, 0.119193f / 1.088754f, 0.950227f / 1.088754f}};
constexpr float kLabEpsilon = 0.008856f;  // (6/29)^3
// Slope of L* for very dark pixels. 903.3 × 0.008856 is about 8, the L* at which this line meets
// the cube root curve.
constexpr float kLabKappa = 903.3f;
constexpr int kCbrtSteps = 16384;  // table of the cube root over 0..1, read with interpolation

// f(t) of the L*a*b* formulas: the cube root above kLabEpsilon, a line below.
const std::array<float, kCbrtSteps + 2>& LabFTable() {
    static const std::array<float, kCbrtSteps + 2> table = [] {
        std::array<float, kCbrtSteps + 2> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const double v = double(i) / kCbrtSteps;
            t[i] = static_cast<float>(v > kLabEpsilon ? std::cbrt(v) : 7.787 * v + 16.0 / 116);
        }
        return t;
    }();
    return table;
}

inline float LabF(float v) {
    // Clamping keeps the index inside the table even when rounding lifts white a little above 1.
    // For v = 1 the index is 16384 and its neighbour 16385, which is why the table has two entries
    // more than its steps.
    const float x = std::clamp(v, 0.f, 1.f) * kCbrtSteps;
    const int i = static_cast<int>(x);
    const float w = x - static_cast<float>(i);
    const auto& t = LabFTable();
    return t[static_cast<size_t>(i)] +
           w * (t[static_cast<size_t>(i) + 1] - t[static_cast<size_t>(i)]);
}

// Pixels come in BGR order. Each row of kToXyz sums to 1, so a grey pixel gives three equal f
// values and a* and b* of about 0.
inline cv::Vec3f PixelToLab(const cv::Vec3b& p, const std::array<float, 256>& linear) {
    const float b = linear[p[0]], g = linear[p[1]], r = linear[p[2]];
    const float fx = LabF(kToXyz[0][0] * r + kToXyz[0][1] * g + kToXyz[0][2] * b);
    const float yy = kToXyz[1][0] * r + kToXyz[1][1] * g + kToXyz[1][2] * b;
    const float fy = LabF(yy);
    const float fz = LabF(kToXyz[2][0] * r + kToXyz[2][1] * g + kToXyz[2][2] * b);
    const float l = yy > kLabEpsilon ? 116 * fy - 16 : kLabKappa * yy;
    return cv::Vec3f(l, 500 * (fx - fy), 200 * (fy - fz));
}

}  // namespace

const std::array<float, 256>& SrgbToLinear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const double v = i / 255.0;
            t[i] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// Each entry covers 1/4096 of the light range and holds the sRGB value at its middle. The curve is
// steepest near black, where one step is 12.92 × 255 / 4096, about 0.8 of an sRGB level, so no
// level is skipped.
uchar LinearToSrgb(float linear) {
    static const std::array<uchar, 4096> table = [] {
        std::array<uchar, 4096> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const double v = (i + 0.5) / t.size();
            const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[i] = cv::saturate_cast<uchar>(s * 255);
        }
        return t;
    }();
    // The upper bound stays just below 1 because 1 × 4096 would index one past the end; 0.99999
    // lands on entry 4095.
    return table[static_cast<size_t>(std::clamp(linear, 0.f, 0.99999f) * 4096)];
}

cv::Mat ToLab(const cv::Mat& bgr) {
    // Computed here rather than by cvtColor: OpenCV builds its L*a*b* tables on first use at a
    // cost of more than a tenth of a second, a tenth of what a whole level takes.
    CV_Assert(bgr.type() == CV_8UC3);
    const std::array<float, 256>& linear = SrgbToLinear();
    cv::Mat lab(bgr.size(), CV_32FC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* p = bgr.ptr<cv::Vec3b>(y);
        auto* o = lab.ptr<cv::Vec3f>(y);
        for (int x = 0; x < bgr.cols; ++x)
            o[x] = PixelToLab(p[x], linear);
    }
    return lab;
}

cv::Mat ToLabOver(const cv::Mat& bgrB, const cv::Mat& bgrA, const cv::Mat& labA) {
    CV_Assert(bgrB.type() == CV_8UC3 && bgrA.size() == bgrB.size() && labA.size() == bgrB.size());
    const std::array<float, 256>& linear = SrgbToLinear();
    // A copy, so the caller's labA stays as it is. It must be CV_32FC3, since its rows are written
    // as three floats a pixel. Unchanged pixels keep exactly A's values, which makes their
    // difference exactly zero later on.
    cv::Mat lab = labA.clone();
    for (int y = 0; y < bgrB.rows; ++y) {
        const auto* p = bgrB.ptr<cv::Vec3b>(y);
        const auto* q = bgrA.ptr<cv::Vec3b>(y);
        auto* o = lab.ptr<cv::Vec3f>(y);
        for (int x = 0; x < bgrB.cols; ++x) {
            if (p[x] != q[x]) o[x] = PixelToLab(p[x], linear);
        }
    }
    return lab;
}

cv::Mat FromLab(const cv::Mat& lab) {
    CV_Assert(lab.type() == CV_32FC3);
    // XYZ (over the white point) to linear sRGB.
    static const cv::Matx33f kToRgb = [] {
        cv::Matx33f m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m(i, j) = kToXyz[i][j];
        return m.inv();
    }();
    // Undoes LabF: 6/29 is the cube root of kLabEpsilon, so the same two branches apply. Colours
    // outside sRGB come out of the matrix below 0 or above 1 and are clipped by LinearToSrgb.
    auto inverseF = [](float f) { return f > 6.f / 29 ? f * f * f : (f - 16.f / 116) / 7.787f; };
    cv::Mat bgr(lab.size(), CV_8UC3);
    for (int y = 0; y < lab.rows; ++y) {
        const auto* p = lab.ptr<cv::Vec3f>(y);
        auto* o = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < lab.cols; ++x) {
            const float fy = (p[x][0] + 16) / 116;
            // The switch lies at L* of about 8, as in PixelToLab. For L* = 50, fy is 66 / 116 =
            // 0.569 and Y its cube, 0.184.
            const float yy = p[x][0] > kLabKappa * kLabEpsilon ? fy * fy * fy : p[x][0] / kLabKappa;
            const cv::Vec3f xyz(inverseF(fy + p[x][1] / 500), yy, inverseF(fy - p[x][2] / 200));
            const cv::Vec3f rgb = kToRgb * xyz;
            o[x] = cv::Vec3b(LinearToSrgb(rgb[2]), LinearToSrgb(rgb[1]), LinearToSrgb(rgb[0]));
        }
    }
    return bgr;
}

cv::Mat LightnessGradient(const cv::Mat& lab, double smoothing) {
    cv::Mat l, gx, gy, magnitude;
    cv::extractChannel(lab, l, 0);
    // With an empty kernel size OpenCV derives the window from σ, which must then be above 0,
    // hence the test. The blur works on the extracted channel, so lab is not touched.
    if (smoothing > 0) cv::GaussianBlur(l, l, cv::Size(0, 0), smoothing);
    cv::Sobel(l, gx, CV_32F, 1, 0, 3, 0.25);  // ¼: the 3 × 3 kernel weighs 4 pixel steps
    cv::Sobel(l, gy, CV_32F, 0, 1, 3, 0.25);
    cv::magnitude(gx, gy, magnitude);
    return magnitude;
}

double DeltaE2000(const cv::Vec3f& p, const cv::Vec3f& q) {
    // Sharma, Wu and Dalal's formulation.
    constexpr double kPi = 3.14159265358979323846;
    const double l1 = p[0], a1 = p[1], b1 = p[2];
    const double l2 = q[0], a2 = q[1], b2 = q[2];
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double cBar = (c1 + c2) / 2;
    auto pow7 = [](double v) {
        const double v2 = v * v;
        return v2 * v2 * v2 * v;
    };
    const double cBar7 = pow7(cBar);
    // g is 0.5 for greys and falls towards 0 for vivid colours, so a* is stretched most near
    // neutral. It depends on the plain chroma, which is why chroma is computed again after the
    // stretch.
    const double g = 0.5 * (1 - std::sqrt(cBar7 / (cBar7 + 6103515625.0)));  // 25^7
    const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
    auto hue = [&](double b, double ap) {
        if (b == 0 && ap == 0) return 0.0;
        double h = std::atan2(b, ap) * 180 / kPi;
        return h < 0 ? h + 360 : h;
    };
    const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
    const double dLp = l2 - l1, dCp = c2p - c1p;
    // The hue difference goes the short way round: from 350° to 10° it is -340, which becomes 20.
    // With a grey on either side hue means nothing and it stays 0.
    double dhp = 0;
    if (c1p * c2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180) dhp -= 360;
        if (dhp < -180) dhp += 360;
    }
    const double dHp = 2 * std::sqrt(c1p * c2p) * std::sin(dhp * kPi / 360);
    const double lBarp = (l1 + l2) / 2, cBarp = (c1p + c2p) / 2;
    double hBarp = h1p + h2p;
    // The mean hue must also lie on the short side: 350° and 10° give 0, not 180. When one colour
    // is grey its hue is 0, so the plain sum is the other colour's hue.
    if (c1p * c2p != 0) {
        if (std::abs(h1p - h2p) <= 180) {
            hBarp /= 2;
        } else {
            hBarp = (h1p + h2p < 360) ? (h1p + h2p + 360) / 2 : (h1p + h2p - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos((hBarp - 30) * kPi / 180) +
                     0.24 * std::cos(2 * hBarp * kPi / 180) +
                     0.32 * std::cos((3 * hBarp + 6) * kPi / 180) -
                     0.20 * std::cos((4 * hBarp - 63) * kPi / 180);
    const double dThetaArg = (hBarp - 275) / 25;
    // Peaks at a mean hue of 275° (blue), where rt ties the chroma and hue terms together; far
    // from there it is close to 0.
    const double dTheta = 30 * std::exp(-dThetaArg * dThetaArg);
    const double cBarp7 = pow7(cBarp);
    const double rc = 2 * std::sqrt(cBarp7 / (cBarp7 + 6103515625.0));
    const double l50 = (lBarp - 50) * (lBarp - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    // The same chroma step counts less between vivid colours: at a mean chroma of 50 it is divided
    // by 3.25.
    const double sc = 1 + 0.045 * cBarp;
    const double sh = 1 + 0.015 * cBarp * t;
    const double rt = -std::sin(2 * dTheta * kPi / 180) * rc;
    const double x = dLp / sl, y = dCp / sc, z = dHp / sh;
    return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

cv::Mat DeltaE2000(const cv::Mat& lab1, const cv::Mat& lab2) {
    cv::Mat out(lab1.size(), CV_32F);
    for (int y = 0; y < lab1.rows; ++y) {
        const auto* p = lab1.ptr<cv::Vec3f>(y);
        const auto* q = lab2.ptr<cv::Vec3f>(y);
        auto* o = out.ptr<float>(y);
        for (int x = 0; x < lab1.cols; ++x) {
            // Equal pixels skip the costly formula, which pays off because an edit leaves much of
            // its window unchanged.
            o[x] = (p[x] == q[x]) ? 0.f : static_cast<float>(DeltaE2000(p[x], q[x]));
        }
    }
    return out;
}

double Ssim(const cv::Mat& a, const cv::Mat& b) {
    // Constants for a value range of 100 (L*).
    const double c1 = (0.01 * 100) * (0.01 * 100), c2 = (0.03 * 100) * (0.03 * 100);
    cv::Mat muA, muB, aa, bb, ab;
    const cv::Size win(11, 11);
    cv::GaussianBlur(a, muA, win, 1.5);
    cv::GaussianBlur(b, muB, win, 1.5);
    // Blurred squares minus squared means give the local variances, and the blurred product minus
    // the product of means gives the covariance. The constants c1 = 1 and c2 = 9 keep the quotient
    // defined where both pictures are flat; equal flat areas score 1.
    cv::GaussianBlur(a.mul(a), aa, win, 1.5);
    cv::GaussianBlur(b.mul(b), bb, win, 1.5);
    cv::GaussianBlur(a.mul(b), ab, win, 1.5);
    cv::Mat muA2 = muA.mul(muA), muB2 = muB.mul(muB), muAB = muA.mul(muB);
    cv::Mat num = (2 * muAB + c1).mul(2 * (ab - muAB) + c2);
    cv::Mat den = (muA2 + muB2 + c1).mul((aa - muA2) + (bb - muB2) + c2);
    cv::Mat map;
    cv::divide(num, den, map);
    return cv::mean(map)[0];
}

Measure MeasureDifference(const cv::Mat& a, const cv::Mat& labA, const cv::Mat& b,
                          const cv::Rect& rect, const cv::Mat& alpha, const cv::Mat& seenLabA) {
    Measure m;
    // Compared as a player sees them, a little blurred: the picture is shown at about its own
    // size or smaller, so a texture swapped for a like one (gravel for gravel) counts as
    // unchanged, however different its pixels are.
    const cv::Rect around = cv::Rect(rect.x - 8, rect.y - 8, rect.width + 16, rect.height + 16) &
                            cv::Rect(0, 0, a.cols, a.rows);
    // `rect` must lie inside the picture, because only the band is clipped. A 60 × 40 rectangle at
    // (100, 100) gets a 76 × 56 band at (92, 92), and inner starts at (8, 8). The 8 pixels are
    // four times kViewBlur, so a larger blur needs a wider band.
    const cv::Rect inner = rect - around.tl();
    cv::Mat seenA, seenB;
    const cv::Mat labBaround = ToLabOver(b(around), a(around), labA(around));
    if (!seenLabA.empty()) {
        // The blur is linear: B seen is A seen plus the change seen, and the change is nothing
        // near the band's edge, so only the change needs blurring here.
        seenA = seenLabA(around);
        cv::Mat change = labBaround - labA(around), seenChange;
        cv::GaussianBlur(change, seenChange, cv::Size(0, 0), kViewBlur, 0, cv::BORDER_CONSTANT);
        seenB = seenA + seenChange;
    } else {
        cv::GaussianBlur(labA(around), seenA, cv::Size(0, 0), kViewBlur);
        cv::GaussianBlur(labBaround, seenB, cv::Size(0, 0), kViewBlur);
    }
    // Cut to the rectangle only after blurring, so that pixels at its edge have mixed with their
    // real neighbours.
    const cv::Mat labAr = seenA(inner), labB = seenB(inner);
    cv::Mat covered = alpha >= 128;
    {
        // Colour distance at half size: after the blur the picture holds no finer detail, and
        // CIEDE2000 is the costliest part of a candidate's measuring. Each half-size pixel
        // stands for four.
        const cv::Size half(std::max(1, inner.width / 2), std::max(1, inner.height / 2));
        cv::Mat smallA, smallB, smallAlpha;
        cv::resize(labAr, smallA, half, 0, 0, cv::INTER_AREA);
        cv::resize(labB, smallB, half, 0, 0, cv::INTER_AREA);
        cv::resize(alpha, smallAlpha, half, 0, 0, cv::INTER_AREA);
        const cv::Mat de = DeltaE2000(smallA, smallB);
        // Turns a count of half-size pixels back into full-size ones. It is 4 for even sides and a
        // little more for odd ones: 101 × 61 gives 6161 / 1500, about 4.1.
        const double scale = double(inner.area()) / half.area();
        // If no pixel is covered, the mean is 0 and Judge calls the difference too subtle. The
        // changed area below is counted over the whole rectangle, covered or not.
        m.meanDeltaE = cv::mean(de, smallAlpha >= 128)[0];
        m.changedArea = scale * cv::countNonZero(de > kSeenDeltaE);
    }
    std::vector<cv::Mat> la, lb;
    cv::split(labAr, la);
    cv::split(labB, lb);
    m.ssimLightness = Ssim(la[0], lb[0]);
    cv::Mat dl;
    cv::absdiff(la[0], lb[0], dl);
    m.meanDeltaL = cv::mean(dl, covered)[0];

    // B may differ from A only where the overlay has some alpha: checked over the rectangle
    // and the band `around` it.
    cv::Mat diff, anyDiff;
    cv::absdiff(a(around), b(around), diff);
    // Adds the three channel differences into one. The 8-bit sum saturates at 255 and cannot wrap
    // to 0, so even a change of 1 in a single channel is found.
    cv::transform(diff, anyDiff, cv::Matx13f(1, 1, 1));
    cv::Mat outside(around.size(), CV_8U, cv::Scalar(255));
    // Any alpha above 0 permits a change here, unlike the half alpha that `covered` asks for. The
    // comparison uses the unblurred pixels, since a blur would carry changes across the mask's
    // edge.
    outside(inner).setTo(0, alpha > 0);
    m.outsideChanged = cv::countNonZero((anyDiff > 0) & outside);
    return m;
}

// The first test that fails gives the reason, so a stray pixel outside the mask outweighs
// everything else.
std::string Judge(const Measure& m, bool colourOnly) {
    if (m.outsideChanged > 0) return "changes pixels outside its mask";
    // A rectangle of 60 × 40 holds 2400 pixels, so it fails on area however strong its change is.
    if (m.meanDeltaE < kMinMeanDeltaE || m.changedArea < kMinChangedArea) return "too subtle";
    if (m.meanDeltaE > kMaxMeanDeltaE) return "glaring";
    if (!colourOnly) {
        // Either a changed structure or a lightness shift is enough. An SSIM of 0.95 passes with a
        // mean shift of 6 L* and fails with one of 3.
        if (m.ssimLightness > kMaxSsim && m.meanDeltaL < kMinDeltaL) {
            return "invisible without colour vision";
        }
    }
    return {};
}

}  // namespace qm
