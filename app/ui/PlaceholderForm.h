#pragma once

#include <string>
#include <vector>

#include "platform/gui/Form.h"

// The stand-in of a program-wide window whose own content comes later. It has the window's class,
// global and entry points, paints the docked windows' striped background, and, while a test asks
// for it, records the calls the other windows make on it. The window's own unit replaces the body.
class TPlaceholderForm : public TForm {
public:
    // Starts (and clears) or stops the record; off unless a test starts it, so the program keeps
    // nothing.
    static void RecordCalls(bool record);
    // The calls on all placeholders since the record started, in order: "<form name>.<call>",
    // such as "TranscodingForm.SetDownloadMode(false)".
    static std::vector<std::string>& Calls();

protected:
    TPlaceholderForm(QWidget* owner, const QString& name);

    void Record(const std::string& call);
    // "true" or "false", as calls are recorded.
    static std::string BoolText(bool value) { return value ? "true" : "false"; }

    // Recorded as "FormCloseQuery"; the close is allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
};
