#pragma once

#include <QObject>

// Haptic feedback of the level-change kind. Linux desktops have no trackpad feedback to drive, so this
// performs nothing; it announces each feedback so tests (and a future backend) can observe it.
class Haptics : public QObject {
    Q_OBJECT
public:
    static Haptics &shared();

    // One level-change feedback.
    void levelChange();
    // Feedbacks given since the process started.
    int count() const { return m_count; }

Q_SIGNALS:
    void performed();

private:
    Haptics() = default;
    int m_count = 0;
};
