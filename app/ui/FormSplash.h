#pragma once

#include "platform/gui/Form.h"

class TImage;
class TTimer;

// The start-up picture: a window without border, on top of the others, in the middle of the
// screen. It closes 3 seconds after its construction, or at a click once the main window allows
// it, shows the main window as it closes, and frees itself.
class TSplashForm : public TForm {
public:
    explicit TSplashForm(QWidget* owner);
    // Clears SplashForm when it points to this window.
    ~TSplashForm() override;

    TImage* Image1;
    TTimer* Timer1;

    // Set by the main window at the end of its construction.
    bool ClosableByClick = false;

    void Image1Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);

protected:
    // Shows MainForm when it exists; always allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormClose(TCloseAction& Action) override;
};

extern TSplashForm* SplashForm;
