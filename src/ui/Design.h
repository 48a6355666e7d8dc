#pragma once

#include "ui/Fonts.h"

#include <QColor>
#include <QFont>
#include <QRect>

// The main window's design values, in one place: sizes and places in pixels (relative to the
// parent), colours, fonts.
namespace quarvel::ui::design {

inline constexpr int kFormWidth = 1004;
inline constexpr int kFormHeight = 750;

// pnlMain, at the top; its height is the user's (and the settings file's) afterwards.
inline constexpr int kTopHeight = 179;
inline constexpr int kTopMinimumHeight = 32;
inline constexpr int kSizingBarWidth = 4;
// pnlTop, at pnlMain's right, and pnl1, the glyph column at its left.
inline constexpr int kTopPanelWidth = 169;
inline constexpr int kGlyphPanelWidth = 28;
// pnl1 is as high as pnlTop, 8 less than pnlMain (its grooved frame and its layout's margins,
// above and below); pnl1's own frame is 1 wide.
inline constexpr int kTopPanelInset = 8;

inline constexpr QRect kOpenButton{0, 3, 27, 23};
inline constexpr QRect kSaveButton{0, 27, 27, 23};
// btnExportFile's place at the design height; it keeps its distance to pnl1's bottom edge as the
// panel grows or shrinks.
inline constexpr QRect kExportButton{1, 142, 27, 27};
inline constexpr int kExportButtonBottomMargin =
    (kTopHeight - kTopPanelInset) - (kExportButton.y() + kExportButton.height()) - 1;
inline constexpr int kGlyphIconSize = 20;

inline constexpr QRect kRunButton{37, 4, 121, 42};
inline constexpr QRect kRunSelButton{38, 56, 121, 42};
// In the free space between btnRunSel and lblModal, shown only while a statement runs.
inline constexpr QRect kStopButton{38, 102, 121, 42};
inline constexpr QRect kModeLabel{41, 148, 64, 15};
// Right of lblModal, to pnlTop's right edge: shown while the session has a transaction open.
inline constexpr QRect kTransactionLabel{106, 148, 63, 15};

// Colour value 8454143: light yellow.
inline constexpr QRgb kRunButtonColour = 0xFFFF80;
inline constexpr Qt::GlobalColor kReadOnlyColour = Qt::blue;
inline constexpr Qt::GlobalColor kWritableColour = Qt::red;

inline constexpr int kStatusBarHeight = 19;
inline constexpr int kNumLockPaneWidth = 61;
inline constexpr int kClockPaneWidth = 159;
// Widest a grid column gets from its content; the user can still widen it.
inline constexpr int kMaxAutoColumnWidth = 360;

inline QFont formFont()
{
    return designFont(QStringLiteral("宋体"), 15);
}
inline QFont runButtonFont()
{
    return designFont(QStringLiteral("微软雅黑"), 15, true);
}
inline QFont modeFont()
{
    return designFont(QStringLiteral("宋体"), 15, true);
}
inline QFont transactionFont()
{
    return designFont(QStringLiteral("宋体"), 12, true);
}
inline QFont gridFont()
{
    return designFont(QStringLiteral("宋体"), 13);
}
inline QFont gridTitleFont()
{
    return designFont(QStringLiteral("宋体"), 15);
}
inline QFont statusFont()
{
    return designFont(QStringLiteral("宋体"), 13);
}
inline QFont messageFont()
{
    return designFont(QStringLiteral("Arial"), 15);
}

} // namespace quarvel::ui::design
