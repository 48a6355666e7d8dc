/*
 * A one-line filter field with a label: each change to its text becomes textEdited, and a plain
 * Esc becomes closeRequested. setText writes the field with its signals blocked, so text restored
 * by code is never reported as typed.
 */
#include "results/FilterBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QThread>

namespace quarvel::results {

FilterBar::FilterBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlFilter"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    // The & marks F as the mnemonic, which reaches the field through setBuddy below.
    auto* label = new QLabel(QStringLiteral("筛选(&F)："), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("edtFilter"));
    m_field->setPlaceholderText(QStringLiteral("含有此文字的行（任一列，不区分大小写）"));
    m_field->setClearButtonEnabled(true);
    m_field->setAccessibleName(QStringLiteral("筛选"));
    label->setBuddy(m_field);
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    // textChanged fires for typing and for the clear button alike; only setText's blocker keeps
    // changes made by code out of this signal.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        Q_ASSERT(QThread::currentThread() == thread());
        emit textEdited(text);
    });
    // Focus given to the bar itself, as ResultPane::openFilter does, lands in the field.
    setFocusProxy(m_field);
}

QString FilterBar::text() const
{
    return m_field->text();
}

void FilterBar::setText(const QString& text)
{
    const QSignalBlocker quiet(m_field);
    m_field->setText(text);
}

void FilterBar::keyPressEvent(QKeyEvent* event)
{
    // Esc with any modifier held is passed on like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quarvel::results
