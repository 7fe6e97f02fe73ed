#pragma once

#include <string>

// Every message box of the programs goes through this interface: the GUI programs install a
// host that shows a dialog, tests install one that answers. The style and answer values are
// the Windows ones, so that the program's calls read as they always did.
namespace platform {

enum MessageBoxStyle : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_TYPEMASK = 0x0F,
    MB_ICONMASK = 0xF0,
};

enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

class MessageBoxHost {
public:
    virtual ~MessageBoxHost() = default;
    // Shows `text` (UTF-8) and answers the button the user chose. The GUI programs' host
    // (platform/gui/QtMessageBoxes.h) shows a worker's box on the main thread.
    virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// Installs `host` (not owned); nullptr restores the default, which shows nothing, traces the
// text and answers the default button.
void SetMessageBoxHost(MessageBoxHost* host);

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

}  // namespace platform
