#pragma once

#include <QtCore/qnamespace.h>

// The VCL's horizontal text alignment, as columns and labels keep it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

inline Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}
