/*
 * Paints icons and button faces by testing sample points against shapes. A shape is a yes/no
 * function of a point; Canvas::Fill counts the samples inside it for each pixel and blends the
 * colour in by that share, so later fills cover earlier ones. The icon functions compose such
 * fills and return a copy of the pixels, and the public functions choose among them by id. IconIds
 * and BitmapIds must stay in step with the switch statements, since an id without a case yields an
 * empty image.
 */
#include "player/resources/player_images.h"

#include "player/resources/resource_ids.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace resources {
namespace {

constexpr int kSize = 32;
// 4 x 4 = 16 samples a pixel, so cover comes in steps of 1/16.
constexpr int kSamples = 4; // per axis, for smooth edges

constexpr uint32_t kPlayGreen = 0xFF1E8C3A;
constexpr uint32_t kPauseBlue = 0xFF2A5DB0;
constexpr uint32_t kStopRed = 0xFFC0302A;
constexpr uint32_t kGlyphGrey = 0xFF303030;
constexpr uint32_t kRotateBlue = 0xFF2A6FB8;

// A shape as the set of points inside it, in pixel co-ordinates (pixel centres at +0.5).
using Shape = std::function<bool(double x, double y)>;

struct Point {
    double x;
    double y;
};

Shape Rectangle(double left, double top, double right, double bottom) {
    // Half-open on the right and bottom, so rectangles that share an edge do not both claim a
    // sample lying on it.
    return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
}

Shape Triangle(Point a, Point b, Point c) {
    return [=](double x, double y) {
        // The cross product's sign tells on which side of the line p-q the point lies.
        auto side = [&](Point p, Point q) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const double d1 = side(a, b);
        const double d2 = side(b, c);
        const double d3 = side(c, a);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        // A point inside has no two sides of opposite sign. Testing for a mix rather than for one
        // given sign lets the corners come in either winding order, and a point on an edge (0)
        // counts as inside.
        return !(negative && positive);
    };
}

Shape RoundedRectangle(double left, double top, double right, double bottom, double radius) {
    return [=](double x, double y) {
        if (x < left || x >= right || y < top || y >= bottom) {
            return false;
        }
        // The nearest point of the rectangle shrunk by the radius; only near a corner do both
        // distances differ from 0. With (1, 3, 31, 29) and radius 4, the point (2, 4) clamps to
        // (5, 7): 9 + 9 = 18 exceeds 16, so it is cut off. The radius must not exceed half of
        // either side, or clamp gets its bounds reversed.
        const double cx = std::clamp(x, left + radius, right - radius);
        const double cy = std::clamp(y, top + radius, bottom - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

// A ring segment around (cx, cy), from angle `from` over `span` degrees, clockwise on
// the screen (0 degrees points right).
Shape Arc(double cx, double cy, double inner, double outer, double from, double span) {
    return [=](double x, double y) {
        const double dx = x - cx;
        const double dy = y - cy;
        const double d2 = dx * dx + dy * dy;
        if (d2 < inner * inner || d2 > outer * outer) {
            return false;
        }
        double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi - from;
        // Brings the angle into 0..360 measured from `from`; adding 720 first keeps fmod from
        // returning a negative value. With from = -30, a point at the upper left has atan2 = -135,
        // giving -105, then 615, then 255.
        angle = std::fmod(angle + 720.0, 360.0);
        return angle <= span;
    };
}

class Canvas {
public:
    // Shapes are drawn in co-ordinates of kSize × kSize whatever the canvas's own size.
    explicit Canvas(uint32_t background = 0, int size = kSize)
        : m_size(size), m_pixels(static_cast<size_t>(size) * size, background) {}

    // Paints `colour` over what is there, weighted by the shape's cover of each pixel.
    void Fill(const Shape& shape, uint32_t colour) {
        // Shape units per pixel: a 64-pixel canvas has 0.5, so the same shapes fill it at twice
        // the detail.
        const double unit = static_cast<double>(kSize) / m_size;
        for (int py = 0; py < m_size; ++py) {
            for (int px = 0; px < m_size; ++px) {
                int inside = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel. A rectangle
                        // ending at x = 15.5 takes the first two columns of pixel 15, which is 8
                        // of 16 samples, or half cover.
                        inside += shape((px + (sx + 0.5) / kSamples) * unit,
                                        (py + (sy + 0.5) / kSamples) * unit);
                    }
                }
                if (inside > 0) {
                    Blend(m_pixels[py * m_size + px], colour,
                          static_cast<double>(inside) / (kSamples * kSamples));
                }
            }
        }
    }

    // Swaps the pixels already painted, so it must follow the fills it is meant to turn round.
    void MirrorHorizontally() {
        for (int y = 0; y < m_size; ++y) {
            std::reverse(m_pixels.begin() + y * m_size, m_pixels.begin() + (y + 1) * m_size);
        }
    }

    PixelImage Image() const { return {m_size, m_size, m_pixels}; }

private:
    // Source-over blending of straight (not premultiplied) ARGB.
    static void Blend(uint32_t& target, uint32_t colour, double cover) {
        const double sa = ((colour >> 24) & 0xFF) / 255.0 * cover;
        const double da = ((target >> 24) & 0xFF) / 255.0;
        // What the new colour leaves uncovered keeps its old alpha. Half cover of an opaque colour
        // on a transparent pixel gives oa = 0.5, stored as 128.
        const double oa = sa + da * (1.0 - sa);
        uint32_t out = static_cast<uint32_t>(std::lround(oa * 255.0)) << 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double s = ((colour >> shift) & 0xFF);
            const double d = ((target >> shift) & 0xFF);
            // Dividing by the resulting alpha undoes the weighting, so an edge over transparency
            // keeps the full colour instead of darkening towards black. With no alpha at all there
            // is nothing to divide by.
            const double o = oa > 0 ? (s * sa + d * da * (1.0 - sa)) / oa : 0.0;
            out |= static_cast<uint32_t>(std::lround(o)) << shift;
        }
        target = out;
    }

    int m_size;
    std::vector<uint32_t> m_pixels;
};

PixelImage AppIcon(int size = kSize) {
    // Four camera panes on a dark screen, with a play triangle over them.
    Canvas c(0, size);
    c.Fill(RoundedRectangle(1, 3, 31, 29, 4), 0xFF1C2A3A);
    const uint32_t pane = 0xFF4F7FB0;
    c.Fill(Rectangle(4, 6, 15.5, 15.5), pane);
    c.Fill(Rectangle(16.5, 6, 28, 15.5), pane);
    c.Fill(Rectangle(4, 16.5, 15.5, 26), pane);
    c.Fill(Rectangle(16.5, 16.5, 28, 26), pane);
    // A larger triangle in the screen's colour goes first and leaves a dark rim that sets the
    // white one off from the panes.
    c.Fill(Triangle({11.5, 8.5}, {23.5, 16}, {11.5, 23.5}), 0xFF1C2A3A);
    c.Fill(Triangle({13, 11}, {21, 16}, {13, 21}), 0xFFFFFFFF);
    return c.Image();
}

PixelImage PlayIcon() {
    Canvas c;
    c.Fill(Triangle({9, 6}, {25, 16}, {9, 26}), kPlayGreen);
    return c.Image();
}

PixelImage PauseIcon() {
    Canvas c;
    c.Fill(Rectangle(8, 7, 13, 25), kPauseBlue);
    c.Fill(Rectangle(19, 7, 24, 25), kPauseBlue);
    return c.Image();
}

PixelImage StopIcon() {
    Canvas c;
    c.Fill(Rectangle(8, 8, 24, 24), kStopRed);
    return c.Image();
}

// Skip to the next file: a triangle against a bar; the previous one is its mirror.
PixelImage NextIcon() {
    Canvas c;
    c.Fill(Triangle({7, 7}, {21, 16}, {7, 25}), kGlyphGrey);
    c.Fill(Rectangle(21, 7, 25, 25), kGlyphGrey);
    return c.Image();
}

PixelImage PreviousIcon() {
    Canvas c;
    c.Fill(Triangle({7, 7}, {21, 16}, {7, 25}), kGlyphGrey);
    c.Fill(Rectangle(21, 7, 25, 25), kGlyphGrey);
    c.MirrorHorizontally();
    return c.Image();
}

// A clockwise arrow around the centre; turning left is its mirror.
Canvas RotateRightCanvas() {
    Canvas c;
    constexpr double cx = 16;
    constexpr double cy = 17;
    constexpr double radius = 9.5;
    constexpr double half = 2;
    constexpr double end = 225; // degrees: upper left
    c.Fill(Arc(cx, cy, radius - half, radius + half, -30, end + 30), kRotateBlue);
    const double a = end * std::numbers::pi / 180.0;
    const Point direction{std::cos(a), std::sin(a)};
    // The radius direction turned by 90 degrees; with y growing downwards, (-0.71, -0.71) becomes
    // (0.71, -0.71), up and to the right.
    const Point tangent{-direction.y, direction.x}; // clockwise on the screen
    const Point base{cx + radius * direction.x, cy + radius * direction.y};
    constexpr double head = 5;
    // The head's base lies across the ring, 5 units to each side of its centre line where the ring
    // is only 2, and its tip is 8 units further along the tangent, at about (14.9, 4.6).
    c.Fill(Triangle({base.x - head * direction.x, base.y - head * direction.y},
                    {base.x + head * direction.x, base.y + head * direction.y},
                    {base.x + 8 * tangent.x, base.y + 8 * tangent.y}),
           kRotateBlue);
    return c;
}

PixelImage RotateRightIcon() {
    return RotateRightCanvas().Image();
}

PixelImage RotateLeftIcon() {
    Canvas c = RotateRightCanvas();
    c.MirrorHorizontally();
    return c.Image();
}

// The Play List button: a raised face with a list glyph, pressed with the glyph moved
// one pixel down and right.
PixelImage PlayListFace(bool pressed) {
    const uint32_t face = 0xFFE1E1E1;
    const uint32_t light = 0xFFFFFFFF;
    const uint32_t shadow = 0xFF808080;
    const uint32_t dark = 0xFF404040;
    // Starting from an opaque face keeps each pixel of the result opaque, whatever is blended over
    // it.
    Canvas c(face);
    const uint32_t topLeft = pressed ? dark : light;
    const uint32_t bottomRight = pressed ? light : dark;
    c.Fill(Rectangle(0, 0, kSize, 1), topLeft);
    c.Fill(Rectangle(0, 0, 1, kSize), topLeft);
    // Painted after the top and left lines, so the top-right and bottom-left corners take this
    // colour.
    c.Fill(Rectangle(0, kSize - 1, kSize, kSize), bottomRight);
    c.Fill(Rectangle(kSize - 1, 0, kSize, kSize), bottomRight);
    if (!pressed) {
        c.Fill(Rectangle(1, kSize - 2, kSize - 1, kSize - 1), shadow);
        c.Fill(Rectangle(kSize - 2, 1, kSize - 1, kSize - 1), shadow);
    }
    const double shift = pressed ? 1 : 0;
    for (int row = 0; row < 3; ++row) {
        // Rows start at 9, 15 and 21, each 3 high; a pressed face adds 1 to both axes.
        const double y = 9 + row * 6 + shift;
        c.Fill(Rectangle(8 + shift, y, 11 + shift, y + 3), kGlyphGrey);
        c.Fill(Rectangle(13 + shift, y, 24 + shift, y + 3), kGlyphGrey);
    }
    return c.Image();
}

} // namespace

PixelImage PaintIcon(int id) {
    switch (id) {
    case IDI_APP:
        return AppIcon();
    case IDI_PAUSE:
        return PauseIcon();
    case IDI_PLAY:
        return PlayIcon();
    case IDI_STOP:
        return StopIcon();
    case IDI_PREVIOUS:
        return PreviousIcon();
    case IDI_NEXT:
        return NextIcon();
    case IDI_ROTATE_RIGHT:
        return RotateRightIcon();
    case IDI_ROTATE_LEFT:
        return RotateLeftIcon();
    default:
        return {};
    }
}

PixelImage PaintBitmap(int id) {
    switch (id) {
    case IDB_PLAY_LIST_UP:
        return PlayListFace(false);
    case IDB_PLAY_LIST_DOWN:
        return PlayListFace(true);
    default:
        return {};
    }
}

const std::vector<int>& IconIds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<int> ids{IDI_APP,      IDI_PAUSE, IDI_PLAY,         IDI_STOP,
                                      IDI_PREVIOUS, IDI_NEXT,  IDI_ROTATE_RIGHT, IDI_ROTATE_LEFT};
    return ids;
}

const std::vector<int>& BitmapIds() {
    static const std::vector<int> ids{IDB_PLAY_LIST_UP, IDB_PLAY_LIST_DOWN};
    return ids;
}

PixelImage PaintAppIcon(int size) {
    // Canvas needs a positive size: it allocates size x size pixels and Fill divides by it.
    return size > 0 ? AppIcon(size) : PixelImage{};
}

} // namespace resources
