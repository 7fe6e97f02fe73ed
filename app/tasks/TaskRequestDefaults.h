#pragma once

#include <string>

#include "app/foundation/ConfigManager.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/tasks/TaskRequest.h"

// What the task list fills into a request before it becomes a task.

// The request's format becomes the settings' MP3 conversion ("MP3に変換": extract, or encode
// when AlwaysEncode is on, at the settings' bit rate and sampling rate); an empty output folder
// becomes the music folder.
void SetupMp3Format(TTaskRequest& request, const TAppConfig& config);
// The request's format as the task list runs it: a format whose first command is
// "Custom:ConvertAudio" becomes the settings' MP3 conversion (SetupMp3Format), and an empty output
// folder becomes the settings' folder for the format's type.
void ExpandFormat(TTaskRequest& request, const TAppConfig& config);
// The settings' output folder for a format type; the PC folder for a type of no folder of its own.
std::wstring GetOutputFolderForType(int type, const TAppConfig::TDirs& dirs);
// A channel page of the live-streaming site whose path is followed by "#/channel/<name>" becomes
// the plain channel address; any other URL stays as it is.
std::string NormalizeLiveUrl(const std::string& url);
// A reservation that is due, as a recording that starts at once with its format given: title,
// URL and retry options from the row. The format itself is the caller's to find by the row's
// format name.
TTaskRequest MakeReservationRequest(const TLiveScheduleDBRow& row);
