/*
 * Builds a find row and a replace row over a SqlEditor and drives the editor's own search from
 * them. find() starts after the selection when going forward, at its start when going back, or at
 * the caret when nothing is selected, and always wraps. replaceCurrent() relies on the selection a
 * found match leaves behind. replaceAll() wraps its edits in one undo action and takes one of two
 * paths: Scintilla's target search for literal text, or per-line LineRegex matching whose byte
 * ranges are replaced from the right. Every outcome is written to the status label.
 */
#include "editor/FindBar.h"

#include "editor/LineRegex.h"
#include "editor/SqlEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace quarvel::editor {

FindBar::FindBar(SqlEditor& editor, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("barFind"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);

    // Makes a named button wired to one of the bar's slots; the slot may be a member pointer or a
    // lambda, hence the generic parameter.
    const auto button = [this](const QString& name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setPlaceholderText(QStringLiteral("查找内容"));
    connect(m_find, &QLineEdit::returnPressed, this, &FindBar::findNext);
    layout->addWidget(new QLabel(QStringLiteral("查找："), this), 0, 0);
    layout->addWidget(m_find, 0, 1);
    QPushButton* previous =
        button(QStringLiteral("btnFindPrevious"), QStringLiteral("上一个"), &FindBar::findPrevious);
    layout->addWidget(previous, 0, 2);
    QPushButton* next =
        button(QStringLiteral("btnFindNext"), QStringLiteral("下一个"), &FindBar::findNext);
    layout->addWidget(next, 0, 3);
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_word = new QCheckBox(QStringLiteral("全字匹配"), this);
    m_regex = new QCheckBox(QStringLiteral("正则表达式"), this);
    auto* options = new QHBoxLayout;
    options->addWidget(m_case);
    options->addWidget(m_word);
    options->addWidget(m_regex);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblFindStatus"));
    options->addWidget(m_status, 1);
    layout->addLayout(options, 0, 4);
    QPushButton* closeButton =
        button(QStringLiteral("btnFindClose"), QStringLiteral("关闭"), &FindBar::close);
    layout->addWidget(closeButton, 0, 5);

    m_replaceRow = new QWidget(this);
    auto* replaceLayout = new QHBoxLayout(m_replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setObjectName(QStringLiteral("edtReplace"));
    m_replace->setPlaceholderText(QStringLiteral("替换为"));
    connect(m_replace, &QLineEdit::returnPressed, this, &FindBar::replaceCurrent);
    replaceLayout->addWidget(new QLabel(QStringLiteral("替换："), m_replaceRow));
    replaceLayout->addWidget(m_replace, 1);
    QPushButton* replaceButton =
        button(QStringLiteral("btnReplace"), QStringLiteral("替换"), &FindBar::replaceCurrent);
    replaceLayout->addWidget(replaceButton);
    QPushButton* replaceAllButton = button(QStringLiteral("btnReplaceAll"),
                                           QStringLiteral("全部替换"), [this] { replaceAll(); });
    replaceLayout->addWidget(replaceAllButton);
    layout->addWidget(m_replaceRow, 1, 0, 1, 6);

    // Tab goes from what to find to what to put instead, then to the buttons (a hidden replace
    // row is passed over).
    const QList<QWidget*> tabOrder{m_find,           m_replace, previous, next,    replaceButton,
                                   replaceAllButton, m_case,    m_word,   m_regex, closeButton};
    // Each pair links one widget to the next, so the Tab chain follows the list order.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // An Esc in the editor that closed nothing of its own closes the bar.
    connect(&m_editor, &SqlEditor::escapePressed, this, [this] {
        if (isOpen())
            close();
    });
    // The bar starts hidden; only open() shows it.
    hide();
}

void FindBar::open(bool withReplace)
{
    // Only a single-line selection seeds the find field; otherwise the previous search text stays.
    if (m_editor.hasSelectedText() && !m_editor.selectedText().contains(u'\n'))
        m_find->setText(m_editor.selectedText());
    m_replaceRow->setVisible(withReplace);
    m_status->clear();
    show();
    m_find->setFocus();
    // With the whole field selected, typing replaces the previous search text at once.
    m_find->selectAll();
}

void FindBar::close()
{
    hide();
    m_editor.setFocus();
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FindBar::search(bool forward, int line, int index, bool wrap)
{
    // The last three arguments ask QScintilla to select and show the match, not to use POSIX
    // syntax, and to use C++11 regular expressions, the same ECMAScript grammar that LineRegex
    // compiles for replaceAll().
    return m_editor.findFirst(m_find->text(), m_regex->isChecked(), m_case->isChecked(),
                              m_word->isChecked(), wrap, forward, line, index, true, false, true);
}

bool FindBar::find(bool forward)
{
    // An empty search text finds nothing and leaves the status label unchanged.
    if (m_find->text().isEmpty())
        return false;
    // QScintilla fills all four with -1 when nothing is selected, so a negative lineFrom means the
    // search starts at the caret.
    int lineFrom = -1, indexFrom = -1, lineTo = -1, indexTo = -1;
    m_editor.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    int line = 0, index = 0;
    // Forward starts at the end of the current match, so the same match is not found again;
    // backward starts at its start.
    if (lineFrom < 0)
        m_editor.getCursorPosition(&line, &index);
    else if (forward)
        line = lineTo, index = indexTo;
    else
        line = lineFrom, index = indexFrom;
    const bool found = search(forward, line, index, true);
    showResult(found);
    return found;
}

bool FindBar::findNext()
{
    return find(true);
}

bool FindBar::findPrevious()
{
    return find(false);
}

void FindBar::showResult(bool found)
{
    // Success clears the label; a failure quotes the text that was searched for.
    m_status->setText(found ? QString() : QStringLiteral("找不到“%1”").arg(m_find->text()));
}

bool FindBar::replaceCurrent()
{
    // The first press finds a match; the next ones replace it and go on to the next.
    if (!m_editor.hasSelectedText())
        return find(true);
    // After the swap, find(true) looks for the next match from the resulting selection or caret.
    m_editor.replace(m_replace->text());
    return find(true);
}

int FindBar::replaceAll()
{
    if (m_find->text().isEmpty())
        return 0;
    std::optional<LineRegex> regex;
    if (m_regex->isChecked()) {
        try {
            // std::wregex throws std::regex_error from the LineRegex constructor when the pattern
            // does not compile, so a bad pattern is caught here before any edit.
            regex.emplace(m_find->text(), m_case->isChecked());
        } catch (const std::regex_error&) {
            // Not an expression: nothing matches it, as when searching.
            m_status->setText(QStringLiteral("已替换 0 处"));
            return 0;
        }
    }
    // Both paths write the document's bytes, so the replacement goes in as UTF-8.
    const QByteArray replacement = m_replace->text().toUtf8();
    // Bracketing both paths makes every replacement of one call a single undo step.
    m_editor.beginUndoAction();
    const int count = regex ? replaceMatches(*regex, replacement) : replaceText(replacement);
    m_editor.endUndoAction();
    m_status->setText(QStringLiteral("已替换 %1 处").arg(count));
    return count;
}

int FindBar::replaceText(const QByteArray& replacement)
{
    using Sci = QsciScintillaBase;
    const QByteArray text = m_find->text().toUtf8();
    // The flags stay set in the editor and govern SCI_SEARCHINTARGET; with no regular-expression
    // flag, the text matches literally.
    m_editor.SendScintilla(Sci::SCI_SETSEARCHFLAGS,
                           (m_case->isChecked() ? Sci::SCFIND_MATCHCASE : 0) |
                               (m_word->isChecked() ? Sci::SCFIND_WHOLEWORD : 0));
    int count = 0;
    // from is the byte where the next search starts, and count rises after each replacement: on
    // "ab ab", finding "ab" replaces at 0 and then at 3, and the third search fails and returns 2.
    for (long from = 0;; ++count) {
        // The target is reset each time to run from `from` to the document's current end, because
        // every replacement changes the length.
        m_editor.SendScintilla(Sci::SCI_SETTARGETRANGE, from,
                               m_editor.SendScintilla(Sci::SCI_GETLENGTH));
        const long found = m_editor.SendScintilla(Sci::SCI_SEARCHINTARGET, uintptr_t(text.size()),
                                                  text.constData());
        if (found < 0)
            return count;
        // On after the replacement: what it holds is not searched again.
        from = found + m_editor.SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(replacement.size()),
                                              replacement.constData());
    }
}

int FindBar::replaceMatches(const LineRegex& regex, const QByteArray& replacement)
{
    using Sci = QsciScintillaBase;
    int count = 0;
    // lines() is read on each pass, because a replacement can add or remove lines.
    for (long line = 0; line < m_editor.lines(); ++line) {
        const long start = m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
        const long end = m_editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
        QByteArray text(end - start + 1, '\0'); // comes back NUL-terminated
        m_editor.SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, text.data());
        text.chop(1);
        // Each entry's start and end are byte offsets within the line, and its text already has
        // the groups and escapes expanded.
        const std::vector<LineRegex::Replacement> found = regex.replace(text, replacement);
        if (found.empty())
            continue;
        // From the right: the places before keep their positions.
        long grown = 0;
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            m_editor.SendScintilla(Sci::SCI_SETTARGETRANGE, start + it->start, start + it->end);
            m_editor.SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(it->text.size()),
                                   it->text.constData());
            // grown is the line's net change in bytes: two matches of "x" each replaced with "yy"
            // give grown = 2.
            grown += long(it->text.size()) - (it->end - it->start);
        }
        count += int(found.size());
        // A replacement may have broken the line in two: on from the line its end is on now.
        line = m_editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, end + grown);
    }
    return count;
}

} // namespace quarvel::editor
