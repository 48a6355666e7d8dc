#pragma once

#include <QAccessible>

namespace quarvel::editor {

class SqlEditor;

// QScintilla's accessibility counts the characters from the start of the text to every edit and,
// after every paint, to the caret: on a 20 MB script that is most of what a key costs, and it is
// paid whether or not anyone listens. So while no assistive technology is active the editors get
// a plain interface (their name and role) and ask only for the notices that come before an edit;
// the moment one becomes active they get QScintilla's interface and every notice back, and a
// screen reader follows their text and caret. GUI thread only.
class EditorAccessibility final : public QAccessible::ActivationObserver
{
public:
    static void add(SqlEditor* editor);
    static void remove(SqlEditor* editor);
    // Whether the editors give QScintilla's own accessibility (an assistive technology is
    // active).
    static bool isFull();

    void accessibilityActiveChanged(bool active) override;
};

} // namespace quarvel::editor
