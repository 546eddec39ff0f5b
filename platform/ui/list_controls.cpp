// "COMBOBOX" and "LISTBOX", and the drop-down list of a combo box as a window of its
// own ("ComboLBox") that answers the list box queries.
#include "platform/ui/controls_internal.h"
#include "platform/ui/window_internal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>

namespace ui::detail {
namespace {

// Backs the CB_ and LB_ messages of combo boxes and list boxes with Qt widgets, and turns what the
// user does in them into CBN_ and LBN_ notifications for the parent. ComboBoxClass and
// ListBoxClass hand out the callbacks of each control; a message reaches a Handle function, which
// finds the widget behind the handle and acts on it. Both widgets keep a depth counter that
// Quietly raises around changes made by messages, so that their selection signals stay silent
// meanwhile. The open list of a combo box gets its own handle in the created callback, and its
// messages find the combo box again through the parent widget.
class ComboBox : public QComboBox {
public:
    ComboBox(QWidget* parent, DWORD style) : QComboBox(parent), m_style(style) {
        const DWORD type = style & 0x3;
        // The type is a number in the low two bits, not a set of flags: CBS_SIMPLE is 1,
        // CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3. Testing single bits would make the last one
        // editable too.
        setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        // By default Qt adds typed text to the items when Enter is pressed; here items come from
        // messages only.
        setInsertPolicy(QComboBox::NoInsert);
        setMouseTracking(true); // WM_MOUSEMOVE without a button held, too
        setFocusPolicy(Qt::StrongFocus);
        // The window is as tall as the selection field; the template's height is the
        // height of the open list.
        setFixedHeight(sizeHint().height());
        view(); // makes the list's window now, so it has a handle from the start
        // Qt emits this signal for changes made by code as well, so the counter has to tell the
        // two apart.
        connect(this, &QComboBox::currentIndexChanged, this, [this] {
            if (m_quiet == 0) {
                NotifyParent(this, CBN_SELCHANGE);
            }
        });
        // There is a line edit only for the editable types. textEdited, unlike textChanged, stays
        // silent when the text is set by code, so setText below causes no CBN_EDITCHANGE.
        if (QLineEdit* edit = lineEdit()) {
            connect(edit, &QLineEdit::textEdited, this,
                    [this] { NotifyParent(this, CBN_EDITCHANGE); });
        }
    }

    DWORD Style() const { return m_style; }
    // The view sits inside a popup container that Qt creates; that container, not the view, is the
    // window with the list's handle.
    QWidget* ListWindow() const { return view()->window(); }
    ListParts List() const {
        return ListParts{ListWindow(), view(), qobject_cast<QStandardItemModel*>(model())};
    }

    // Changes made by messages are not the user's: no CBN_SELCHANGE for them.
    template <typename F> void Quietly(F&& change) {
        // A counter rather than a flag, so that a nested call does not end the silence of the
        // outer one.
        ++m_quiet;
        change();
        --m_quiet;
    }

    void showPopup() override {
        NotifyParent(this, CBN_DROPDOWN);
        const HWND self = HwndFromWidget(this);
        const HWND list = HwndFromWidget(ListWindow());
        if (!self || !list) {
            return;
        }
        // Sent at every opening, before the base class shows the list, so a handler of the message
        // gets the list's handle and a DC while it can still prepare the list.
        const HDC dc = GetDC(list);
        SendMessage(self, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                    reinterpret_cast<LPARAM>(list));
        ReleaseDC(list, dc);
        // The message handler may have destroyed the combo box; the base class must not run on a
        // dead widget.
        if (IsWindow(self)) {
            QComboBox::showPopup();
        }
    }

    void hidePopup() override {
        // Must be read before the base call, which hides the window. Hiding a list that is already
        // closed then sends no CBN_CLOSEUP.
        const bool wasOpen = ListWindow()->isVisible();
        QComboBox::hidePopup();
        if (wasOpen) {
            NotifyParent(this, CBN_CLOSEUP);
        }
    }

private:
    DWORD m_style;
    int m_quiet = 0;
};

ComboBox* ComboOf(HWND hwnd) {
    // A handle that belongs to another kind of widget gives null, which callers take as "not a
    // combo box".
    return dynamic_cast<ComboBox*>(WidgetFromHwnd(hwnd));
}

ComboBox* ComboOfList(HWND list) {
    QWidget* window = WidgetFromHwnd(list);
    // Relies on Qt making the combo box the parent of its popup container.
    return window ? dynamic_cast<ComboBox*>(window->parentWidget()) : nullptr;
}

int Row(WPARAM w) {
    // Goes through the signed type so that an index of -1, passed as a huge unsigned WPARAM, comes
    // back as -1.
    return static_cast<int>(static_cast<intptr_t>(w));
}

int InsertItem(ComboBox* combo, int row, const char* text) {
    const QString value = ToQt(text);
    // With CBS_SORT the given row is replaced by the sorted place, ignoring case. Equal texts go
    // after those already there: "b" put into "A", "B", "C" passes rows 0 and 1 and lands in row
    // 2.
    if (combo->Style() & CBS_SORT) {
        row = 0;
        while (row < combo->count() &&
               QString::compare(combo->itemText(row), value, Qt::CaseInsensitive) <= 0) {
            ++row;
        }
    }
    // Taken before the insertion, because afterwards the toolkit's own choice can't be told from
    // an earlier selection.
    const int selected = combo->currentIndex();
    combo->Quietly([&] {
        combo->insertItem(row, value);
        // The toolkit selects the first item put into an empty box; the classic one
        // keeps no selection.
        if (selected < 0) {
            combo->setCurrentIndex(-1);
        }
    });
    return row;
}

LRESULT FindExact(const ComboBox* combo, WPARAM start, const char* text) {
    const QString wanted = ToQt(text);
    const int count = combo->count();
    const int from = Row(start);
    for (int i = 0; i < count; ++i) {
        // The search begins after the start row and wraps round to end with the start row itself:
        // with 5 items and start 3 it visits 4, 0, 1, 2, 3. A start of -1 or one past the end
        // searches from row 0.
        const int row = (from < 0 || from >= count) ? i : (from + 1 + i) % count;
        if (QString::compare(combo->itemText(row), wanted, Qt::CaseInsensitive) == 0) {
            return row;
        }
    }
    return CB_ERR;
}

bool HandleCombo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    ComboBox* combo = ComboOf(hwnd);
    if (!combo) {
        return false;
    }
    // Worked out for all messages alike, but row and valid mean something only where wParam
    // carries an index. A false return means the message was not handled here.
    const int count = combo->count();
    const int row = Row(wParam);
    const bool valid = row >= 0 && row < count;
    switch (message) {
    case CB_ADDSTRING:
        *result = InsertItem(combo, count, reinterpret_cast<const char*>(lParam));
        return true;
    // A row equal to the count is allowed and appends, as does a negative one; only a row beyond
    // the count fails.
    case CB_INSERTSTRING:
        *result = row > count ? CB_ERR
                              : InsertItem(combo, row < 0 ? count : row,
                                           reinterpret_cast<const char*>(lParam));
        return true;
    case CB_DELETESTRING:
        if (!valid) {
            *result = CB_ERR;
            return true;
        }
        // Removing the current item makes Qt select a neighbour, so the old selection is
        // remembered and cleared afterwards. If another item was selected, Qt keeps it selected
        // and adjusts its index. The result is the number of items left.
        combo->Quietly([&] {
            const int selected = combo->currentIndex();
            combo->removeItem(row);
            if (selected == row) {
                combo->setCurrentIndex(-1); // the chosen item is gone: nothing is chosen
            }
        });
        *result = combo->count();
        return true;
    case CB_RESETCONTENT:
        combo->Quietly([&] { combo->clear(); });
        *result = CB_OKAY;
        return true;
    case CB_SETCURSEL:
        // An invalid row, -1 included, clears the selection and still returns CB_ERR, so that
        // result does not mean nothing changed.
        combo->Quietly([&] { combo->setCurrentIndex(valid ? row : -1); });
        *result = valid ? row : CB_ERR;
        return true;
    case CB_GETCURSEL:
        *result = combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
        return true;
    case CB_GETCOUNT:
        *result = count;
        return true;
    case CB_GETLBTEXT:
        *result = valid ? CopyOut(FromQt(combo->itemText(row)), lParam) : CB_ERR;
        return true;
    // Counts the bytes of the converted text, not Qt's characters, and leaves out the terminator;
    // a caller's buffer needs one byte more.
    case CB_GETLBTEXTLEN:
        *result = valid ? static_cast<LRESULT>(FromQt(combo->itemText(row)).size()) : CB_ERR;
        return true;
    case CB_FINDSTRINGEXACT:
        *result = FindExact(combo, wParam, reinterpret_cast<const char*>(lParam));
        return true;
    case CB_SELECTSTRING: {
        const LRESULT found = FindExact(combo, wParam, reinterpret_cast<const char*>(lParam));
        if (found != CB_ERR) {
            combo->Quietly([&] { combo->setCurrentIndex(static_cast<int>(found)); });
        }
        *result = found;
        return true;
    }
    // An item that was never given data holds an empty QVariant, which reads as 0. A stored -1
    // looks the same as CB_ERR.
    case CB_GETITEMDATA:
        *result = valid ? static_cast<LRESULT>(combo->itemData(row).toLongLong()) : CB_ERR;
        return true;
    case CB_SETITEMDATA:
        if (valid) {
            combo->setItemData(row, QVariant::fromValue(static_cast<qlonglong>(lParam)));
        }
        *result = valid ? CB_OKAY : CB_ERR;
        return true;
    // The view gives no positive height while the list is empty; the font height plus 2 stands in
    // for it, as it does in the created callback.
    case CB_GETITEMHEIGHT:
        *result = combo->view()->sizeHintForRow(0) > 0 ? combo->view()->sizeHintForRow(0)
                                                       : combo->fontMetrics().height() + 2;
        return true;
    case CB_GETDROPPEDSTATE:
        *result = combo->ListWindow()->isVisible() ? TRUE : FALSE;
        return true;
    // Goes through the overrides above, so opening and closing by message also send CBN_DROPDOWN
    // and CBN_CLOSEUP.
    case CB_SHOWDROPDOWN:
        if (wParam) {
            combo->showPopup();
        } else {
            combo->hidePopup();
        }
        *result = TRUE;
        return true;
    case CB_GETCOMBOBOXINFO:
        *result = GetComboBoxInfo(hwnd, reinterpret_cast<COMBOBOXINFO*>(lParam));
        return true;
    default:
        return false;
    }
}

// The drop-down list: queries only, its items belong to the combo box.
bool HandleComboList(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    ComboBox* combo = ComboOfList(hwnd);
    if (!combo) {
        return false;
    }
    if (message == WM_CLOSE) { // the toolkit closes a popup when the user clicks elsewhere
        // Closes through the combo box rather than hiding the window directly, so that the parent
        // gets CBN_CLOSEUP.
        combo->hidePopup();
        *result = 0;
        return true;
    }
    if (message == LB_SETCURSEL) {
        // Moves the highlight in the view only. The combo box keeps its own current index, so
        // CB_GETCURSEL does not change and no CBN_SELCHANGE is sent.
        const QModelIndex index = combo->model()->index(Row(wParam), 0);
        if (index.isValid()) {
            combo->view()->setCurrentIndex(index);
        }
        *result = index.isValid() ? Row(wParam) : LB_ERR;
        return true;
    }
    return HandleListMessage(combo->List(), false, message, wParam, lParam, result);
}

WindowClass ComboListClass() {
    WindowClass c;
    // No create callback is needed: Qt has already made the window, and AdoptPart only attaches a
    // handle and this handler to it.
    c.handleMessage = HandleComboList;
    return c;
}

// ---- List box -----------------------------------------------------------------------

class ListBox : public QListView {
public:
    ListBox(QWidget* parent, DWORD style) : QListView(parent), m_style(style) {
        // Must come before the connection to selectionModel() below, because setting a model gives
        // the view a new selection model.
        setModel(&m_model);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setUniformItemSizes(true);
        setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        setMouseTracking(true);
        // Qt delivers the mouse events of an item view to its viewport, a child widget, not to the
        // view that has the handle.
        new ViewportMouse(this, viewport());
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            if (m_quiet == 0 && (m_style & LBS_NOTIFY)) {
                NotifyParent(this, LBN_SELCHANGE);
            }
        });
        connect(this, &QAbstractItemView::doubleClicked, this, [this] {
            if (m_style & LBS_NOTIFY) {
                NotifyParent(this, LBN_DBLCLK);
            }
        });
    }

    ListParts List() { return ListParts{this, this, &m_model}; }
    template <typename F> void Quietly(F&& change) {
        ++m_quiet;
        change();
        --m_quiet;
    }

private:
    DWORD m_style;
    QStandardItemModel m_model;
    int m_quiet = 0;
};

bool HandleListBox(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* list = dynamic_cast<ListBox*>(WidgetFromHwnd(hwnd));
    if (!list) {
        return false;
    }
    bool handled = false;
    // The whole message runs quietly, whichever one it is, so a selection set by message never
    // reaches the parent as LBN_SELCHANGE.
    list->Quietly(
        [&] { handled = HandleListMessage(list->List(), true, message, wParam, lParam, result); });
    return handled;
}

} // namespace

WindowClass ComboBoxClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec& spec) -> QWidget* {
        return new ComboBox(parent, spec.style);
    };
    // Runs once the combo box has its handle, which AdoptPart needs as the owner of the list
    // window.
    c.created = [](HWND hwnd, const WindowSpec& spec) {
        auto* combo = dynamic_cast<ComboBox*>(WidgetFromHwnd(hwnd));
        if (!combo) {
            return;
        }
        // The open list is as tall as the template says, at least one item.
        const int item =
            std::max(1, combo->view()->sizeHintForRow(0) > 0 ? combo->view()->sizeHintForRow(0)
                                                             : combo->fontMetrics().height() + 2);
        // Only the part of the height below the selection field counts: a height of 120 with a
        // field of 20 and items of 16 gives 100 / 16 = 6 visible items. The lower bound of 1 on
        // item keeps the division defined.
        if (spec.height != CW_USEDEFAULT && spec.height > combo->height()) {
            combo->setMaxVisibleItems(std::max(1, (spec.height - combo->height()) / item));
        }
        QWidget* window = combo->ListWindow();
        AdoptPart(window, hwnd, WS_POPUP | WS_BORDER | WS_VSCROLL, ComboListClass());
        new ViewportMouse(window, combo->view()->viewport());
    };
    c.setText = [](QWidget* widget, const std::string& text) {
        auto* combo = dynamic_cast<ComboBox*>(widget);
        if (!combo) {
            return;
        }
        // Editable types take any text, and their current index stays as it is.
        if (combo->isEditable()) {
            combo->setEditText(ToQt(text));
            return;
        }
        // A drop-down list shows only its items: the text chooses one.
        const int row = combo->findText(ToQt(text), Qt::MatchFixedString);
        // MatchFixedString ignores case. Text that matches no item leaves the selection alone.
        if (row >= 0) {
            combo->Quietly([&] { combo->setCurrentIndex(row); });
        }
    };
    c.getText = [](const QWidget* widget) {
        const auto* combo = dynamic_cast<const ComboBox*>(widget);
        return combo ? FromQt(combo->currentText()) : std::string();
    };
    c.handleMessage = HandleCombo;
    return c;
}

WindowClass ListBoxClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec& spec) -> QWidget* {
        return new ListBox(parent, spec.style);
    };
    c.handleMessage = HandleListBox;
    return c;
}

} // namespace ui::detail

using namespace ui::detail;

BOOL GetComboBoxInfo(HWND hwnd, COMBOBOXINFO* info) {
    ComboBox* combo = ComboOf(hwnd);
    if (!combo || !info) {
        return FALSE;
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // Set by hand because initFrom fills in only the general widget state, while a style may place
    // the edit field differently for an editable box.
    option.editable = combo->isEditable();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    // RECT's right and bottom lie just outside the area, while QRect::right() is the last column
    // inside it. For left 2 and width 100, RECT needs 102 where QRect::right() gives 101; hence
    // left plus width.
    info->rcItem =
        RECT{field.left(), field.top(), field.left() + field.width(), field.top() + field.height()};
    info->rcButton =
        RECT{arrow.left(), arrow.top(), arrow.left() + arrow.width(), arrow.top() + arrow.height()};
    info->stateButton = combo->ListWindow()->isVisible() ? 0x8 /* pressed */ : 0;
    info->hwndCombo = hwnd;
    // Only editable types have an edit field; a drop-down list reports null here.
    info->hwndItem = combo->lineEdit() ? ui::HwndFromWidget(combo->lineEdit()) : nullptr;
    info->hwndList = ui::HwndFromWidget(combo->ListWindow());
    return TRUE;
}

std::string ui::GetComboBoxItemText(HWND hwnd, int index) {
    ComboBox* combo = ComboOf(hwnd);
    return combo && index >= 0 && index < combo->count() ? FromQt(combo->itemText(index))
                                                         : std::string();
}

std::string ui::GetListBoxItemText(HWND hwnd, int index) {
    // Works through messages, so it serves any window that answers LB_GETTEXTLEN and LB_GETTEXT,
    // the drop-down list of a combo box included. A negative length is LB_ERR, for instance for a
    // bad index.
    const LRESULT length = SendMessage(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) {
        return {};
    }
    // One byte more than the length, because LB_GETTEXT also writes the terminator; the resize
    // below drops it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessage(hwnd, LB_GETTEXT, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}
