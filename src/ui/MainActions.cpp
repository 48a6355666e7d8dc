/*
 * Builds the main window's actions, all owned by one list object and each added to the window so
 * its shortcut works anywhere in it. followButton keeps an action's enabled state in step with a
 * button, through an event filter the button owns.
 */
#include "ui/MainActions.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace quarvel::ui {

namespace {

QAction* makeAction(QWidget* window, QObject* list, const QString& name, const QString& caption,
                    const QString& hint, const QKeySequence& shortcut)
{
    // The list object owns the action; addAction on the window only makes the window respond to
    // its shortcut and takes no ownership.
    auto* action = new QAction(caption, list);
    action->setObjectName(name);
    // An empty hint falls back to the caption for the tooltip, while the status tip stays empty.
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    // The shortcut fires while any widget of the window has focus.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

// Follows a button's visibility and enabled state into an action.
class ButtonFollower : public QObject
{
public:
    ButtonFollower(QAction* action, QWidget* button)
        : QObject(button)
        , m_action(action)
    {
        button->installEventFilter(this);
        follow(button);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // These events mark the button being shown or hidden explicitly, which is the state
        // follow() reads through isHidden(); a hidden parent alone leaves the action as it is.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::EnabledChange:
            follow(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(const QWidget* button)
    {
        // Enabled only while the button is not explicitly hidden and is enabled, counting its
        // parents' enabled state.
        m_action->setEnabled(!button->isHidden() && button->isEnabled());
    }

    QAction* m_action;
};

} // namespace

MainActions buildMainActions(QWidget* window)
{
    MainActions a;
    a.ActionList1 = new QObject(window);
    a.ActionList1->setObjectName(QStringLiteral("ActionList1"));
    auto make = [&](const QString& name, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut) {
        return makeAction(window, a.ActionList1, name, caption, hint, shortcut);
    };
    a.actRun = make(QStringLiteral("actRun"), QStringLiteral("执行(CTRL+R)"),
                    QStringLiteral("执行文本框中的SQL语句"), QKeySequence(Qt::CTRL | Qt::Key_R));
    a.actRunSel = make(QStringLiteral("actRunSel"), QStringLiteral("执行选中的SQL"),
                       QStringLiteral("执行文本框中选中的SQL"),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    a.actRunCurrent =
        make(QStringLiteral("actRunCurrent"), QStringLiteral("执行当前语句(Ctrl+Enter)"),
             QStringLiteral("执行光标所在的SQL语句"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Replaces the single shortcut with two, so both the main Return key and the keypad Enter run
    // the current statement.
    a.actRunCurrent->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // The caption is the object name and there is no hint, so the tooltip shows that name.
    a.actModal = make(QStringLiteral("actModal"), QStringLiteral("actModal"), QString(),
                      QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    a.actStop = make(QStringLiteral("actStop"), QStringLiteral("停止(Esc)"),
                     QStringLiteral("停止正在执行的SQL语句"), QKeySequence(Qt::Key_Escape));
    a.actStop->setEnabled(false);
    a.actSaveScript = make(QStringLiteral("actSaveScript"), QStringLiteral("保存"), QString(),
                           QKeySequence(Qt::CTRL | Qt::Key_S));
    a.actSaveScriptAs = make(QStringLiteral("actSaveScriptAs"), QStringLiteral("另存为"), QString(),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    a.actOpenScript = make(QStringLiteral("actOpenScript"), QStringLiteral("打开"), QString(),
                           QKeySequence(Qt::CTRL | Qt::Key_O));
    a.actExport =
        make(QStringLiteral("actExport"), QStringLiteral("导出"),
             QStringLiteral("导出查询结果为EXCEL文件"), QKeySequence(Qt::CTRL | Qt::Key_E));
    a.actSwitchFocus = make(QStringLiteral("actSwitchFocus"), QStringLiteral("切换焦点"), QString(),
                            QKeySequence(Qt::Key_F6));
    return a;
}

void followButton(QAction* action, QWidget* button)
{
    // No pointer is kept: the follower lives as the button's child and goes away with it.
    new ButtonFollower(action, button);
}

} // namespace quarvel::ui
