#pragma once

#include <string>

#include "platform/gui/Form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of a new favourite and the folder it goes into: the favourites folder or one
// of its sub-folders. It only collects the two; the caller writes the shortcut after OK. Made for
// one use by its owner.
class TAddFavoriteForm : public TDialogForm {
public:
    // The name is preset with `name` cut to 999 characters. `favoritesFolder` ends in "/"; its
    // sub-folders are read now, at any depth, and listed by path below it.
    TAddFavoriteForm(QWidget* owner, const std::wstring& name, const std::wstring& favoritesFolder);

    QLabel* lblName;
    QLineEdit* edtName;
    QLabel* lblFolder;
    QComboBox* cmbFolder;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    std::wstring FavoriteName() const;
    // The chosen folder with a trailing "/".
    std::wstring Folder() const;

    // OK is enabled exactly while the name holds something.
    void edtNameChange(QObject* Sender);
};
