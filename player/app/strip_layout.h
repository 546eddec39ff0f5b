// The bottom strip of the main window, laid out for a client width: the seek bar with
// the time labels, the transport buttons with Load, Replay and the check boxes, and the
// recording list with Start and Del, bottom up from the client's bottom edge.
//
// The strip is measured once from the dialog template (every control's rectangle as
// first created) and then placed for any width: the seek bar and the combo box take
// the width there is; the buttons and boxes keep their sizes and their order, and the
// groups of the middle row move to a line of their own when the width does not hold
// them side by side. Pure geometry: no window is touched here.
#pragma once

#include "platform/ui/window_types.h"

#include <map>
#include <vector>

struct StripItem {
    int id = 0;
    RECT rect{}; // as created, client co-ordinates
};

// Controls that stay together, left to right.
using StripGroup = std::vector<StripItem>;

struct StripRow {
    std::vector<StripGroup> groups;
    int top = 0;    // as created: the top of its highest control
    int height = 0; // of one line
    // The control that takes the free width (0: none; the groups may then wrap).
    int stretchId = 0;
    int stretchMinimum = 0; // least width of the stretching control
};

struct StripTemplate {
    std::vector<StripRow> rows; // top to bottom
    int rightMargin = 0;        // from the strip's rightmost edge to the client's
    int bottomMargin = 0;       // from the last row to the client's bottom
};

struct StripPlacement {
    std::map<int, RECT> rects;
    int top = 0;   // top of the first row
    int width = 0; // the least client width that shows every control whole
};

// The template's strip from the controls as created: `rows` names the ids of each row's
// groups, `stretch` the id that takes the free width in that row (0: none); a control
// the dialog lacks is left out.
struct StripRowIds {
    std::vector<std::vector<int>> groups;
    int stretchId = 0;
    int stretchMinimum = 0;
};
StripTemplate MeasureStrip(const std::vector<StripRowIds>& rows, const std::map<int, RECT>& created,
                           const RECT& client);

// Places every control of the strip for a client of cx × cy.
StripPlacement PlaceStrip(const StripTemplate& strip, int cx, int cy);
