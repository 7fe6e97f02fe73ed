#pragma once

// The named mutexes through which the programs find each other.
namespace mutexnames {

// Held by the main program while it runs; the recorder runs only while it exists.
inline constexpr const char* kMainApp = "orbitClip3_MainApp_Mutex";

}  // namespace mutexnames
