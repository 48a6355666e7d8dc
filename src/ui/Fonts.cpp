/*
 * Maps the Windows family names the design uses to installed fallbacks, and builds a font from a
 * family, a pixel size and a weight.
 */
#include "ui/Fonts.h"

#include <QStringList>

namespace quarvel::ui {

void installFontSubstitutes()
{
    // The serif CJK list ends with sans families, so Chinese text still renders on a system with
    // no serif CJK font.
    const QStringList cjkSerif{
        QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList cjkSans{QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjkSerif);
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjkSans);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Noto Sans CJK SC")});
    const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                           QStringLiteral("Noto Sans Mono CJK SC")};
    // Both spellings of the family get the same list, as the design uses the capitalised name too.
    QFont::insertSubstitutions(QStringLiteral("Courier New"), mono);
    QFont::insertSubstitutions(QStringLiteral("COURIER NEW"), mono);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
}

QFont designFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    // A pixel size, not a point size, so text keeps the pixel measures the layout is designed
    // around.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace quarvel::ui
