/*
 * Turns a thrown exception into a critical message box captioned with the application title;
 * runGuarded wraps a handler so that whatever it throws ends there and it returns false.
 */
#include "ui/ErrorReport.h"

#include "ui/AppInfo.h"
#include "ui/Prompts.h"

#include <exception>

namespace quarvel::ui {

void showErrorReport(Prompts& prompts, QWidget* parent, const QString& text)
{
    prompts.message(parent, QMessageBox::Critical, appTitle(), text, QMessageBox::Ok);
}

QString currentExceptionText()
{
    try {
        // A bare throw rethrows the exception being handled so that its type can be matched; with
        // no exception active it ends the program.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool runGuarded(Prompts& prompts, QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        showErrorReport(prompts, parent, currentExceptionText());
        return false;
    }
}

} // namespace quarvel::ui
