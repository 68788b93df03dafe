#pragma once

#include "client/DataFence.h"
#include "client/DormRequest.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

// The dormitory page's data: the student's requests and the Saturday and Sunday defaults, always
// assigned together from one answer.
class DormService : public QObject {
    Q_OBJECT
public:
    explicit DormService(QObject *parent = nullptr);

    const QList<DormRequest> &dormRequests() const { return m_dormRequests; }
    const std::optional<DormRequest> &satDefault() const { return m_satDefault; }
    const std::optional<DormRequest> &sunDefault() const { return m_sunDefault; }

    // Throws what the request threw; nothing changes then. Nor does an answer to a fetch that a newer
    // fetch or a save has overtaken: it tells what the service held before.
    QCoro::Task<void> fetchDormRequests();
    // A save starts: no fetch asked before it lands after it. The save's own fetch comes after it.
    void writeStarted() { m_fence.advance(); }

    // The slot labels, by slot index; rows and editor share them.
    static const QStringList &slotLabels();

Q_SIGNALS:
    void changed();

private:
    QList<DormRequest> m_dormRequests;
    std::optional<DormRequest> m_satDefault;
    std::optional<DormRequest> m_sunDefault;
    DataFence m_fence;
};
