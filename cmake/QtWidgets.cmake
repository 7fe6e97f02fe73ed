# Qt Widgets for the GUI programs and their tests.
#
# The Qt headers are compiled once, into the precompiled header of platform_gui; every other
# target that includes Qt reuses it through orbitclip_use_qt_pch(<target>) (all of them compile
# with the same flags, -fPIC included, which Qt demands; CMake adds -Winvalid-pch, which says when
# a target cannot use it). Qt's meta-object compiler runs only where a class needs it: events are
# std::functions.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
# The embedded browser's engine, which only the library browser_view links (app/ui/CMakeLists.txt).
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)

set(ORBITCLIP_QT_PRECOMPILED_HEADERS
    <QAbstractItemModel>
    <QApplication>
    <QDialog>
    <QHeaderView>
    <QImage>
    <QMessageBox>
    <QPainter>
    <QPointer>
    <QString>
    <QStyledItemDelegate>
    <QTimer>
    <QTreeView>
    <QWidget>
)

function(orbitclip_use_qt_pch target)
    target_precompile_headers(${target} REUSE_FROM platform_gui)
endfunction()
