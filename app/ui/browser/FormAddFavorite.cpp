/*
 * Builds a small dialog with a name field and a list of target folders, and hands both choices
 * back as text. The constructor walks the favourites folder once and stores each full path as the
 * data of its list entry, so the visible text can differ from the path. Folder reads that data
 * back, and the name field's changes switch the OK button.
 */
#include "app/ui/browser/FormAddFavorite.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/text/Encoding.h"

namespace {

// The longest name offered, as the system's dialog took it.
constexpr std::size_t kMaxNameLength = 999;

// The sub-folders below `folder`, as paths relative to it ("News", "News/Sport"), sorted. Links to
// folders are not followed, so that no loop is walked; what cannot be read is passed over.
std::vector<std::wstring> SubFolders(const std::wstring& folder) {
    namespace fs = std::filesystem;
    std::vector<std::wstring> found;
    std::error_code error;
    const fs::path root(platform::WideToUtf8(folder));
    // An error at the start or in a step ends the walk and keeps what was found, so a missing
    // folder gives an empty list. An error from the two checks inside does not end it, because the
    // increment sets the code anew.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            // Below "/f/" the folder "/f/News/Sport" becomes "News/Sport".
            found.push_back(platform::Utf8ToWide(it->path().lexically_relative(root).generic_string()));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TAddFavoriteForm::TAddFavoriteForm(QWidget* owner, const std::wstring& name, const std::wstring& favoritesFolder)
    : TDialogForm(owner, "AddFavoriteForm") {
    SetCaption("お気に入りに追加");
    resize(400, 120);

    edtName = new QLineEdit(QString::fromStdWString(name.substr(0, kMaxNameLength)), this);
    edtName->setObjectName("edtName");
    lblName = new QLabel("名前(&N):", this);
    lblName->setObjectName("lblName");
    lblName->setBuddy(edtName);
    cmbFolder = new QComboBox(this);
    cmbFolder->setObjectName("cmbFolder");
    lblFolder = new QLabel("作成先(&R):", this);
    lblFolder->setObjectName("lblFolder");
    lblFolder->setBuddy(cmbFolder);
    // The favourites folder itself first, under the name the desktop gives it.
    cmbFolder->addItem("お気に入り", QString::fromStdWString(favoritesFolder));
    for (const std::wstring& sub : SubFolders(favoritesFolder)) {
        // The data is the full path with its slash: "/f/" and "News/Sport" give "/f/News/Sport/".
        cmbFolder->addItem(QString::fromStdWString(sub), QString::fromStdWString(favoritesFolder + sub + L"/"));
    }
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("キャンセル", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(lblName, 0, 0);
    fields->addWidget(edtName, 0, 1);
    fields->addWidget(lblFolder, 1, 0);
    fields->addWidget(cmbFolder, 1, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* form = new QVBoxLayout(this);
    form->addLayout(fields);
    form->addStretch(1);
    form->addLayout(buttons);

    connect(edtName, &QLineEdit::textChanged, this,
            [handler = Bind(this, &TAddFavoriteForm::edtNameChange), this] { handler(edtName); });
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // The preset text was set before the signal was connected, so the button's first state has to
    // be worked out here; an empty name starts with OK disabled.
    edtNameChange(edtName);
}

std::wstring TAddFavoriteForm::FavoriteName() const { return edtName->text().toStdWString(); }

std::wstring TAddFavoriteForm::Folder() const { return cmbFolder->currentData().toString().toStdWString(); }

void TAddFavoriteForm::edtNameChange(QObject*) { btnOk->setEnabled(!edtName->text().isEmpty()); }
