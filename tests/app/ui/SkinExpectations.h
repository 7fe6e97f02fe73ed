/*
 * Holds the skin's expected pictures, border margins and colours as plain tables. The skin tests
 * walk them row by row and compare each row with the loaded resource, the program's own picture
 * table or the pixels of a picture. Rows are joined by key across the tables, so a margin row
 * marked as a frame needs an image row of the same key.
 */
#pragma once

#include <string>
#include <vector>

// The skin as the windows expect it, written out independently of the program's own tables.

struct ExpectedImage {
    std::string key;
    int width;
    // The whole strip's height. Cells are stacked from top to bottom, each height / cells high:
    // 148 with 4 cells gives 37. The division must leave no remainder.
    int height;
    int cells;
    int drawnCells;  // the cells the windows show; the others are never drawn
};

// Order matters: the rows are compared index by index with SkinImageTable, so a new picture takes
// the same position in both.
inline const std::vector<ExpectedImage> kExpectedImages = {
    {"Logo", 211, 29, 1, 1},
    {"Window_Frame", 200, 400, 2, 2},
    {"Window_CloseButton", 22, 51, 3, 3},
    {"Window_MaximizeButton", 22, 51, 3, 3},
    {"Window_MinimizeButton", 22, 51, 3, 3},
    {"Window_Caption", 76, 10, 1, 1},
    {"Icon_OrbitClip16", 17, 17, 1, 1},
    {"Tab_Browser", 95, 148, 4, 3},
    {"Tab_BrowserLink", 95, 148, 4, 3},
    {"Tab_MovieManager", 95, 148, 4, 3},
    {"Tab_CacheViewer", 95, 148, 4, 3},
    {"Tab_AutoDownload", 95, 148, 4, 3},
    {"Panel_Frame", 217, 145, 1, 1},
    {"Button_Option", 40, 72, 4, 4},
    {"Button_Reservation", 55, 72, 4, 4},
    {"Button_DropDown", 18, 72, 4, 4},
    {"Button_DownloadVideo", 190, 132, 4, 4},
    {"Button_DownloadAudio", 190, 132, 4, 4},
    {"Button_ConvertVideo", 190, 132, 4, 4},
    {"Button_ConvertAudio", 190, 132, 4, 4},
    {"Button_NicoSearch", 140, 100, 4, 4},
    {"Button_Search", 60, 88, 4, 4},
    {"Button_CancelSearch", 60, 88, 4, 4},
    {"Button_YouTubeSearch", 140, 100, 4, 4},
    {"Button_YouTubeCategory", 140, 100, 4, 4},
    {"Button_AddTask", 100, 88, 4, 4},
    {"Button_AddToSchedule", 140, 88, 4, 4},
    {"Button_ScheduleDownload", 140, 100, 4, 4},
    {"Button_TagSearch", 100, 88, 4, 2},
    {"Button_KeywordSearch", 100, 88, 4, 2},
    {"CheckBox_HD", 125, 36, 2, 2},
    {"CheckBox_Pause", 90, 36, 2, 2},
    {"CheckBox_AutoCopy", 106, 36, 2, 2},
    {"Browser_Back", 60, 88, 4, 4},
    {"Browser_Forward", 60, 88, 4, 4},
    {"Browser_Refresh", 60, 88, 4, 4},
    {"Browser_Stop", 60, 88, 4, 4},
    {"Browser_Favorites", 80, 88, 4, 4},
    {"Edit_Frame", 33, 18, 1, 1},
    {"Edit_FrameLeft", 34, 18, 1, 1},
    {"Edit_FrameRight", 34, 18, 1, 1},
    {"Edit_Label", 33, 18, 1, 1},
    {"Control_Frame", 60, 60, 1, 1},
    {"Manager_LeftArrowButton", 34, 200, 4, 4},
    {"Manager_RightArrowButton", 34, 200, 4, 4},
    {"Manager_NoThumbnail", 160, 120, 1, 1},
    {"CacheViewer_RefreshButton", 60, 88, 4, 4},
    {"CacheViewer_StopButton", 60, 88, 4, 4},
    {"CacheViewer_ShowPreviewCheck", 125, 36, 2, 2},
};

struct ExpectedMargins {
    std::string key;
    // Mind the order, with right before top: Control_Frame's 2, 1, 2, 1 means 2 at the left and
    // top, 1 at the right and bottom.
    int left, right, top, bottom;
    bool frame;  // a border only: the centre is clear
};

inline const std::vector<ExpectedMargins> kExpectedMargins = {
    {"Window_Frame", 10, 10, 31, 10, true}, {"Panel_Frame", 2, 2, 2, 2, true},     {"Edit_Frame", 3, 3, 3, 3, true},
    {"Edit_FrameLeft", 3, 3, 3, 3, true},   {"Edit_FrameRight", 3, 3, 3, 3, true}, {"Edit_Label", 3, 3, 3, 3, false},
    {"Button_DropDown", 3, 3, 3, 3, false}, {"Control_Frame", 2, 1, 2, 1, true},
};

struct ExpectedColour {
    std::string key;
    int red, green, blue;
};

// The colours are expected to be opaque; the test supplies the alpha of 255.
inline const std::vector<ExpectedColour> kExpectedColours = {
    {"Window_GradBegin", 227, 234, 249}, {"Window_GradEnd", 156, 181, 186}, {"Panel_Bg", 235, 235, 235},
    {"Border", 188, 188, 188},           {"Progress_Begin", 192, 213, 255}, {"Progress_End", 102, 153, 255},
};
