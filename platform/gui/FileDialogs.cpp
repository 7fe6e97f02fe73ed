/*
 * Provides the folder, open and save dialogs through a replaceable host. The free functions
 * forward to the current host, which is the Qt implementation until SetFileDialogHost installs
 * another. The open dialog adds a proxy model that can hide files without an execute bit, switched
 * as the chosen type changes. A cancelled dialog gives nullopt.
 */
#include "platform/gui/FileDialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace platform {
namespace {

// Hides the files without an execute bit while the dialog's type asks for programs; folders stay
// so that the user can go into them.
class ExecutablesFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The proxy keeps its earlier answers, so the filter must be invalidated for the rows to be
    // tested again.
    void SetExecutablesOnly(bool executablesOnly) {
        executablesOnly_ = executablesOnly;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!executablesOnly_) return true;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // With any other source model there is no file information to test, so the row stays
        // visible.
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // QFileInfo looks through links, so a link to a program counts as a program and a link to
        // a folder as a folder.
        return info.isDir() || (info.isFile() && info.isExecutable());
    }

private:
    bool executablesOnly_ = false;
};

// A type as Qt's dialogs take it: the name, then the patterns in parentheses, which the dialogs
// hide (HideNameFilterDetails) and apply.
QString NameFilter(const FileDialogFilter& entry) {
    QStringList patterns;
    for (const std::string& pattern : entry.patterns) patterns << QString::fromStdString(pattern);
    // An entry without patterns accepts every name: "Programs" becomes "Programs (*)", while the
    // patterns "*.sh" and "*.run" give "Programs (*.sh *.run)".
    if (patterns.isEmpty()) patterns << "*";
    return QString::fromStdString(entry.name) + " (" + patterns.join(' ') + ")";
}

// Qt's own dialogs (not the desktop's), so that the type list can filter by the execute bit.
class QtFileDialogs final : public FileDialogHost {
public:
    std::optional<std::string> BrowseForFolder(QWidget* owner, const std::string& title,
                                               const std::string& start) override {
        QFileDialog dialog(owner, QString::fromStdString(title), QString::fromStdString(start));
        // ShowDirsOnly leaves files out of the list, and the Directory mode makes the result a
        // folder.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        // The list is tested for being empty before first() is called on it, which would be
        // invalid on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }

    std::optional<std::string> OpenFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                            const std::string& preset) override {
        QFileDialog dialog(owner);
        // A native dialog would not use the proxy model set below, so Qt's own dialog is required
        // here.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The dialog is the parent and deletes the filter. The local pointer stays valid for the
        // lambda, which is connected with the dialog as its context.
        auto* filter = new ExecutablesFilter(&dialog);
        dialog.setProxyModel(filter);
        QStringList names;
        // The execute bit is the proxy's test.
        for (const FileDialogFilter& entry : filters) names << NameFilter(entry);
        dialog.setNameFilters(names);
        const auto choose = [&](const QString& chosen) {
            // names and filters are filled in the same order, so one index serves both. A text not
            // found in names gives -1 and switches the execute-bit test off.
            const qsizetype index = names.indexOf(chosen);
            filter->SetExecutablesOnly(index >= 0 && filters[static_cast<std::size_t>(index)].executablesOnly);
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, choose);
        // The signal reports only later choices, so the first type's setting is applied by hand
        // before the dialog opens.
        if (!names.isEmpty()) choose(names.first());
        if (!preset.empty()) dialog.selectFile(QString::fromStdString(preset));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }

    std::optional<std::string> SaveFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                            const std::string& defaultSuffix, const std::string& preset) override {
        QFileDialog dialog(owner);
        // Qt's dialog asks before it accepts the name of an existing file.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
        // AnyFile allows a name that does not exist yet, which ExistingFile would refuse.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt adds this suffix when the typed name has none.
        dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
        QStringList names;
        // Only names and patterns are used here; executablesOnly has no effect on saving.
        for (const FileDialogFilter& entry : filters) names << NameFilter(entry);
        dialog.setNameFilters(names);
        if (!preset.empty()) dialog.selectFile(QString::fromStdString(preset));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }
};

QtFileDialogs qtDialogs;
// Never null, so the functions below call through it without a test. It does not own the host.
FileDialogHost* current = &qtDialogs;

}  // namespace

// Null brings back the Qt dialogs. A host passed in must outlive its use here, or be replaced
// before it is destroyed.
void SetFileDialogHost(FileDialogHost* host) { current = host ? host : &qtDialogs; }

std::optional<std::string> BrowseForFolder(QWidget* owner, const std::string& title, const std::string& start) {
    return current->BrowseForFolder(owner, title, start);
}

std::optional<std::string> OpenFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                        const std::string& preset) {
    return current->OpenFileName(owner, filters, preset);
}

std::optional<std::string> SaveFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                        const std::string& defaultSuffix, const std::string& preset) {
    return current->SaveFileName(owner, filters, defaultSuffix, preset);
}

}  // namespace platform
