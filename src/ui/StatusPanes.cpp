/*
 * Status-bar panes: a Num Lock indicator polled every 250 ms, a clock refreshed every second, and
 * a one-line text pane that elides to its width. NumLockPane and ClockPane each own a QTimer whose
 * timeout calls refresh. TextPane replaces QLabel's size hints and painting.
 */
#include "ui/StatusPanes.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(QUARVEL_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace quarvel::ui {

std::optional<bool> numLockState()
{
#ifdef Q_OS_WIN
    // The low bit of GetKeyState is the key's toggle state.
    return (GetKeyState(VK_NUMLOCK) & 1) != 0;
#elif defined(QUARVEL_HAVE_X11) && QT_CONFIG(xcb)
    // The X11 native interface is null off the xcb platform, so Wayland or offscreen fall through
    // to nullopt.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // The atom is looked up once, with the display of the first call that gets this far.
    static const Atom numLock = XInternAtom(display, "Num Lock", False);
    Bool on = False;
    if (!XkbGetNamedIndicator(display, numLock, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != False;
#else
    return std::nullopt;
#endif
}

NumLockPane::NumLockPane(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    connect(&m_timer, &QTimer::timeout, this, &NumLockPane::refresh);
    // Where the platform cannot tell, the timer never starts and the pane stays empty.
    if (numLockState()) {
        m_timer.start(250);
        refresh();
    }
}

void NumLockPane::refresh()
{
    // A later failed read counts as off and blanks the pane.
    setText(numLockState().value_or(false) ? QStringLiteral("NUM") : QString());
}

ClockPane::ClockPane(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    connect(&m_timer, &QTimer::timeout, this, &ClockPane::refresh);
    m_timer.start(1000);
    // Filled at once, so the clock is not blank for its first second.
    refresh();
}

QString ClockPane::format()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

void ClockPane::refresh()
{
    setText(QDateTime::currentDateTime().toString(format()));
}

void TextPane::showText(const QString& text)
{
    setText(text);
    setToolTip(text);
}

QSize TextPane::sizeHint() const
{
    // Width 0 means a long text never asks the layout for more room; the height stays QLabel's.
    return {0, QLabel::sizeHint().height()};
}

QSize TextPane::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void TextPane::paintEvent(QPaintEvent* event)
{
    // QFrame::paintEvent draws only the frame, skipping QLabel's own text drawing, so the text is
    // drawn once, elided to the room inside the margins.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace quarvel::ui
