#pragma once

#include "client/DataLoads.h"
#include "client/WriteFailures.h"
#include "client/DormRequest.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

class UserService;

// The dormitory page's data: the student's requests and the Saturday and Sunday defaults, always
// assigned together from one answer. A save is its write: loads and saves follow DataLoads.
class DormService : public QObject {
    Q_OBJECT
public:
    using LoadEnding = DataLoads::Ending;

    explicit DormService(QObject *parent = nullptr);

    // The window's one: it lives as long as the session object, so a save outlives the page that sent
    // it, and a sign-out, and the next page waits for it.
    static DormService &of(UserService &session);
    // The session signed out: what it loaded is forgotten and no answer asked for it lands; a write still
    // running goes on and loads again when it ends.
    void forgetSession();
    // Where a write's failure goes once the page that made it is gone.
    WriteFailures &failures() { return m_failures; }

    const QList<DormRequest> &dormRequests() const { return m_dormRequests; }
    const std::optional<DormRequest> &satDefault() const { return m_satDefault; }
    const std::optional<DormRequest> &sunDefault() const { return m_sunDefault; }

    // Loads the requests and defaults; nothing changes unless the answer lands. Never throws.
    QCoro::Task<LoadEnding> fetchDormRequests();
    // Files the day's flags (a day key, "sat" or "sun"). Whatever the answer, the data is loaded again
    // once no save runs. Throws what the save threw, or, when the service took it, what that load threw.
    QCoro::Task<void> saveDormRequest(QString day, QList<qint64> flags);

    // No save runs and no answer that may still land is on its way.
    bool isSettled() const { return m_loads.isSettled(); }
    // The last load that was not dropped failed: what is held is older than the service's.
    bool lastLoadFailed() const { return m_loads.lastFailed(); }

    // The slot labels, by slot index; rows and editor share them.
    static const QStringList &slotLabels();

Q_SIGNALS:
    void changed();
    // The data has settled (isSettled()): every loading state ends here.
    void settled();

private:
    QCoro::Task<LoadEnding> load(std::exception_ptr *failure);

    QList<DormRequest> m_dormRequests;
    std::optional<DormRequest> m_satDefault;
    std::optional<DormRequest> m_sunDefault;
    DataLoads m_loads;
    WriteFailures m_failures;
};
