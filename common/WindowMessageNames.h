#pragma once

// How the Scheduler finds the main program's main window, and the registered messages it posts.
namespace windowmessages {

inline constexpr const char* kMainWindowClass = "TMainForm";
inline constexpr const char* kMainWindowCaption = "orbitClip3";

// A favourite search was rescheduled: the favourite-search window reloads its list.
inline constexpr const char* kScheduleUpdated = "orbitClip3_ScheduleUpdated";
// Shows the favourite-search timetable.
inline constexpr const char* kOpenSchedule = "orbitClip3_OpenSchedule";
// Opens the live-reservation window.
inline constexpr const char* kOpenReservationForm = "orbitClip3_OpenReservationForm";

}  // namespace windowmessages
