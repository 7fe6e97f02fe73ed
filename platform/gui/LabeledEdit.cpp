/*
 * Builds the label and the edit as siblings under one parent and stacks them in layout_, which the
 * constructor leaves without a parent.
 */
#include "platform/gui/LabeledEdit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kDesignerLabelSpacing = 3;
}  // namespace

TLabeledEdit::TLabeledEdit(const QString& name, const QString& caption, QWidget* parent)
    : QLineEdit(parent), EditLabel(new QLabel(caption, parent)), layout_(new QVBoxLayout) {
    setObjectName(name);
    EditLabel->setBuddy(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kDesignerLabelSpacing);
    layout_->addWidget(EditLabel);
    layout_->addWidget(this);
}

int TLabeledEdit::LabelSpacing() const { return layout_->spacing(); }

void TLabeledEdit::SetLabelSpacing(int pixels) { layout_->setSpacing(pixels); }

// show() and hide() come through here too; as a sibling, the label would not follow the edit by
// itself.
void TLabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    EditLabel->setVisible(visible);
}
