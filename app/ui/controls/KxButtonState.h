#pragma once

// The state a painted button hands to its paint event; its value is also the cell of the button's
// skin picture.
enum TKxButtonState : int {
    kbsNormal = 0,
    kbsHot = 1,
    kbsDown = 2,  // pressed, or latched by Down
    kbsDisabled = 3,
};
