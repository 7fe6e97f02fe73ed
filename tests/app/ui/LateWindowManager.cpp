/*
 * Runs a small X window manager over an xcb connection of its own. The constructor claims the
 * redirect on the root window; from then on other clients' requests to map or configure top-level
 * windows arrive as events instead of being carried out. Process drains those events and passes
 * them to Manage, Restore or Minimise, or carries out a configuration itself. The methods share
 * frames_, where Manage enters a window's frame and asked-for position, configure requests update
 * that position, and PlaceFrames finally applies it.
 */
#include "tests/app/ui/LateWindowManager.h"

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies, events and errors as malloc'd memory that the caller frees. A null
// pointer is fine: unique_ptr does not call its deleter for one.
template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

// Selected on the root and again on each frame: once a window sits inside a frame, its requests
// are redirected by the frame and no longer by the root.
constexpr std::uint32_t kRedirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
// The window states of the ICCCM.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

}  // namespace

LateWindowManager::LateWindowManager() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Only one client may redirect the root's children: a failure says another manager runs.
    const auto error = Owned(xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &kRedirect)));
    managing_ = !error;
    wmState_ = Atom("WM_STATE");
    wmChangeState_ = Atom("WM_CHANGE_STATE");
}

// A connection that failed must be disconnected as well, so this is not conditional.
LateWindowManager::~LateWindowManager() { xcb_disconnect(connection_); }

void LateWindowManager::Process() {
    // Every event the server made for this connection before now has come in by the reply.
    Sync();
    while (auto event = Owned(xcb_poll_for_event(connection_))) {
        // The top bit marks an event sent by another client. The request to become iconic comes
        // that way and would match no case if the bit stayed.
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
            const std::uint32_t window = reinterpret_cast<xcb_map_request_event_t*>(event.get())->window;
            // A framed window that asks to be mapped was minimised; framing it again would put a
            // second frame around it.
            if (Framed(window)) {
                Restore(window);
            } else {
                Manage(window);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type == wmChangeState_ && message->data.data32[0] == kIconicState && Framed(message->window)) {
                Minimise(message->window);
            }
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event.get());
            const auto framed = frames_.find(request->window);
            if (framed == frames_.end()) {
                // Not framed yet: as asked.
                const std::uint32_t values[] = {static_cast<std::uint32_t>(request->x),
                                                static_cast<std::uint32_t>(request->y), request->width,
                                                request->height};
                // The redirected request has not been carried out, so it is done here. All four
                // values can be passed without looking at the mask, since the server fills those
                // not asked for from the window's current geometry.
                xcb_configure_window(
                    connection_, request->window,
                    XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                    values);
                break;
            }
            // Here the mask matters: a request that only resizes reports the window's place inside
            // its frame, normally (0, 0), and that would overwrite the position the window wants.
            if (request->value_mask & XCB_CONFIG_WINDOW_X) framed->second.asked.setX(request->x);
            if (request->value_mask & XCB_CONFIG_WINDOW_Y) framed->second.asked.setY(request->y);
            const std::uint32_t size[] = {request->width, request->height};
            constexpr std::uint16_t sizeMask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
            xcb_configure_window(connection_, framed->second.frame, sizeMask, size);
            xcb_configure_window(connection_, request->window, sizeMask, size);
            break;
        }
        default: break;
        }
    }
    xcb_flush(connection_);
}

// The frame starts at (0, 0) whatever position the window has; that position is only remembered,
// for PlaceFrames. A window that is already gone has no geometry and is left out.
void LateWindowManager::Manage(std::uint32_t window) {
    const auto geometry = Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return;
    const std::uint32_t frame = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame, root_, 0, 0, geometry->width, geometry->height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &kRedirect);
    // In at (1, 1), then moved to (0, 0): the window hears of a configuration while its frame sits
    // in the screen's corner.
    xcb_reparent_window(connection_, window, frame, 1, 1);
    xcb_map_window(connection_, window);
    xcb_map_window(connection_, frame);
    const std::uint32_t corner[] = {0, 0};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    // Comes after both maps, because the server refuses the focus to a window that is not
    // viewable.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    frames_[window] = {frame, QPoint(geometry->x, geometry->y)};
    xcb_flush(connection_);
}

void LateWindowManager::Minimise(std::uint32_t window) {
    // The state is written before the unmapping, so a client that reacts to the unmap already
    // finds itself iconic. The window must be framed: frames_.at throws otherwise.
    SetState(window, kIconicState);
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_unmap_window(connection_, window);
    xcb_unmap_window(connection_, frames_.at(window).frame);
    xcb_flush(connection_);
}

// Needs a framed window, as Minimise does. The focus has to wait until window and frame are both
// mapped.
void LateWindowManager::Restore(std::uint32_t window) {
    xcb_map_window(connection_, window);
    xcb_map_window(connection_, frames_.at(window).frame);
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    SetState(window, kNormalState);
    xcb_flush(connection_);
}

void LateWindowManager::SetState(std::uint32_t window, std::uint32_t state) {
    // The property holds two 32-bit values, the state and an icon window, here none; WM_STATE is
    // both its name and its type.
    const std::uint32_t value[] = {state, XCB_NONE};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wmState_, wmState_, 32, 2, value);
}

// The 0 asks the server to create the atom if no client has yet, so XCB_NONE comes back only when
// the request fails.
std::uint32_t LateWindowManager::Atom(const char* name) const {
    const auto reply = Owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void LateWindowManager::PlaceFrames() {
    // A frame's move leaves the window's place within its parent as it was, so the server sends
    // the window no ConfigureNotify.
    for (const auto& [window, frame] : frames_) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(frame.asked.x()),
                                        static_cast<std::uint32_t>(frame.asked.y())};
        xcb_configure_window(connection_, frame.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    // Waits until the server has moved the frames, so whatever the test asks next sees them in
    // place.
    Sync();
}

void LateWindowManager::Tell(std::uint32_t window, QPoint at) {
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = window;
    notice.window = window;
    notice.above_sibling = XCB_NONE;
    notice.x = static_cast<std::int16_t>(at.x());
    notice.y = static_cast<std::int16_t>(at.y());
    notice.width = 1;
    notice.height = 1;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
    xcb_flush(connection_);
}

// Asks the server where the window's own (0, 0) lies on the root, so the frame's position counts
// and what the window was told does not.
QPoint LateWindowManager::Origin(std::uint32_t window) const {
    const auto origin = Owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint(-1, -1);
}

// The server handles a connection's requests in order, so a reply to any of them shows the earlier
// ones are done. The focus itself is of no interest and is dropped.
void LateWindowManager::Sync() const {
    Owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
