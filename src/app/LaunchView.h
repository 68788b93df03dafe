#pragma once

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QWidget>

// The splash screen: the logo, then the school's name sliding in beside it. It starts its one
// animation when it is made and reports once, when it is over, that the window may move on.
class LaunchView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal logoOffset READ logoOffset WRITE setLogoOffset)
    Q_PROPERTY(qreal textOffset READ textOffset WRITE setTextOffset)
    Q_PROPERTY(qreal textOpacity READ textOpacity WRITE setTextOpacity)
public:
    explicit LaunchView(QWidget *parent = nullptr);

    qreal logoOffset() const { return m_logoOffset; }
    qreal textOffset() const { return m_textOffset; }
    qreal textOpacity() const { return m_textOpacity; }
    void setLogoOffset(qreal offset);
    void setTextOffset(qreal offset);
    void setTextOpacity(qreal opacity);

Q_SIGNALS:
    // 0.5 s wait, 0.3 s animation, 0.5 s wait: 1.3 s after the view was made.
    void animationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animate();

    qreal m_logoOffset = 0;
    qreal m_textOffset = -20;
    qreal m_textOpacity = 0;
    QPointer<QParallelAnimationGroup> m_animation;
};
