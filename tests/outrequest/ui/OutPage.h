#pragma once

#include "outrequest/ui/OutSelection.h"
#include "outrequest/ui/OutView.h"

#include <QCoreApplication>
#include <QInputMethodEvent>

#include <chrono>
#include <memory>
#include <optional>

// The out-request page as the window shows it, with a selection of its own and no delay before the editor.
struct OutPage {
    OutSelection selection;
    std::unique_ptr<OutView> view;

    explicit OutPage(std::optional<QString> initial = std::nullopt)
    {
        selection.setValue(initial);
        view = std::make_unique<OutView>(selection.binding());
        view->setSwitchDelay(std::chrono::milliseconds(0));
        view->resize(1000, 600);
        view->show();
        view->activate();
    }
};

// Korean comes through the input method: what a user types into the focused field.
inline void typeInto(QWidget *field, const QString &text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(field, &typed);
}
