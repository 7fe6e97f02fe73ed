#pragma once

#include <array>
#include <string>
#include <string_view>

// What the skin holds, as the program registers it. The skin loader (SkinResource) and the picture
// generator (tools/skingen) read these tables.

// Widths in image pixels of the border columns and rows that nine-slice drawing keeps unscaled.
struct TSizingMargins {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
};

// The pictures in registration order: the key the windows look them up by, the name of the
// built-in resource (type "IMAGE"), and the size and number of vertically stacked cells the
// windows' layouts rely on.
struct TSkinImageEntry {
    std::string_view Key;
    std::string_view ResourceName;
    int Width;
    int Height;
    int Cells;
};

inline constexpr std::array<TSkinImageEntry, 49> SkinImageTable{{
    {"Logo", "LOGO_PNG", 211, 29, 1},
    {"Window_Frame", "WINDOW_FRAME_PNG", 200, 400, 2},
    {"Window_CloseButton", "WINDOW_CLOSE_PNG", 22, 51, 3},
    {"Window_MaximizeButton", "WINDOW_MAXIMIZE_PNG", 22, 51, 3},
    {"Window_MinimizeButton", "WINDOW_MINIMIZE_PNG", 22, 51, 3},
    {"Window_Caption", "WINDOW_CAPTION_PNG", 76, 10, 1},
    {"Icon_OrbitClip16", "ICON_ORBITCLIP16_PNG", 17, 17, 1},
    {"Tab_Browser", "TAB_BROWSER_PNG", 95, 148, 4},
    {"Tab_BrowserLink", "TAB_BROWSERLINK_PNG", 95, 148, 4},
    {"Tab_MovieManager", "TAB_MOVIEMANAGER_PNG", 95, 148, 4},
    {"Tab_CacheViewer", "TAB_CACHEVIEWER_PNG", 95, 148, 4},
    {"Tab_AutoDownload", "TAB_AUTODOWNLOAD_PNG", 95, 148, 4},
    {"Panel_Frame", "PANEL_FRAME_PNG", 217, 145, 1},
    {"Button_Option", "BTN_OPTION_PNG", 40, 72, 4},
    {"Button_Reservation", "BTN_RESERVATION_PNG", 55, 72, 4},
    {"Button_DropDown", "BTN_DROPDOWN_PNG", 18, 72, 4},
    {"Button_DownloadVideo", "BTN_DOWNLOAD_VIDEO_PNG", 190, 132, 4},
    {"Button_DownloadAudio", "BTN_DOWNLOAD_AUDIO_PNG", 190, 132, 4},
    {"Button_ConvertVideo", "BTN_CONVERT_VIDEO_PNG", 190, 132, 4},
    {"Button_ConvertAudio", "BTN_CONVERT_AUDIO_PNG", 190, 132, 4},
    {"Button_NicoSearch", "BTN_NICO_SEARCH_PNG", 140, 100, 4},
    {"Button_Search", "BTN_SEARCH_PNG", 60, 88, 4},
    {"Button_CancelSearch", "BTN_CANCEL_SEARCH_PNG", 60, 88, 4},
    {"Button_YouTubeSearch", "BTN_YOUTUBE_SEARCH_PNG", 140, 100, 4},
    {"Button_YouTubeCategory", "BTN_YOUTUBE_CATEGORY_PNG", 140, 100, 4},
    {"Button_AddTask", "BTN_ADD_TASK_PNG", 100, 88, 4},
    {"Button_AddToSchedule", "BTN_ADD_TO_SCHEDULE_PNG", 140, 88, 4},
    {"Button_ScheduleDownload", "BTN_SCHEDULE_DOWNLOAD_PNG", 140, 100, 4},
    {"Button_TagSearch", "BTN_TAG_SEARCH_PNG", 100, 88, 4},
    {"Button_KeywordSearch", "BTN_KEYWORD_SEARCH_PNG", 100, 88, 4},
    {"CheckBox_HD", "CHB_HD_PNG", 125, 36, 2},
    {"CheckBox_Pause", "CHB_PAUSE_PNG", 90, 36, 2},
    {"CheckBox_AutoCopy", "CHB_AUTO_COPY_PNG", 106, 36, 2},
    {"Browser_Back", "BROWSER_BACK_PNG", 60, 88, 4},
    {"Browser_Forward", "BROWSER_FORWARD_PNG", 60, 88, 4},
    {"Browser_Refresh", "BROWSER_REFRESH_PNG", 60, 88, 4},
    {"Browser_Stop", "BROWSER_STOP_PNG", 60, 88, 4},
    {"Browser_Favorites", "BROWSER_FAVORITES_PNG", 80, 88, 4},
    {"Edit_Frame", "EDIT_FRAME_PNG", 33, 18, 1},
    {"Edit_FrameLeft", "EDIT_FRAME_LEFT_PNG", 34, 18, 1},
    {"Edit_FrameRight", "EDIT_FRAME_RIGHT_PNG", 34, 18, 1},
    {"Edit_Label", "EDIT_LABEL_PNG", 33, 18, 1},
    {"Control_Frame", "CONTROL_FRAME_PNG", 60, 60, 1},
    {"Manager_LeftArrowButton", "MANAGER_LEFTARROWBUTTON_PNG", 34, 200, 4},
    {"Manager_RightArrowButton", "MANAGER_RIGHTARROWBUTTON_PNG", 34, 200, 4},
    {"Manager_NoThumbnail", "MANAGER_NO_THUMBNAIL_PNG", 160, 120, 1},
    {"CacheViewer_RefreshButton", "CACHEVIEWER_REFRESHBUTTON_PNG", 60, 88, 4},
    {"CacheViewer_StopButton", "CACHEVIEWER_STOPBUTTON_PNG", 60, 88, 4},
    {"CacheViewer_ShowPreviewCheck", "CACHEVIEWER_SHOWPREVIEWCHECK_PNG", 125, 36, 2},
}};

// Not part of the skin, which never registers it: the splash window's picture, drawn by the same
// generator and built in beside the skin's pictures.
inline constexpr TSkinImageEntry SplashPictureEntry{"Splash", "SPLASH_PNG", 480, 320, 1};
// Nor is the program's icon in the desktop's menus, which the package installs and no program
// builds in.
inline constexpr TSkinImageEntry ProgramIconEntry{"ProgramIcon", "ORBITCLIP3_PNG", 256, 256, 1};

// The file of a picture in resources/skin: the resource name in lower case, "_PNG" made ".png"
// ("BTN_OPTION_PNG" → "btn_option.png"). The build names the resource after the file again.
inline std::string SkinImageFileName(std::string_view resourceName) {
    std::string name(resourceName.substr(0, resourceName.size() - 4));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name + ".png";
}

struct TSkinMarginEntry {
    std::string_view Key;
    TSizingMargins Margins;
};

// Every picture not listed has zero margins: nine-slice drawing of it stretches the whole cell.
inline constexpr std::array<TSkinMarginEntry, 8> SkinMarginTable{{
    {"Window_Frame", {10, 10, 31, 10}},
    {"Panel_Frame", {2, 2, 2, 2}},
    {"Edit_Frame", {3, 3, 3, 3}},
    {"Edit_FrameLeft", {3, 3, 3, 3}},
    {"Edit_FrameRight", {3, 3, 3, 3}},
    {"Edit_Label", {3, 3, 3, 3}},
    {"Button_DropDown", {3, 3, 3, 3}},
    {"Control_Frame", {2, 1, 2, 1}},
}};

// All opaque.
struct TSkinColorEntry {
    std::string_view Key;
    int Red;
    int Green;
    int Blue;
};

inline constexpr std::array<TSkinColorEntry, 6> SkinColorTable{{
    {"Window_GradBegin", 227, 234, 249},
    {"Window_GradEnd", 156, 181, 186},
    {"Panel_Bg", 235, 235, 235},
    {"Border", 188, 188, 188},
    {"Progress_Begin", 192, 213, 255},
    {"Progress_End", 102, 153, 255},
}};

struct TSkinMetricEntry {
    std::string_view Key;
    int Value;
};

// "Overwrap" is the key's spelling.
inline constexpr std::array<TSkinMetricEntry, 1> SkinMetricTable{{
    {"Tab_Overwrap", 0},
}};
