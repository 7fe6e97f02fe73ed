#pragma once

// The named mutexes through which the programs find each other.
namespace mutexnames {

// Held by the main program while it runs; the recorder runs only while it exists.
inline constexpr const char* kMainApp = "orbitClip3_MainApp_Mutex";
// Created by the main program once all its windows exist.
inline constexpr const char* kReady = "orbitClip3_Ready";
// Held by the running Scheduler.
inline constexpr const char* kScheduler = "orbitClip3_Scheduler_Mutex";

}  // namespace mutexnames
