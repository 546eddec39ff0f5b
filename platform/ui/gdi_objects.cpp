// Font, icon and bitmap handles, the program's image resources, device contexts for
// measuring text, and the messages every window answers about its font and icon.
#include "platform/ui/qt_gdi.h"
#include "platform/ui/window_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QVariant>

#include <map>
#include <memory>
#include <unordered_map>
#include <variant>

namespace ui {
namespace {

// Hands out handles that are keys into one table of variants, so each use looks the number up and
// checks its kind instead of following a pointer. Registered images are kept apart by id and
// become handles only when they are loaded. Fonts are shared between callers by their key and
// LoadIcon's icons by id, while other images and device contexts get a handle of their own that
// lasts until it is deleted. A context stores the handle of its font, which is resolved again at
// each measurement. All of this state sits in one object without a lock.
struct FontObject {
    QFont font;
};
struct ImageObject {
    // Tells icons from bitmaps, which are stored alike: DestroyIcon takes only the first and
    // DeleteObject only the second.
    bool icon;
    QImage image;
};
struct DcObject {
    HWND hwnd;
    HFONT font;
};
using Object = std::variant<FontObject, ImageObject, DcObject>;

// GUI thread only, as every user of these handles is.
struct Objects {
    // Owns the objects. fontByKey and sharedIcons merely point into it by handle, so an entry
    // erased here must leave them too, or they would hand out a dead handle.
    std::unordered_map<uintptr_t, Object> byHandle;
    std::map<QString, HFONT> fontByKey;
    std::map<int, QImage> iconResources;
    std::map<int, QImage> bitmapResources;
    std::map<int, HICON> sharedIcons;
    // Only counts up, so the handle of a deleted object isn't given to a new one and a stale
    // handle finds nothing.
    uintptr_t next = 0x7100000;
};

Objects& TheObjects() {
    static Objects objects;
    return objects;
}

// Null for an unknown handle and for one of another kind. The pointer survives additions, since
// rehashing an unordered_map doesn't move its elements, but not the erasure of its entry.
template <typename T> T* Lookup(const void* handle) {
    Objects& objects = TheObjects();
    auto it = objects.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.byHandle.end() ? nullptr : std::get_if<T>(&it->second);
}

void* Add(Object object) {
    Objects& objects = TheObjects();
    const uintptr_t handle = objects.next;
    objects.next += 4;
    objects.byHandle.emplace(handle, std::move(object));
    return reinterpret_cast<void*>(handle);
}

QImage FromPixels(int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The index is computed as size_t, so large images don't overflow int. In a
            // 4-pixel-wide image, x 1 of row 2 is element 2 * 4 + 1 = 9.
            row[x] = argb[static_cast<size_t>(y) * width + x];
        }
    }
    return image;
}

QImage FromData(const void* data, size_t size) {
    QImage image;
    // The length is passed on as an int, hence the upper limit. Data that is empty, too long or
    // not decodable leaves a null image, which callers test for.
    if (data && size > 0 && size <= static_cast<size_t>(INT32_MAX)) {
        image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size));
    }
    return image;
}

const QImage* Resource(const std::map<int, QImage>& table, const char* name) {
    // MAKEINTRESOURCE(0) is a null pointer, so id 0 can't be looked up. MAKEINTRESOURCE also keeps
    // only a WORD, which limits the ids that can be reached to 1 to 65535.
    if (!name || !IS_INTRESOURCE(name)) {
        return nullptr;
    }
    auto it = table.find(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
    return it == table.end() ? nullptr : &it->second;
}

// A side of 0 or less keeps the image's own size, and proportions aren't preserved: 32 x 32 with
// cx 16 and cy 0 gives 16 x 32.
QImage Scaled(const QImage& image, int cx, int cy) {
    if (cx <= 0 && cy <= 0) {
        return image;
    }
    return image.scaled(cx > 0 ? cx : image.width(), cy > 0 ? cy : image.height(),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QFont WindowFont(HWND hwnd) {
    if (QWidget* widget = WidgetFromHwnd(hwnd)) {
        return widget->font();
    }
    return QApplication::font();
}

// Remembers the application's font as it was at the first call and makes a new handle only if the
// old one no longer resolves. DeleteObject compares against it to spare the stock font.
HFONT StockFont() {
    static HFONT stock = nullptr;
    QFont font;
    if (!stock || !FontOf(stock, &font)) {
        stock = FontHandle(QApplication::font());
    }
    return stock;
}

// Names of dynamic properties on the widget. They keep the icon handles with the window, so no
// separate table has to be cleaned up when it goes.
const char* const kBigIcon = "quenloBigIcon";
const char* const kSmallIcon = "quenloSmallIcon";

} // namespace

// Equal keys give the same handle, so asking a window for its font again and again doesn't grow
// the table.
HFONT FontHandle(const QFont& font) {
    Objects& objects = TheObjects();
    const QString key = font.key();
    if (auto it = objects.fontByKey.find(key); it != objects.fontByKey.end()) {
        return it->second;
    }
    auto handle = static_cast<HFONT>(Add(FontObject{font}));
    objects.fontByKey[key] = handle;
    return handle;
}

bool FontOf(HFONT handle, QFont* font) {
    const FontObject* object = Lookup<FontObject>(handle);
    if (!object) {
        return false;
    }
    *font = object->font;
    return true;
}

// A null image gives a null handle. This is how failed decoding and bad sizes reach the callers of
// the Create functions.
HICON IconFromImage(const QImage& image) {
    return image.isNull() ? nullptr : static_cast<HICON>(Add(ImageObject{true, image}));
}

HBITMAP BitmapFromImage(const QImage& image) {
    return image.isNull() ? nullptr : static_cast<HBITMAP>(Add(ImageObject{false, image}));
}

QImage ImageOf(HGDIOBJ image) {
    const ImageObject* object = Lookup<ImageObject>(image);
    return object ? object->image : QImage();
}

// A null image measures 0 by 0, which covers unknown handles and those of fonts or contexts.
SIZE ImageSize(HGDIOBJ image) {
    const QImage picture = ImageOf(image);
    return SIZE{picture.width(), picture.height()};
}

bool RegisterIconResource(int id, const std::vector<unsigned char>& encoded) {
    QImage image = FromData(encoded.data(), encoded.size());
    if (image.isNull()) {
        return false;
    }
    TheObjects().iconResources[id] = std::move(image);
    // Makes the next LoadIcon build a handle from the new image. The earlier handle still resolves
    // to the old image, but DestroyIcon no longer counts it as shared.
    TheObjects().sharedIcons.erase(id);
    return true;
}

bool RegisterIconResource(int id, int width, int height, const std::vector<uint32_t>& argb) {
    // The count must match exactly, 256 values for 16 x 16, because FromPixels reads width *
    // height values without knowing the vector's length.
    if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) {
        return false;
    }
    TheObjects().iconResources[id] = FromPixels(width, height, argb.data());
    TheObjects().sharedIcons.erase(id);
    return true;
}

bool RegisterBitmapResource(int id, const std::vector<unsigned char>& encoded) {
    QImage image = FromData(encoded.data(), encoded.size());
    if (image.isNull()) {
        return false;
    }
    TheObjects().bitmapResources[id] = std::move(image);
    return true;
}

bool RegisterBitmapResource(int id, int width, int height, const std::vector<uint32_t>& argb) {
    if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) {
        return false;
    }
    TheObjects().bitmapResources[id] = FromPixels(width, height, argb.data());
    return true;
}

SIZE MeasureText(HWND window, const std::string& text) {
    const QFontMetrics metrics(WindowFont(window));
    // The height is that of one line in the font, whatever the text: an empty string measures 0
    // wide but still a full line high.
    return SIZE{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

namespace detail {

// True means the message was answered and result is set. False, for an unknown window or another
// message, leaves result untouched.
bool DefaultObjectMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    QWidget* widget = WidgetFromHwnd(hwnd);
    if (!widget) {
        return false;
    }
    switch (message) {
    case WM_SETFONT: {
        QFont font;
        // A handle that isn't a font, 0 included, leaves the widget's font alone, yet the message
        // still counts as answered.
        if (FontOf(reinterpret_cast<HFONT>(wParam), &font)) {
            widget->setFont(font);
            if (LOWORD(static_cast<uintptr_t>(lParam))) {
                widget->update();
            }
        }
        *result = 0;
        return true;
    }
    case WM_GETFONT:
        *result = reinterpret_cast<LRESULT>(FontHandle(widget->font()));
        return true;
    case WM_SETICON: {
        // Anything other than ICON_BIG is treated as the small icon.
        const char* property = wParam == ICON_BIG ? kBigIcon : kSmallIcon;
        *result = static_cast<LRESULT>(widget->property(property).toULongLong());
        // Stored after the previous handle was read for the answer and before the window's icon is
        // chosen, so that the choice sees the new value. Clearing the big icon with 0 thus falls
        // back to the small one, and a new small icon changes nothing visible while a big one is
        // set.
        widget->setProperty(property, QVariant::fromValue(static_cast<qulonglong>(lParam)));
        // The toolkit has one window icon: the big one, else the small one.
        const QImage image = ImageOf(reinterpret_cast<HGDIOBJ>(
            widget->property(kBigIcon).toULongLong() ? widget->property(kBigIcon).toULongLong()
                                                     : widget->property(kSmallIcon).toULongLong()));
        // Child widgets only remember the handle; the picture is applied to top-level windows.
        if (widget->isWindow()) {
            widget->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        }
        return true;
    }
    case WM_GETICON:
        *result = static_cast<LRESULT>(
            widget->property(wParam == ICON_BIG ? kBigIcon : kSmallIcon).toULongLong());
        return true;
    default:
        return false;
    }
}

} // namespace detail
} // namespace ui

using namespace ui;

HICON CreateIconFromImageData(const void* data, size_t size) {
    return IconFromImage(FromData(data, size));
}

HICON CreateIconFromPixels(int width, int height, const uint32_t* argb) {
    return IconFromImage(FromPixels(width, height, argb));
}

HICON LoadIcon(HINSTANCE, const char* name) {
    const QImage* image = Resource(TheObjects().iconResources, name);
    if (!image) {
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    // A reference into the map: the handle made below is stored through it, and later calls find
    // it.
    HICON& shared = TheObjects().sharedIcons[id];
    if (!shared) {
        shared = IconFromImage(*image);
    }
    return shared;
}

HBITMAP LoadBitmap(HINSTANCE, const char* name) {
    const QImage* image = Resource(TheObjects().bitmapResources, name);
    return image ? BitmapFromImage(*image) : nullptr;
}

HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_ICON) {
        // Only an unscaled request can share. With a size given, LR_SHARED is ignored and the
        // caller gets an icon of its own to destroy.
        if ((flags & LR_SHARED) && cx <= 0 && cy <= 0) {
            return LoadIcon(instance, name);
        }
        const QImage* image = Resource(TheObjects().iconResources, name);
        return image ? IconFromImage(Scaled(*image, cx, cy)) : nullptr;
    }
    if (type == IMAGE_BITMAP) {
        const QImage* image = Resource(TheObjects().bitmapResources, name);
        return image ? BitmapFromImage(Scaled(*image, cx, cy)) : nullptr;
    }
    return nullptr;
}

BOOL DestroyIcon(HICON icon) {
    const ImageObject* object = Lookup<ImageObject>(icon);
    if (!object || !object->icon) {
        return FALSE;
    }
    // Compares handles rather than ids, so an icon made by LoadImage from the same resource isn't
    // taken for the shared one.
    for (const auto& [id, shared] : TheObjects().sharedIcons) {
        if (shared == icon) {
            return TRUE; // shared icons live as long as the program
        }
    }
    TheObjects().byHandle.erase(reinterpret_cast<uintptr_t>(icon));
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    Objects& objects = TheObjects();
    const auto key = reinterpret_cast<uintptr_t>(object);
    auto it = objects.byHandle.find(key);
    if (it == objects.byHandle.end()) {
        return FALSE;
    }
    if (const auto* font = std::get_if<FontObject>(&it->second)) {
        // StockFont may add an entry, and a rehash would invalidate the iterator. The font pointer
        // stays valid, and the erasure at the end goes by key for that reason.
        if (object == StockFont()) {
            return TRUE;
        }
        // Without this, FontHandle would go on answering the deleted handle for an equal font.
        objects.fontByKey.erase(font->font.key());
    } else if (const auto* image = std::get_if<ImageObject>(&it->second)) {
        if (image->icon) {
            return FALSE; // DestroyIcon
        }
    } else {
        return FALSE;
    }
    objects.byHandle.erase(key);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !WidgetFromHwnd(hwnd)) {
        return nullptr;
    }
    // Takes the window's font as it is now; a later WM_SETFONT doesn't reach this context. Each
    // call adds an entry that stays until ReleaseDC.
    return static_cast<HDC>(Add(DcObject{hwnd, FontHandle(WindowFont(hwnd))}));
}

// The window isn't compared. Only the context goes; the font selected into it remains.
int ReleaseDC(HWND, HDC dc) {
    if (!Lookup<DcObject>(dc)) {
        return 0;
    }
    TheObjects().byHandle.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcObject* context = Lookup<DcObject>(dc);
    // Only fonts can be selected; after a null answer the context keeps its font.
    if (!context || !Lookup<FontObject>(object)) {
        return nullptr;
    }
    HFONT previous = context->font;
    context->font = static_cast<HFONT>(object);
    return previous;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size) {
    const DcObject* context = Lookup<DcObject>(dc);
    QFont font;
    // Fails too when the selected font has been deleted since, as the context holds just its
    // handle. A null text is accepted with length 0.
    if (!context || !size || length < 0 || (length > 0 && !text) || !FontOf(context->font, &font)) {
        return FALSE;
    }
    const QFontMetrics metrics(font);
    const QString value = QString::fromUtf8(text, length);
    *size = SIZE{metrics.horizontalAdvance(value), metrics.height()};
    return TRUE;
}
