/*
 * Turns control rectangles measured once into positions for any client size. MeasureStrip sorts
 * the created rectangles into rows and groups and takes the margins; PlaceStrip lays the rows out
 * from y = 0, each either stretched or wrapped, and then shifts them all down to the client's
 * bottom edge. No state is kept between calls, and each placement starts from the created
 * rectangles, so repeated resizing adds up no error.
 */
#include "player/app/strip_layout.h"

#include <algorithm>
#include <climits>

namespace {

// Rows of groups that wrap keep this much between their lines.
constexpr int kLineGap = 2;

void OffsetRectBy(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Takes the first item as the leftmost, so a group must be listed left to right and must not be
// empty; MeasureStrip drops empty groups.
int Left(const StripGroup& group) {
    return group.front().rect.left;
}

int Right(const StripGroup& group) {
    int right = INT_MIN;
    for (const StripItem& item : group) {
        right = std::max<int>(right, item.rect.right);
    }
    return right;
}

int RowLeft(const StripRow& row) {
    return Left(row.groups.front());
}

int RowRight(const StripRow& row) {
    return Right(row.groups.back());
}

// The pointer leads into the row and lasts only as long as it does. Null means the dialog lacks
// the control, and PlaceStrip then wraps the row instead.
const StripItem* FindStretch(const StripRow& row) {
    for (const StripGroup& group : row.groups) {
        for (const StripItem& item : group) {
            if (item.id == row.stretchId) {
                return &item;
            }
        }
    }
    return nullptr;
}

// How much wider than created the stretching control is at client width cx.
int StretchDelta(const StripTemplate& strip, const StripRow& row, const StripItem& stretch,
                 int cx) {
    const int created = stretch.rect.right - stretch.rect.left;
    const int free = cx - strip.rightMargin - RowRight(row);
    // Negative when the control shrinks, but never past its minimum. Created 300 wide with minimum
    // 120, row right edge 600, margin 10: a client of 500 gives -110, so 190 wide; a client of 400
    // would give -210 but is held at -180, so 120 wide.
    return std::max(free, row.stretchMinimum - created);
}

// The row on one line, the stretching control taking the free width; answers the least
// client width the row needs.
int PlaceStretchRow(const StripTemplate& strip, const StripRow& row, const StripItem& stretch,
                    int cx, int top, StripPlacement& out) {
    const int delta = StretchDelta(strip, row, stretch, cx);
    for (const StripGroup& group : row.groups) {
        for (const StripItem& item : group) {
            RECT r = item.rect;
            OffsetRectBy(r, 0, top - row.top);
            if (item.id == row.stretchId) {
                r.right += delta;
            } else if (item.rect.left >= stretch.rect.right) {
                r.left += delta;
                r.right += delta;
            }
            out.rects[item.id] = r;
        }
    }
    const int created = stretch.rect.right - stretch.rect.left;
    // The created row with the stretching control cut to its minimum: 600 - (300 - 120) + 10 = 430
    // in the example above.
    return RowRight(row) - (created - row.stretchMinimum) + strip.rightMargin;
}

// The groups side by side while they fit, each further one on a line of its own below;
// answers the number of lines.
int PlaceWrappingRow(const StripTemplate& strip, const StripRow& row, int cx, int top,
                     StripPlacement& out) {
    const int left = RowLeft(row);
    const int limit = cx - strip.rightMargin;
    int lines = 1;
    int x = left;
    for (size_t g = 0; g < row.groups.size(); ++g) {
        const StripGroup& group = row.groups[g];
        const int width = Right(group) - Left(group);
        int at = x;
        // The first group stays on the first line even when it is too wide. A further one keeps
        // its created gap to the group before it, or starts again at the row's left edge; a later
        // group may then join it on that line.
        if (g > 0) {
            at += Left(group) - Right(row.groups[g - 1]);
            // With left 10, widths 200 and 150, a gap of 20 and margin 10, the second group ends
            // at 380: it fits a client of 390 and wraps at 389.
            if (at + width > limit) {
                ++lines;
                at = left;
            }
        }
        const int lineTop = top + (lines - 1) * (row.height + kLineGap);
        for (const StripItem& item : group) {
            RECT r = item.rect;
            OffsetRectBy(r, at - Left(group), lineTop - row.top);
            out.rects[item.id] = r;
        }
        x = at + width;
    }
    return lines;
}

int WidestGroup(const StripRow& row) {
    int widest = 0;
    for (const StripGroup& group : row.groups) {
        widest = std::max(widest, Right(group) - Left(group));
    }
    return widest;
}

} // namespace

StripTemplate MeasureStrip(const std::vector<StripRowIds>& rows, const std::map<int, RECT>& created,
                           const RECT& client) {
    StripTemplate strip;
    int rightmost = INT_MIN;
    int bottom = INT_MIN;
    for (const StripRowIds& ids : rows) {
        StripRow row;
        row.stretchId = ids.stretchId;
        row.stretchMinimum = ids.stretchMinimum;
        int top = INT_MAX;
        int rowBottom = INT_MIN;
        for (const std::vector<int>& groupIds : ids.groups) {
            StripGroup group;
            for (int id : groupIds) {
                const auto found = created.find(id);
                if (found == created.end()) {
                    continue;
                }
                group.push_back(StripItem{id, found->second});
                top = std::min<int>(top, found->second.top);
                rowBottom = std::max<int>(rowBottom, found->second.bottom);
                // Taken over all rows, so that every row shares one right margin.
                rightmost = std::max<int>(rightmost, found->second.right);
            }
            if (!group.empty()) {
                row.groups.push_back(std::move(group));
            }
        }
        // A row with no control present is dropped and so leaves no gap in the placement.
        if (row.groups.empty()) {
            continue;
        }
        row.top = top;
        row.height = rowBottom - top;
        bottom = std::max(bottom, rowBottom);
        strip.rows.push_back(std::move(row));
    }
    // Without a row both extremes still hold INT_MIN, so the margins keep their zeros.
    if (!strip.rows.empty()) {
        strip.rightMargin = std::max<int>(0, client.right - rightmost);
        strip.bottomMargin = std::max<int>(0, client.bottom - bottom);
    }
    return strip;
}

StripPlacement PlaceStrip(const StripTemplate& strip, int cx, int cy) {
    StripPlacement out;
    // Top down with the created gaps between rows; the whole strip then moves so that
    // its last row keeps the bottom margin.
    int top = 0;
    int previousBottom = 0;
    for (size_t r = 0; r < strip.rows.size(); ++r) {
        const StripRow& row = strip.rows[r];
        if (r > 0) {
            // A row created at 126 below one spanning 100 to 120 keeps its gap of 6: if the upper
            // row wraps to two lines, it ends at 20 + 2 + 20 = 42 and this one starts at 48.
            top = previousBottom + (row.top - (strip.rows[r - 1].top + strip.rows[r - 1].height));
        }
        int width = 0;
        int lines = 1;
        if (const StripItem* stretch = row.stretchId ? FindStretch(row) : nullptr) {
            width = PlaceStretchRow(strip, row, *stretch, cx, top, out);
        } else {
            lines = PlaceWrappingRow(strip, row, cx, top, out);
            // A wrapping row needs only its widest group to fit, as each group can have a line to
            // itself.
            width = RowLeft(row) + WidestGroup(row) + strip.rightMargin;
        }
        out.width = std::max(out.width, width);
        previousBottom = top + lines * row.height + (lines - 1) * kLineGap;
    }
    // For a client 400 high, bottom margin 8 and rows ending at 68, the shift is 324. Extra lines
    // therefore push the strip's top up, not its bottom down. It is also the first row's top, as
    // that row was laid out at 0.
    const int shift = cy - strip.bottomMargin - previousBottom;
    for (auto& [id, rect] : out.rects) {
        OffsetRectBy(rect, 0, shift);
    }
    out.top = shift;
    return out;
}
