/*
 * Builds a fixed-size picture window whose closing, not its opening, brings up the main window.
 * The timer and an allowed click both end in Close(), so the close query is the one place here
 * that shows the main window, and the close action then has the form freed.
 */
#include "app/ui/FormSplash.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/ui/FormMain.h"
#include "app/ui/SkinTables.h"
#include "platform/gui/Image.h"
#include "platform/gui/Timer.h"

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(QWidget* owner)
    : TForm(owner, "SplashForm"), Image1(new TImage(this)), Timer1(new TTimer(this)) {
    // Not Qt's splash-screen type: showing one before the loop runs the pending events, and the
    // main window's construction must go on undisturbed.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Image1->setObjectName("Image1");
    Image1->SetPictureFile(QString(":/IMAGE/") + SplashPictureEntry.ResourceName.data());
    Image1->setGeometry(0, 0, SplashPictureEntry.Width, SplashPictureEntry.Height);
    Image1->OnClick = Bind(this, &TSplashForm::Image1Click);
    setFixedSize(Image1->size());
    // Without a primary screen the window stays where the platform puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed(QPoint(), size());
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }

    Timer1->setObjectName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(3000);
    Timer1->OnTimer = Bind(this, &TSplashForm::Timer1Timer);
    ClosableByClick = false;
    Timer1->SetEnabled(true);
}

TSplashForm::~TSplashForm() {
    // Destroying an instance that is not the registered one leaves the pointer alone.
    if (SplashForm == this) SplashForm = nullptr;
}

void TSplashForm::Image1Click(QObject*) {
    if (ClosableByClick) Close();
}

void TSplashForm::Timer1Timer(QObject*) { Close(); }

void TSplashForm::FormCloseQuery(bool&) {
    // The flag is not touched, so the close goes on even when there is no main window yet.
    if (MainForm) MainForm->show();
}

void TSplashForm::FormClose(TCloseAction& Action) { Action = caFree; }
