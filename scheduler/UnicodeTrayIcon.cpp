/*
 * Keeps the icon's whole state in one record, data_, and hands that record to the notification
 * area after each change. The setters store a field and call UpdateIcon. The balloon flag stays
 * set across such updates until the area reports the balloon gone through the callback installed
 * here.
 */
#include "scheduler/UnicodeTrayIcon.h"

#include "platform/text/Encoding.h"
#include "platform/text/TextLimit.h"
#include "platform/vcl/Application.h"

namespace {

// The fixed fields of the area's record, each with room for its terminator.
constexpr std::size_t kTipUnits = 127;
constexpr std::size_t kBalloonTitleUnits = 63;
constexpr std::size_t kBalloonTextUnits = 255;

// Takes its own copy, so the caller's text stays whole.
std::wstring Cut(std::wstring text, std::size_t units) {
    platform::CutUtf16(text, units);
    return text;
}

}  // namespace

TUnicodeTrayIcon::TUnicodeTrayIcon(std::unique_ptr<platform::NotifyIconHost> shell) : shell_(std::move(shell)) {
    data_.tip = Cut(platform::Utf8ToWide(Application->Title), kTipUnits);
    data_.hasTip = !Application->Title.empty();
    // OnDblClick is looked up at the click, so the owner may assign it after construction, as the
    // form does.
    shell_->OnDoubleClick = [this](const platform::NotifyIconClick& click) {
        if (OnDblClick) OnDblClick(this, click.button, click.shift, click.x, click.y);
    };
    shell_->OnBalloonGone = [this] { BalloonGone(); };
    // Comes last, so the icon is registered with its tip and both callbacks already in place.
    shell_->Add(data_);
}

TUnicodeTrayIcon::~TUnicodeTrayIcon() { shell_->Delete(); }

void TUnicodeTrayIcon::SetIcon(const QIcon& icon) {
    // The picture set before, if there is one, stays.
    if (icon.isNull()) return;
    data_.icon = icon;
    UpdateIcon();
}

void TUnicodeTrayIcon::SetBalloonText(const std::wstring& text) {
    data_.balloonText = Cut(text, kBalloonTextUnits);
    UpdateIcon();
}

void TUnicodeTrayIcon::SetBalloonTitle(const std::wstring& title) {
    data_.balloonTitle = Cut(title, kBalloonTitleUnits);
    UpdateIcon();
}

void TUnicodeTrayIcon::ShowBalloon(unsigned flags) {
    data_.showBalloon = true;
    data_.balloonIcon = flags;
    UpdateIcon();
}

bool TUnicodeTrayIcon::UpdateIcon() { return shell_->Modify(data_); }

void TUnicodeTrayIcon::SetPopupMenu(QMenu* menu) { shell_->SetPopupMenu(menu); }

void TUnicodeTrayIcon::BalloonGone() {
    // Later updates leave the balloon alone until the next ShowBalloon.
    data_.showBalloon = false;
    // Hands the cleared flag to the area as well, not just to the record.
    UpdateIcon();
}
