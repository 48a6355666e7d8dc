#pragma once

#include "core/LegacyText.h"

#include <Qsci/qsciscintilla.h>

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace quarvel::editor {

class SqlStyler;

// The SQL editor of the main window: QScintilla set up as the program's script editor, with the
// SQL styler, completion, auto-correct, parameter hints and script file loading and saving.
class SqlEditor : public QsciScintilla
{
    Q_OBJECT
public:
    // The gutter, left to right.
    enum GutterMargin
    {
        LineNumberMargin,
        ModifiedMargin,
        ActiveLineMargin,
        BorderMargin
    };
    enum GutterMarker
    {
        ModifiedLineMarker = 1,
        ActiveLineMarker = 2,
        ErrorLineMarker = 3,      // the line's background
        ErrorLineGutterMarker = 4 // in the gutter
    };
    static constexpr int kCompletionImage = 1;
    // The most tables a list that opens by itself may offer.
    static constexpr int kAutoListTables = 300;

    explicit SqlEditor(QWidget* parent = nullptr);
    ~SqlEditor() override;

    SqlStyler* styler() const { return m_styler; }

    // True when the editor holds a single empty line.
    bool IsEditorEmpty() const;

    // The whole text. Unlike text() it doesn't end at a NUL byte, so a statement is never run
    // cut short.
    QString wholeText() const;

    // Replaces the whole text with the file's (undoable). Throws ScriptFileError; the text stays
    // as it was then.
    void loadScript(const QString& path);
    // Writes every line without trailing blanks, each followed by CR LF, in the encoding the text
    // was loaded in (UTF-8 for a new text), then strips the same blanks in the editor. Throws
    // ScriptFileError; the old file and the text stay as they were then.
    void saveScript(const QString& path);
    core::TextEncoding scriptEncoding() const { return m_encoding; }

    // The completion list of the styler's words, positioned on the word before the caret.
    void showCompletion();

    // The connected database's tables and, by table name in lower case, their columns: offered
    // by the completion list after the styler's words, and after "table." or "alias.".
    void setSchema(QStringList tables, QHash<QString, QStringList> columnsByTable);

    // Whether the text differs from what was last loaded or saved (a single empty line never
    // counts: there is nothing to lose).
    bool hasUnsavedText() const;

    // Marks a line as the one an error names (red in the gutter and behind the line) and puts
    // the caret there; the mark goes at the next edit or clearErrorLine().
    void markErrorLine(int line);
    void clearErrorLine();
    int errorLine() const { return m_errorLine; }

    QMenu* createEditorContextMenu(QWidget* parent);
    // An action of the window's, offered at the top of the context menu.
    void addContextAction(QAction* action) { m_contextActions.append(action); }

    // QsciScintilla's editing calls, each followed by the notices of its edits (textChanged(),
    // linesChanged(), the marks), as when every notice of QScintilla is asked for.
    void setText(const QString& text) override;
    void append(const QString& text) override;
    void insert(const QString& text) override;
    void insertAt(const QString& text, int line, int index) override;
    void replace(const QString& replaceStr) override;
    void replaceSelectedText(const QString& text) override;
    void removeSelectedText() override;
    void clear() override;
    void cut() override;
    void paste() override;
    void undo() override;
    void redo() override;

signals:
    void filesDropped(const QStringList& paths);
    // Esc reached the editor and closed no completion list or hint of its own: for whatever is
    // open around it (the find bar closes). The window's shortcuts on Esc come first.
    void escapePressed();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class EditorAccessibility;

    void configureGutter();
    void onCharAdded(int ch);
    // With every notice (an assistive technology is active) or only those before an edit.
    void applyAccessibility(bool full);
    // Only the notices before an edit: each edit is reported when the next one begins or, for
    // the last, when the call or event that made it returns (or the event loop runs next).
    void beforeEdit(int position);
    void finishEdit();
    // What follows an edit that began at `position`: the error line goes, the lines are marked.
    void onEdited(int position, int linesAdded, bool markLines);
    void moveActiveLineMarker(int line);
    void autoCorrectBefore(long end);
    void trimLineEnd(int line);
    bool insertSmartTab();
    void showParameterHint();
    QByteArray bytesAt(long start, long end) const;

    SqlStyler* m_styler = nullptr;
    void rememberSavedText();
    QByteArray textHash() const;
    bool completionMatches(long start, long end) const;
    // The columns for the word before the "." at `dot`: a table's, or an alias's table's.
    QStringList columnsBefore(long dot) const;
    void showList(long prefixLength, const QByteArray& list);

    QStringList m_tables;
    std::vector<std::pair<QString, QString>> m_tablesByPrefix; // (lower case, name), sorted
    QHash<QString, QStringList> m_columns;
    QByteArray m_completionList; // the styler's words, then the tables
    // The styler's words and the tables that start with `prefix` (all of them for none).
    QByteArray listFor(const QString& prefix) const;
    int tablesStartingWith(const QString& prefix) const;
    core::TextEncoding m_encoding = core::TextEncoding::Utf8;
    QByteArray m_savedHash;     // of the text as last loaded or saved
    long m_completionFrom = -1; // after "(" or ".": the list waits for a matching prefix
    bool m_listChosen = false;  // the user moved in the open list
    int m_errorLine = -1;
    QTimer m_hintTimer;
    long m_hintPosition = -1;
    int m_activeLine = -1;
    bool m_markChanges = true;
    QList<QAction*> m_contextActions;
    struct PendingEdit
    {
        int position;
        int lines; // before the edit
        bool markLines;
    };
    bool m_beforeNoticesOnly = false;
    std::optional<PendingEdit> m_pendingEdit;
    QTimer m_finishEditTimer;
    mutable QByteArray m_textHash; // of the text as it is; empty after an edit
};

} // namespace quarvel::editor
