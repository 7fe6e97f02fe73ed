#pragma once

#include <string>

#include "platform/vcl/WideString.h"

// Where the program's per-user data and the program itself lie.

// "$XDG_DATA_HOME/HERON Devices/orbitClip3/" (~/.local/share when unset), with the trailing "/";
// empty when no data folder can be named.
WideString GetSettingsFolder();

// Creates the settings folder with its missing parents. When that fails it shows
// "設定ファイルを保存するフォルダを作成できません。\n<folder>" (caption "orbitClip3", error icon) and
// answers false. Without any settings folder it raises EInOutError instead. Main thread only.
bool EnsureSettingsFolder();

// The folder of the running program with a trailing "/"; empty when it cannot be read.
std::wstring GetExePath();
