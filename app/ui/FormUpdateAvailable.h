#pragma once

#include "platform/gui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Tells the user that a newer version of the program is there, beside the running one, and offers
// to open the download page in the desktop's browser.
class TUpdateAvailableForm : public TDialogForm {
public:
    // Without an owner it is placed over the main window.
    TUpdateAvailableForm(QWidget* owner, const AnsiString& newestVersion);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* edtCurrentVersion;
    QLabel* Label3;
    QLineEdit* edtNewVersion;
    QPushButton* Button1;
    QPushButton* btnOk;

    void btnOkClick(QObject* Sender);
    // Opens the download page, then closes.
    void Button1Click(QObject* Sender);

protected:
    void FormShow() override;
};
