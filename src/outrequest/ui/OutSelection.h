#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The out-request page's selection as a two-way binding to a holder outside the page (the sidebar's
// selection state, so that a link can choose the request before the page exists).
struct OutSelectionBinding {
    std::function<std::optional<QString>()> get;
    std::function<void(const std::optional<QString> &)> set;
    // Runs `changed` after every change, for as long as `receiver` lives.
    std::function<void(QObject *receiver, std::function<void()> changed)> observe;
};

// A holder of its own, for a page that no sidebar owns (tests, previews).
class OutSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &value() const { return m_value; }
    void setValue(const std::optional<QString> &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed();
    }
    OutSelectionBinding binding()
    {
        return {[this] { return m_value; }, [this](const std::optional<QString> &v) { setValue(v); },
                [this](QObject *receiver, std::function<void()> f) {
                    connect(this, &OutSelection::changed, receiver, std::move(f));
                }};
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_value;
};
