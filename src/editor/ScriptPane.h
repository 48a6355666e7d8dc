#pragma once

#include <QString>
#include <QWidget>

namespace quarvel::ui {
class Prompts;
}

namespace quarvel::editor {

class FindBar;
class SqlEditor;

// The text a run takes from the editor, trimmed, and the editor line (0-based) it starts at.
struct RunText
{
    QString text;
    int firstLine = 0;
};

// The editor (mmoScript) with its find bar under it, and what is done with the script: open it,
// save it, ask before unsaved text goes, take dropped files, find, go to a line, mark the line
// an error names.
//
// Threads: the user-interface thread.
class ScriptPane : public QWidget
{
    Q_OBJECT
public:
    explicit ScriptPane(ui::Prompts* prompts, QWidget* parent = nullptr);

    // Message boxes and file dialogs go through this.
    void setPrompts(ui::Prompts* prompts) { m_prompts = prompts; }

    SqlEditor* editor() const { return m_editor; }
    FindBar* findBar() const { return m_findBar; }

    RunText wholeText() const;
    // The selection (with a block selection, the rectangle row by row).
    RunText selection() const;
    // Selects the statement that holds the caret (on a blank line or after the last delimiter,
    // the nearest one above); false when the text holds none.
    bool selectStatementAtCaret();
    // Marks the line a server error names, counted from the first line of what ran.
    void markErrorLine(const QString& message, int firstRunLine);

    // Asks to save a text that differs from its file; false when the user cancels (or cancels
    // the save dialog). Throws when the save fails.
    bool confirmScriptCanGo();
    // The open button's flow: the question, the dialog, the load.
    void openScript();
    // The save button's flow; false when the dialog was cancelled.
    bool saveScriptAs();
    // Saves to the file the script was opened from or last saved to, without asking; with no
    // such file, as the save button. Throws when the save fails.
    void saveScript();
    // The file saveScript() writes to; empty for a text that has none.
    const QString& scriptFile() const { return m_file; }
    // Files dropped on the editor, each loaded in turn, after the question.
    void loadDroppedFiles(const QStringList& paths);

    void openFind();
    void openReplace();
    void findNext();
    void findPrevious();
    void goToLine();

    // Where the file dialogs start: the folder of the file last opened, saved or exported to.
    const QString& lastFolder() const { return m_lastFolder; }
    void rememberFolder(const QString& chosenFile);

private:
    ui::Prompts* m_prompts;
    SqlEditor* m_editor;
    FindBar* m_findBar;
    QString m_lastFolder;
    QString m_file;
};

} // namespace quarvel::editor
