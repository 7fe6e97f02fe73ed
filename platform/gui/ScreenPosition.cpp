#include "platform/gui/ScreenPosition.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

// The top-left corner of the window's client area in the display server's pixels.
std::optional<QPoint> X11ClientOrigin(const QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!origin) return std::nullopt;
    const QPoint point(origin->dst_x, origin->dst_y);
    std::free(origin);
    return point;
}

}  // namespace

QPoint ScreenPosition(const QWidget* widget, const QPoint& local) {
    const QWidget* top = widget->window();
    const QWindow* window = top->windowHandle();
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return widget->mapToGlobal(local);
    }
    const std::optional<QPoint> origin = X11ClientOrigin(*window);
    if (!origin) return widget->mapToGlobal(local);
    // A scaled screen keeps its top-left corner in both kinds of pixels and divides the rest.
    const QScreen* screen = window->screen();
    const QPoint screenOrigin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = window->devicePixelRatio();
    const QPointF scaled = QPointF(*origin - screenOrigin) / ratio;
    const QPoint clientOrigin =
        screenOrigin + QPoint(static_cast<int>(std::lround(scaled.x())), static_cast<int>(std::lround(scaled.y())));
    return clientOrigin + widget->mapTo(top, local);
}

void CatchUpWindowPosition(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    const QPoint actual = ScreenPosition(window, QPoint());
    if (actual != handle->position()) handle->setPosition(actual);
    // The widget keeps a position of its own, which the window's moves reach only when their
    // event is delivered; it may be the one asked for or the one last heard of. Its move to where
    // the window already is asks the display server for nothing.
    if (window->geometry().topLeft() != actual) window->setGeometry(QRect(actual, window->size()));
}

}  // namespace platform
