/*
 * Passes message boxes to a replaceable host held in an atomic pointer, with a built-in host that
 * answers without showing anything. An installed host must outlive the calls that reach it.
 */
#include "platform/ui/MessageBox.h"

#include <atomic>

#include "platform/debug/DebugTrace.h"
#include "platform/text/Format.h"

namespace platform {
namespace {

// Without a window system there is nobody to ask: the box's default button is the answer.
class UnattendedHost final : public MessageBoxHost {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        DebugTrace(Format("message box \"%s\": %s", caption, text));
        const bool second = (style & MB_DEFBUTTON2) != 0;
        // The mask strips icon and default-button bits: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2
        // is 0x124, leaves 0x04 and answers IDNO.
        switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
        // The buttons count in the order abort, retry, ignore, so the second is retry.
        case MB_ABORTRETRYIGNORE: return second ? IDRETRY : IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO: return second ? IDNO : IDYES;
        case MB_RETRYCANCEL: return second ? IDCANCEL : IDRETRY;
        default: return IDOK;
        }
    }
};

UnattendedHost unattended;
std::atomic<MessageBoxHost*> current{&unattended};

}  // namespace

void SetMessageBoxHost(MessageBoxHost* host) { current.store(host ? host : &unattended); }

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return current.load()->Show(text, caption, style);
}

}  // namespace platform
