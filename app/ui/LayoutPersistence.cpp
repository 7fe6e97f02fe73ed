/*
 * Column widths and positions of a list, and the normal rectangle and maximized flag of a window,
 * are written as registry values below the product key and read back. Each load passes the live
 * widget's present value as the default, so a value that was never stored leaves that part as it
 * is. Column values are named by the column's index, so a stored layout fits only while the
 * indexes keep their meaning.
 */
#include "app/ui/LayoutPersistence.h"

#include <QWidget>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/RegistryValues.h"
#include "platform/gui/FramePlacement.h"
#include "platform/gui/MonitorWorkArea.h"
#include "platform/gui/VirtualList.h"
#include "platform/registry/Registry.h"
#include "platform/text/Format.h"

namespace {

// The index is padded to two digits: column 3 gives "Column03_Width" and column 12
// "Column12_Width". Changing the pattern orphans the layouts already stored.
AnsiString WidthName(int column) { return AnsiString(platform::Format("Column%02d_Width", column)); }
AnsiString PositionName(int column) { return AnsiString(platform::Format("Column%02d_Position", column)); }

}  // namespace

void SaveColumnLayout(const AnsiString& subkey, TVirtualList* tree) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    TVTHeader* header = tree->Header();
    for (int i = 0; i < header->ColumnCount(); ++i) {
        WriteRegistryInteger(reg, WidthName(i), header->Column(i)->Width());
        WriteRegistryInteger(reg, PositionName(i), header->Column(i)->Position());
    }
}

void LoadColumnLayout(const AnsiString& subkey, TVirtualList* tree) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kProductKey + subkey)) return;
    TVTHeader* header = tree->Header();
    // Stored values are outside input: the column keeps its width within its limits, and a
    // position outside the columns leaves it where it is.
    for (int i = 0; i < header->ColumnCount(); ++i) {
        TVirtualTreeColumn* column = header->Column(i);
        column->SetWidth(ReadRegistryInteger(reg, WidthName(i), column->Width()));
        column->SetPosition(ReadRegistryInteger(reg, PositionName(i), column->Position()));
    }
}

void SaveWindowPlacement(const AnsiString& subkey, QWidget* form) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    // The restored rectangle, without the window manager's frame.
    const bool restored = !(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // While the form is maximized, minimized or full screen, geometry() is not the size it returns
    // to, so normalGeometry() is taken; geometry() is the fallback when that is empty. A form of
    // 800x600 that fills a 1920x1080 screen is stored as 800x600 with "Maximized" set.
    const QRect rect = restored || form->normalGeometry().isEmpty() ? form->geometry() : form->normalGeometry();
    WriteRegistryInteger(reg, "Left", rect.x());
    WriteRegistryInteger(reg, "Top", rect.y());
    WriteRegistryInteger(reg, "Width", rect.width());
    WriteRegistryInteger(reg, "Height", rect.height());
    // isMaximized() tests the one flag, so a form minimized from the maximized state is still
    // stored as maximized.
    WriteRegistryBool(reg, "Maximized", form->isMaximized());
}

void LoadWindowPlacement(const AnsiString& subkey, QWidget* form) {
    TRegistry reg;
    // Opened with leave to create, unlike the column layout: without stored values the function
    // must go on, so that the form is still centred and fitted to its screen below.
    reg.OpenKey(kProductKey + subkey, true);
    const QRect current = form->geometry();
    QRect rect(current.topLeft(), QSize(ReadRegistryInteger(reg, "Width", current.width()),
                                        ReadRegistryInteger(reg, "Height", current.height())));
    // A stored size of nothing would hide the window for good: the form keeps its own.
    if (rect.width() < 1) rect.setWidth(current.width());
    if (rect.height() < 1) rect.setHeight(current.height());
    const bool maximized = ReadRegistryBool(reg, "Maximized", false);

    // Both coordinates are needed; with only one of them stored the form counts as never placed.
    if (reg.ValueExists("Left") && reg.ValueExists("Top")) {
        rect.moveTopLeft(
            QPoint(ReadRegistryInteger(reg, "Left", current.x()), ReadRegistryInteger(reg, "Top", current.y())));
    } else {
        // Never placed: over its owner, or the owner itself in the middle of its screen.
        const QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
        // An owner at (100, 100) of 800x600 has its centre at (499, 399), which puts a form of
        // 400x300 at (300, 250).
        const QRect area = owner ? owner->geometry() : platform::WorkAreaFor(current);
        if (!area.isEmpty()) rect.moveCenter(area.center());
    }
    // The rectangle is set first and the maximized flag added after it, so that leaving the
    // maximized state returns the form to this rectangle.
    form->setGeometry(platform::PlaceFrameInWorkArea(rect, platform::ExpectedFrameMargins(form)));
    if (maximized) form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
