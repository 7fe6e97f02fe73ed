#pragma once

#include <QLineEdit>

class QLabel;
class QVBoxLayout;

// The VCL's labelled edit: an edit with its caption above it, as the edit's buddy (the caption's
// "&" letter focuses the edit). The label goes with the edit: it is hidden and shown with it. The
// form places the pair by putting Layout() into a layout of its own.
class TLabeledEdit : public QLineEdit {
public:
    // `name` is the edit's objectName.
    TLabeledEdit(const QString& name, const QString& caption, QWidget* parent);

    QLabel* EditLabel;

    // The pixels between the label's bottom and the edit's top; the designer's 3 at first.
    int LabelSpacing() const;
    void SetLabelSpacing(int pixels);

    // The label above the edit; owned by the layout it is put into.
    QVBoxLayout* Layout() const { return layout_; }

    void setVisible(bool visible) override;

private:
    QVBoxLayout* layout_;
};
