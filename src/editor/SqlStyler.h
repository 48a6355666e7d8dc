#pragma once

#include <Qsci/qscilexercustom.h>

#include <QHash>
#include <QStringList>
#include <string_view>
#include <vector>

namespace quarvel::editor {

// Style numbers of the SQL styler.
enum SqlStyle : char
{
    SqlDefault,
    SqlKeyword,
    SqlDoubleQuote,
    SqlSingleQuote,
    SqlSymbol,
    SqlLineComment,
    SqlBraceComment, // { ... }
    SqlCComment,     // /* ... */
    SqlNumber,
    SqlUrl,
    SqlStyleCount
};

// On very long lines, ASCII characters take turns between a style and its twin, which looks the
// same (see twinLongLines()).
constexpr int kTwinStyles = 16;
static_assert(SqlStyleCount <= kTwinStyles);
constexpr int kLongLineBytes = 256 * 1024;
// Room for the widths of the pairs of ASCII characters (in each style) long lines are made of.
constexpr int kPositionCacheEntries = 16384;

// The style a styled byte stands for, its twin or itself.
constexpr SqlStyle baseStyle(long style)
{
    return SqlStyle(style >= kTwinStyles ? style - kTwinStyles : style);
}

// A font as Scintilla takes it: in points (it drops pixel sizes), at the screen's resolution.
QFont scintillaFont(const QString& family, int pixelSize, bool bold = false);

// Styles UTF-8 SQL text, one style per byte into `styles`. `entry` is the style of the byte before
// the text; only an open block comment carries over a line break. Quoted text and backquoted
// names end on their own line, so the text must end at a line end (or the document's end).
void styleSqlBytes(std::string_view text, SqlStyle entry, char* styles);

// Scintilla lays a line out whole, measuring its text a run of one style at a time and keeping
// the widths of short runs in a cache. On a line of megabytes with other words each (the values
// of a long INSERT) nearly every run is new: seconds of measuring, with the window standing
// still. On lines of kLongLineBytes or more, ASCII characters take their style's twin in every
// other pair of document positions: an ASCII run is at most two characters long, and the
// cache (kPositionCacheEntries) soon knows them all. The look is the same (the editor's fonts
// have no kerning or ligatures to lose); other characters keep their style, measured with their
// neighbours as usual.
//
// `text` is styled into `styles` from document position `position`; its first line began
// `lineOffset` bytes before `text` does.
void twinLongLines(std::string_view text, long position, long lineOffset, char* styles);

// The editor's SQL colouring, completion words and parameter hints. It styles only the range the
// editor asks for, starting from the style left before it.
class SqlStyler : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit SqlStyler(QObject* parent = nullptr);

    const char* language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    // Keywords coloured as such (matched in any case), in their given order, repeats included.
    static const QStringList& keywords();
    // Words of the completion list, in their given order.
    static const QStringList& completionWords();
    static bool isKeyword(std::string_view word);

    // Parameter text shown after "name(" (none are defined by default).
    QString parameterHint(const QString& name) const { return m_hints.value(name.toLower()); }
    void setParameterHint(const QString& name, const QString& hint);

private:
    QHash<QString, QString> m_hints;
    std::vector<char> m_text;
    std::vector<char> m_styles;
};

} // namespace quarvel::editor
