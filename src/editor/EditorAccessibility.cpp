#include "editor/EditorAccessibility.h"

#include "editor/SqlEditor.h"

#include <QAccessibleWidget>
#include <QList>

namespace quarvel::editor {

namespace {

struct Editors
{
    QList<SqlEditor*> all;
    bool full = false;
    bool installed = false;
    EditorAccessibility observer;
};

Editors& editors()
{
    static Editors state;
    return state;
}

// Asked before QScintilla's factory: Qt asks for the most derived class first.
QAccessibleInterface* plainInterface(const QString& className, QObject* object)
{
    if (editors().full || className != QLatin1StringView(SqlEditor::staticMetaObject.className()))
        return nullptr;
    auto* editor = qobject_cast<SqlEditor*>(object);
    return editor ? new QAccessibleWidget(editor, QAccessible::EditableText) : nullptr;
}

// Qt keeps an editor's interface until the editor goes; one made for the other mode is dropped
// so that the next one asked for is made anew.
void dropInterface(SqlEditor* editor)
{
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(editor))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void EditorAccessibility::add(SqlEditor* editor)
{
    Editors& state = editors();
    if (!state.installed) {
        state.installed = true;
        state.full = QAccessible::isActive();
        QAccessible::installFactory(plainInterface);
        QAccessible::installActivationObserver(&state.observer);
    }
    state.all.append(editor);
    // The base class may have had QScintilla's interface made already.
    dropInterface(editor);
    editor->applyAccessibility(state.full);
}

void EditorAccessibility::remove(SqlEditor* editor)
{
    editors().all.removeOne(editor);
}

bool EditorAccessibility::isFull()
{
    return editors().full;
}

void EditorAccessibility::accessibilityActiveChanged(bool active)
{
    Editors& state = editors();
    if (active == state.full)
        return;
    for (SqlEditor* editor : std::as_const(state.all)) {
        editor->finishEdit(); // its notices as the old mode gives them
        dropInterface(editor);
    }
    state.full = active;
    for (SqlEditor* editor : std::as_const(state.all))
        editor->applyAccessibility(active);
}

} // namespace quarvel::editor
