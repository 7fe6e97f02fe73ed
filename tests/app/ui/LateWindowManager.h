#pragma once

#include <QPoint>
#include <cstdint>
#include <map>

struct xcb_connection_t;

// A window manager on the test's X screen that is slow to place new windows, as a real one can be:
// it frames each new window at the screen's top-left corner and tells nothing when, told by the
// test, it moves the frame to where the window asked to be. Until the window is moved again Qt
// takes the window to be where it was first framed. It minimises a window that asks to be, and
// restores it when the window maps itself again or the test restores it, as a task bar would. As a
// click-to-focus manager, it gives the keyboard to each window it frames or restores and takes it
// from one it minimises. Events are handled in Process, on the test's thread, between Qt's.
class LateWindowManager {
public:
    // Connects to $DISPLAY and takes over the placement of new top-level windows; Managing() is
    // false when another manager has it.
    LateWindowManager();
    ~LateWindowManager();
    LateWindowManager(const LateWindowManager&) = delete;
    LateWindowManager& operator=(const LateWindowManager&) = delete;

    bool Managing() const { return managing_; }
    // Handles the requests that came until now: a map frames the window (or restores a minimised one), a
    // configuration of a framed window only resizes it (its position is the one it asks to be
    // moved to), and a window's asking to be iconic minimises it.
    void Process();
    // Whether `window` has been framed.
    bool Framed(std::uint32_t window) const { return frames_.contains(window); }
    // Moves each frame to its window's asked-for position, without the notice a manager owes.
    void PlaceFrames();
    // Tells `window` it is at `at`, as a manager tells a window it has moved it (a synthetic
    // ConfigureNotify), whatever its size.
    void Tell(std::uint32_t window, QPoint at);
    // Where the display server has the window's top-left corner.
    QPoint Origin(std::uint32_t window) const;
    // Shows a minimised window again, as a click on its button in a task bar does.
    void Restore(std::uint32_t window);

private:
    struct Frame {
        std::uint32_t frame;
        QPoint asked;
    };
    void Manage(std::uint32_t window);
    void Minimise(std::uint32_t window);
    // The window's WM_STATE, which tells the window whether it is minimised.
    void SetState(std::uint32_t window, std::uint32_t state);
    std::uint32_t Atom(const char* name) const;
    void Sync() const;

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    bool managing_ = false;
    std::uint32_t wmState_ = 0;
    std::uint32_t wmChangeState_ = 0;
    std::map<std::uint32_t, Frame> frames_;
};
