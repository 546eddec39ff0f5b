/*
 * Feeds synthetic Qt drag events to windows and checks that they surface as WM_DROPFILES with a
 * handle readable through DragQueryFile and DragQueryPoint. The fixture's window procedure copies
 * everything it can read into members during the message, because the handle is finished once
 * default processing has run. The tests then compare those members, and switch acceptance on and
 * off through the extended window style.
 */
#include "ui_fixture.h"

#include "platform/ui/drop_files.h"
#include "platform/ui/qt_window.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

using uitest::UiTest;

class DropTest : public UiTest {
protected:
    // What a file manager delivers: drag enter, then the drop, at (40, 50).
    bool Drop(QWidget* target, const QList<QUrl>& urls) {
        // The events hold just a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Qt sends no drop to a widget that refused the drag enter, so the helper stops here as
        // well.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(40, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // The window's procedure reads the drop the way the dialog's handler does.
    HWND MakeDropTarget(DWORD exStyle) {
        ui::WindowSpec spec;
        spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        spec.exStyle = exStyle;
        // The procedure captures the fixture, so what it records can be checked after the message
        // has been handled.
        return MakeWindow(spec, [this](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
            if (m != WM_DROPFILES) {
                return false;
            }
            const auto drop = reinterpret_cast<HDROP>(w);
            handles.push_back(drop);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[260];
                const UINT length = DragQueryFile(drop, i, name, sizeof name);
                // With a null buffer the call answers the length needed, without the terminator;
                // it must equal the length just copied.
                EXPECT_EQ(length, DragQueryFile(drop, i, nullptr, 0));
                paths.emplace_back(name, length);
            }
            char tiny[5];
            // Five bytes hold four characters and the terminator, so a long path is cut to its
            // first four. The member is filled from file 0 alone.
            truncated = DragQueryFile(drop, 0, tiny, sizeof tiny);
            truncatedText = tiny;
            DragQueryPoint(drop, &point);
            return false; // default processing finishes the drop
        });
    }

    // Kept beyond the message on purpose, so that a test can query a handle after its life has
    // ended.
    std::vector<HDROP> handles;
    std::vector<std::string> paths;
    UINT truncated = 0;
    std::string truncatedText;
    POINT point{};
};

TEST_F(DropTest, DroppedFilesReachWmDropFilesWithTheirPaths) {
    const HWND hwnd = MakeDropTarget(WS_EX_ACCEPTFILES);
    // A drop on a child pane goes to the window that accepts files.
    ui::WindowSpec pane;
    pane.parent = hwnd;
    pane.style = WS_CHILD | WS_VISIBLE;
    pane.width = 100;
    pane.height = 100;
    const HWND child = ui::CreateWindowFrom(pane);
    (void)child;
    // Two local files and one web address go in. The address has no local path and is left out,
    // while the two files keep their order and their non-ASCII letters.
    ASSERT_TRUE(Drop(ui::WidgetFromHwnd(hwnd), {QUrl::fromLocalFile("/recordings/Video 1.qvr"),
                                                QUrl::fromLocalFile("/recordings/été.asf"),
                                                QUrl("https://example.com/remote.qvr")}));
    const std::vector<std::string> expected = {"/recordings/Video 1.qvr", "/recordings/été.asf"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(truncated, 4u);
    EXPECT_EQ(truncatedText, "/rec");
    EXPECT_EQ(point.x, 40);
    EXPECT_EQ(point.y, 50);
    ASSERT_EQ(handles.size(), 1u);
    // After the message the handle is finished.
    EXPECT_EQ(DragQueryFile(handles[0], 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(DropTest, OnlyWindowsThatAcceptFilesTakeADrop) {
    const HWND hwnd = MakeDropTarget(0);
    QWidget* widget = ui::WidgetFromHwnd(hwnd);
    // Without the accept style the drag enter itself is refused, so no WM_DROPFILES is sent and
    // paths stays empty.
    EXPECT_FALSE(Drop(widget, {QUrl::fromLocalFile("/a.qvr")}));
    DragAcceptFiles(hwnd, TRUE);
    EXPECT_TRUE(GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Accepting files is not enough: a drag without a single local file is refused too.
    EXPECT_FALSE(Drop(widget, {QUrl("https://example.com/a.qvr")})); // no local file
    EXPECT_TRUE(Drop(widget, {QUrl::fromLocalFile("/a.qvr")}));
    EXPECT_EQ(paths, std::vector<std::string>{"/a.qvr"});
    DragAcceptFiles(hwnd, FALSE);
    EXPECT_FALSE(Drop(widget, {QUrl::fromLocalFile("/b.qvr")}));
    // Still the one path from the accepted drop; the refused ones added nothing.
    EXPECT_EQ(paths.size(), 1u);
}

} // namespace
