// For platform code only: the Qt objects behind font, icon and bitmap handles.
// GUI thread only.
#pragma once

#include "platform/ui/gdi.h"

#include <QFont>
#include <QIcon>
#include <QImage>

namespace ui {

// A handle for the font; the same font always answers the same handle, which lives
// until DeleteObject.
HFONT FontHandle(const QFont& font);
// The font of a handle; false (and `font` untouched) for a handle that is not a font.
bool FontOf(HFONT handle, QFont* font);

// New icon / bitmap handles holding a copy of the image; null for a null image.
HICON IconFromImage(const QImage& image);
HBITMAP BitmapFromImage(const QImage& image);
// The image of an icon or a bitmap handle; a null image for anything else.
QImage ImageOf(HGDIOBJ image);

} // namespace ui
