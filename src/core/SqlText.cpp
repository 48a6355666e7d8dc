#include "core/SqlText.h"

#include <QRegularExpression>

namespace quarvel::core {

namespace {

bool isControl(QChar c)
{
    return c.unicode() <= u' ';
}

qsizetype leadingControls(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isControl(text[begin]))
        ++begin;
    return begin;
}

} // namespace

QString trimControl(const QString& text)
{
    const qsizetype begin = leadingControls(text);
    qsizetype end = text.size();
    while (end > begin && isControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

int firstRunLine(QStringView raw, int firstLine)
{
    return firstLine + int(raw.first(leadingControls(raw)).count(u'\n'));
}

int errorLineOf(const QString& message)
{
    // The server's own comes last: the text it quotes may hold the words too.
    static const QRegularExpression atLine(QStringLiteral("\\bat line (\\d+)"));
    int line = 0;
    for (const QRegularExpressionMatch& found : atLine.globalMatch(message))
        line = found.captured(1).toInt();
    return line;
}

bool mayChangeSchema(const QString& text)
{
    static const QRegularExpression changes(QStringLiteral("\\b(create|alter|drop|rename)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return text.contains(changes);
}

const QStringList& forbiddenFragments()
{
    static const QStringList fragments{
        QStringLiteral("delete "),   QStringLiteral("update "), QStringLiteral("insert "),
        QStringLiteral("truncate "), QStringLiteral("drop "),   QStringLiteral("create "),
    };
    return fragments;
}

bool switchesToWriting(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\bread\\s+write\\b|tx_read_only|transaction_read_only"),
        QRegularExpression::CaseInsensitiveOption);
    return text.contains(pattern);
}

bool isRefusedInReadOnly(const QString& text)
{
    for (const QString& fragment : forbiddenFragments())
        if (text.contains(fragment, Qt::CaseSensitive))
            return true;
    return switchesToWriting(text);
}

bool isQueryText(const QString& text)
{
    return text.left(6).toLower() == QLatin1String("select");
}

QString rewriteBackslashes(const QString& text)
{
    for (const char* fragment : {"insert ", "update ", "delete "})
        if (text.contains(QLatin1String(fragment), Qt::CaseSensitive))
            return text;
    QString doubled = text;
    doubled.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    doubled.replace(QLatin1String("\\'"), QLatin1String("\\\\\\'"));
    return doubled;
}

} // namespace quarvel::core
