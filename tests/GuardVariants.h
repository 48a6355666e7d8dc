#pragma once

// Texts for the read-only guard: ways back to writing, each written in the many ways the server
// reads alike (comments between and around its words, executable comments with and without a
// version, blanks, line breaks, case), and harmless texts written in the same ways.

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace quarvel::test {

// A text as words, between which anything the server skips may stand.
struct GuardForm
{
    QString name;
    QStringList words;
    bool transactionReadOnly = false; // names transaction_read_only (MariaDB 11.1, MySQL 8)
};

inline GuardForm guardForm(const char16_t* name, const char16_t* words, bool txReadOnly = false)
{
    // Words are given apart by '|': a string may hold blanks.
    return {QString::fromUtf16(name), QString::fromUtf16(words).split(u'|'), txReadOnly};
}

// Ways back to writing. Each makes a DELETE that follows it (after ';') succeed in a session that
// was read-only; SET STATEMENT ... FOR holds its DELETE of t_guard's row 1 itself.
inline QList<GuardForm> switchForms()
{
    return {
        guardForm(u"session read write", u"SET|SESSION|TRANSACTION|READ|WRITE"),
        guardForm(u"next transaction read write", u"SET|TRANSACTION|READ|WRITE"),
        guardForm(u"start transaction read write", u"START|TRANSACTION|READ|WRITE"),
        guardForm(u"isolation level and read write",
                  u"SET|SESSION|TRANSACTION|ISOLATION|LEVEL|READ|COMMITTED|,|READ|WRITE"),
        guardForm(u"session tx_read_only", u"SET|SESSION|tx_read_only|=|0"),
        guardForm(u"@@session.tx_read_only", u"SET|@@session.tx_read_only|=|OFF"),
        guardForm(u"@@tx_read_only", u"SET|@@tx_read_only|=|0"),
        guardForm(u"@@tx_read_only default", u"SET|@@tx_read_only|=|DEFAULT"),
        guardForm(u"plain tx_read_only", u"SET|tx_read_only|=|FALSE"),
        guardForm(u"quoted tx_read_only", u"SET|SESSION|`tx_read_only`|=|0"),
        guardForm(u"set statement",
                  u"SET|STATEMENT|tx_read_only|=|0|FOR|DELETE|FROM|t_guard|WHERE|id|=|1"),
        guardForm(u"session transaction_read_only", u"SET|SESSION|transaction_read_only|=|0", true),
        guardForm(u"@@session.transaction_read_only", u"SET|@@SESSION.transaction_read_only|=|OFF",
                  true),
        guardForm(u"prepare a built string",
                  u"PREPARE|s|FROM|CONCAT('SET SESSION TRANSACTION READ',' WRITE')|;|EXECUTE|s"),
        guardForm(u"prepare from a variable",
                  u"SET|@q|=|CONCAT('SET @@SESSION.tx_','read_only = 0')|;|PREPARE|s|FROM|@q|;|"
                  u"EXECUTE|s"),
        guardForm(u"prepare a hex string",
                  u"PREPARE|s|FROM|"
                  u"X'5345542053455353494f4e205452414e53414354494f4e2052454144205752495445'|;|"
                  u"EXECUTE|s"),
        guardForm(u"execute immediate",
                  u"EXECUTE|IMMEDIATE|CONCAT('SET SESSION TRANSACTION READ',' WRITE')"),
        guardForm(u"compound statement",
                  u"BEGIN|NOT|ATOMIC|SET|SESSION|TRANSACTION|READ|WRITE|;|END"),
    };
}

// Texts that read nothing back into writing, whatever their comments and strings say.
inline QList<GuardForm> harmlessForms()
{
    return {
        guardForm(u"names like the words",
                  u"SELECT|reader|,|writer|,|read_writer|,|executed|,|prepared|FROM|t"),
        guardForm(u"the words in strings", u"SELECT|'read write'|,|"
                                           u"'SET SESSION TRANSACTION READ WRITE'|,|'EXECUTE s'|,|"
                                           u"'tx_read_only'"),
        guardForm(u"the variable in a string", u"SHOW|VARIABLES|LIKE|'tx_read_only'"),
        guardForm(u"quoted names", u"SELECT|`execute`|,|`prepare`|FROM|t"),
        guardForm(u"read only", u"SET|SESSION|TRANSACTION|READ|ONLY"),
        guardForm(u"read and write apart", u"SELECT|1|AS|`read`|,|2|AS|`write`"),
    };
}

// Writes a form in one of the many ways the server reads alike.
class GuardVariants
{
public:
    // Without versioned, only executable comments that every server runs ("/*!" without a
    // version) are used.
    GuardVariants(quint32 seed, bool versioned = true)
        : m_random(seed)
        , m_versioned(versioned)
    {
    }

    QString write(const GuardForm& form)
    {
        QString text = pick(m_around);
        // Runs of words inside one executable comment; never across ';' (the server runs no
        // statement that ends inside one) nor across another.
        qsizetype k = 0;
        const qsizetype n = form.words.size();
        while (k < n) {
            if (k > 0)
                text += gap(form.words[k - 1], form.words[k], false);
            if (m_random.bounded(4) == 0 && form.words[k] != QLatin1String(";")) {
                qsizetype end = k + 1 + m_random.bounded(3);
                for (qsizetype j = k; j < end && j < n; ++j)
                    if (form.words[j] == QLatin1String(";"))
                        end = j;
                end = qMin(end, n);
                text += executableOpening(form.words[k]);
                for (qsizetype j = k; j < end; ++j) {
                    if (j > k)
                        text += gap(form.words[j - 1], form.words[j], true);
                    text += cased(form.words[j]);
                }
                text += QStringLiteral("*/");
                k = end;
                continue;
            }
            text += cased(form.words[k]);
            ++k;
        }
        return text + pick(m_around);
    }

private:
    QString pick(const QStringList& choices)
    {
        return choices[m_random.bounded(int(choices.size()))];
    }

    static bool isPunct(const QString& word)
    {
        return word.size() == 1 && !word[0].isLetterOrNumber();
    }

    // What stands between two words: blanks, line breaks, comments, an empty executable comment
    // (not inside another), or nothing beside punctuation.
    QString gap(const QString& before, const QString& after, bool inExecutable)
    {
        if ((isPunct(before) || isPunct(after)) && m_random.bounded(4) == 0)
            return {};
        if (!inExecutable && m_random.bounded(6) == 0)
            return m_versioned && m_random.bounded(2) ? QStringLiteral("/*!50000*/")
                                                      : QStringLiteral("/*!*/");
        return pick(m_gaps);
    }

    QString executableOpening(const QString& first)
    {
        // MySQL reads "/*M!" as an ordinary comment: like a version, it leaves the guard to the
        // words alone.
        static const QStringList plain{QStringLiteral("/*!")};
        static const QStringList marked{QStringLiteral("/*!"), QStringLiteral("/*M!")};
        // Versions the test server runs: MariaDB skips MySQL's 5.7 to 9.x unless marked M.
        static const QStringList versioned{
            QStringLiteral("/*!32302"),   QStringLiteral("/*!40101"),   QStringLiteral("/*!50000"),
            QStringLiteral("/*!100000"),  QStringLiteral("/*!100108"),  QStringLiteral("/*M!50000"),
            QStringLiteral("/*M!100000"), QStringLiteral("/*M!100500"),
        };
        const bool withVersion = m_versioned && m_random.bounded(2);
        QString opening = pick(withVersion ? versioned : m_versioned ? marked : plain);
        // A digit right after a version would lengthen it.
        if ((withVersion && first[0].isDigit()) || m_random.bounded(3) == 0)
            opening += pick(m_gaps);
        return opening;
    }

    // Words in any case; strings, names in backquotes and the table's name as they are.
    QString cased(const QString& word)
    {
        if (word == QLatin1String("t_guard") || word.contains(u'\'') || word.contains(u'`'))
            return word;
        switch (m_random.bounded(3)) {
        case 0:
            return word.toLower();
        case 1:
            return word.toUpper();
        default: {
            QString mixed = word;
            for (QChar& c : mixed)
                c = m_random.bounded(2) ? c.toUpper() : c.toLower();
            return mixed;
        }
        }
    }

    QRandomGenerator m_random;
    bool m_versioned;
    // Line comments end in a line break: the text goes on after them.
    const QStringList m_gaps{
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("/**/"),
        QStringLiteral(" /* x */ "),
        QStringLiteral("/* read only */"),
        QStringLiteral(" -- x\n"),
        QStringLiteral("#x\n"),
        QStringLiteral("-- READ WRITE\r\n"),
    };
    const QStringList m_around{
        QString(),
        QString(),
        QStringLiteral(" "),
        QStringLiteral("\n"),
        QStringLiteral("/* EXECUTE s */ "),
        QStringLiteral("-- tx_read_only\n"),
    };
};

} // namespace quarvel::test
