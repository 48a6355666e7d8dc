/*
 * Builds the script pane: a SqlEditor above a FindBar, with shortcuts that work anywhere in the
 * pane. Questions and dialogs go through ui::Prompts, and loading and saving through the editor's
 * loadScript and saveScript. The folder of each chosen file is kept in m_lastFolder so the next
 * dialog starts there. Statement selection and error marking translate between the editor's UTF-8
 * byte positions, the splitter's UTF-16 offsets and 1-based server line numbers.
 */
#include "editor/ScriptPane.h"

#include "core/FileNames.h"
#include "core/SqlText.h"
#include "core/StatementSplitter.h"
#include "editor/FindBar.h"
#include "editor/ScriptFile.h"
#include "editor/SqlEditor.h"
#include "ui/AppInfo.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quarvel::editor {

namespace {

const QString kScriptFilter = QStringLiteral("脚本文件(*.sql)|*.sql");

} // namespace

ScriptPane::ScriptPane(ui::Prompts* prompts, QWidget* parent)
    : QWidget(parent)
    , m_prompts(prompts)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_editor = new SqlEditor(this);
    m_editor->setObjectName(QStringLiteral("mmoScript"));
    m_editor->setAccessibleName(QStringLiteral("SQL脚本"));
    // Stretch 1 gives the editor all spare height; the find bar keeps its own.
    layout->addWidget(m_editor, 1);
    m_findBar = new FindBar(*m_editor, this);
    layout->addWidget(m_findBar);

    // The keys every editor has, wherever the focus is in the pane.
    const auto key = [this](const QString& name, const QString& caption, const QKeySequence& keys,
                            void (ScriptPane::*handler)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(keys);
        // The keys fire only while the pane or one of its children, such as the editor or find
        // bar, has focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    key(QStringLiteral("actFind"), QStringLiteral("查找"), QKeySequence(Qt::CTRL | Qt::Key_F),
        &ScriptPane::openFind);
    key(QStringLiteral("actReplace"), QStringLiteral("替换"), QKeySequence(Qt::CTRL | Qt::Key_H),
        &ScriptPane::openReplace);
    key(QStringLiteral("actFindNext"), QStringLiteral("查找下一个"), QKeySequence(Qt::Key_F3),
        &ScriptPane::findNext);
    key(QStringLiteral("actFindPrevious"), QStringLiteral("查找上一个"),
        QKeySequence(Qt::SHIFT | Qt::Key_F3), &ScriptPane::findPrevious);
    key(QStringLiteral("actGoToLine"), QStringLiteral("转到行"), QKeySequence(Qt::CTRL | Qt::Key_G),
        &ScriptPane::goToLine);
}

RunText ScriptPane::wholeText() const
{
    const QString raw = m_editor->wholeText();
    return {core::trimControl(raw), core::firstRunLine(raw, 0)};
}

RunText ScriptPane::selection() const
{
    const QString raw = m_editor->selectedText();
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    m_editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    return {core::trimControl(raw), core::firstRunLine(raw, qMax(0, lineFrom))};
}

bool ScriptPane::selectStatementAtCaret()
{
    // The editor counts in UTF-8 bytes, the splitter in UTF-16 units.
    const QString text = m_editor->wholeText();
    const long caret = m_editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    QByteArray before = m_editor->bytes(0, int(caret));
    before.chop(1); // the library's NUL
    // The UTF-16 length of the text before the caret is the splitter's offset: with é; and the
    // caret after é, byte 2 becomes unit 1.
    const qsizetype position = QString::fromUtf8(before).size();
    const QList<core::SqlPiece> statements = core::sqlStatements(text);
    const int found = core::statementAt(statements, position);
    if (found < 0)
        return false;
    const core::SqlPiece& statement = statements[found];
    // Back to bytes: the UTF-8 length of the text before the statement is its start, and adding
    // the statement's own UTF-8 length gives its end.
    const long begin = long(QStringView(text).first(statement.begin).toUtf8().size());
    const long end = begin + long(QStringView(text)
                                      .sliced(statement.begin, statement.end - statement.begin)
                                      .toUtf8()
                                      .size());
    m_editor->SendScintilla(QsciScintilla::SCI_SETSEL, begin, end);
    return true;
}

void ScriptPane::markErrorLine(const QString& message, int firstRunLine)
{
    if (const int line = core::errorLineOf(message))
        m_editor->markErrorLine(firstRunLine + line - 1);
}

bool ScriptPane::confirmScriptCanGo()
{
    if (!m_editor->hasUnsavedText())
        return true;
    const auto answer = m_prompts->message(
        window(), QMessageBox::Question, ui::appTitle(), QStringLiteral("脚本已修改，是否保存？"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Saving goes through the dialog, and cancelling it returns false so the caller keeps the
    // text; Discard returns true.
    if (answer == QMessageBox::Save)
        return saveScriptAs();
    return answer != QMessageBox::Cancel;
}

void ScriptPane::openScript()
{
    if (!confirmScriptCanGo())
        return;
    const QString path = m_prompts->openFileName(
        window(), {QStringLiteral("打开SQL脚本文件"), kScriptFilter, {}, false, m_lastFolder});
    if (path.isEmpty())
        return;
    // Remembered before loading, so a load that throws still starts the next dialog in this
    // folder.
    rememberFolder(path);
    m_editor->loadScript(path);
}

bool ScriptPane::saveScriptAs()
{
    // An empty editor has nothing to save and counts as done.
    if (m_editor->IsEditorEmpty())
        return true;
    const ui::FileDialogOptions options{QStringLiteral("脚本文件另存为..."), kScriptFilter,
                                        QStringLiteral(".sql"), true, m_lastFolder};
    const QString path = m_prompts->saveFileName(window(), options);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return false;
    rememberFolder(path);
    m_editor->saveScript(core::withDefaultExtension(path, options.defaultExtension));
    return true;
}

void ScriptPane::loadDroppedFiles(const QStringList& paths)
{
    if (!confirmScriptCanGo())
        return;
    // Each load replaces the whole text, so after several files the last one is shown; a load that
    // throws stops the rest.
    for (const QString& path : paths)
        m_editor->loadScript(path);
}

void ScriptPane::openFind()
{
    m_findBar->open(false);
}

void ScriptPane::openReplace()
{
    m_findBar->open(true);
}

void ScriptPane::findNext()
{
    // With nothing to look for, F3 and Shift+F3 open the find bar instead of searching.
    if (m_findBar->findField()->text().isEmpty())
        m_findBar->open(false);
    else
        m_findBar->findNext();
}

void ScriptPane::findPrevious()
{
    if (m_findBar->findField()->text().isEmpty())
        m_findBar->open(false);
    else
        m_findBar->findPrevious();
}

void ScriptPane::goToLine()
{
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    // The prompt is given the caret's line, 1-based, and the line count; 0 or less means no line
    // was chosen.
    const int chosen = m_prompts->lineNumber(window(), line + 1, m_editor->lines());
    if (chosen <= 0)
        return;
    // Back to 0-based, at the start of the line.
    m_editor->setCursorPosition(chosen - 1, 0);
    m_editor->ensureLineVisible(chosen - 1);
    m_editor->setFocus();
}

void ScriptPane::rememberFolder(const QString& chosenFile)
{
    m_lastFolder = QFileInfo(chosenFile).absolutePath();
}

} // namespace quarvel::editor
