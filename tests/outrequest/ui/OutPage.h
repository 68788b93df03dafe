#pragma once

#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutSelection.h"
#include "outrequest/ui/OutView.h"

#include <QCoreApplication>
#include <QInputMethodEvent>

#include <chrono>
#include <memory>
#include <optional>

// The out-request page as the window shows it, with a selection of its own and no delay before the editor.
// It binds to the session's service: its own unless another page's is given (the student left a page and
// came back to it), which outlives them both.
struct OutPage {
    std::shared_ptr<OutRequestService> service;
    OutSelection selection;
    std::unique_ptr<OutView> view;

    explicit OutPage(std::optional<QString> initial = std::nullopt,
                     std::shared_ptr<OutRequestService> session = std::make_shared<OutRequestService>())
        : service(std::move(session))
    {
        selection.setValue(initial);
        view = std::make_unique<OutView>(*service, selection.binding());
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
