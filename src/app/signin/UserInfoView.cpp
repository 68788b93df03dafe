/*
 * Builds the user-info page from the session's user record: a header with the avatar button,
 * headline and e-mail, two forms of fields, and a red logout button, all inside a frameless scroll
 * area whose content is hidden while there is no record. The record is drawn at construction and
 * again on each userChanged. The avatar address is worked out only when the program shows the
 * page, from a hash of the normalised e-mail, and the loader's finished signal hands the decoded
 * picture to the nested Avatar button, which spins a progress arc until then. A click or Return on
 * the avatar opens a window-modal alert whose confirm button opens the avatar service's profile
 * page.
 */
#include "app/signin/UserInfoView.h"

#include "client/AvatarLoader.h"
#include "client/BuildConfig.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/AlertButtons.h"
#include "platform/SystemColour.h"
#include "platform/UrlRouter.h"

#include <QCryptographicHash>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

namespace {

constexpr int AvatarSide = 64;
constexpr int AvatarRadius = 15;
// The pencil badge sits 25 points right of and below the avatar's centre.
constexpr int BadgeOffset = 25;
constexpr int BadgeDiameter = 22;

QString notRegistered()
{
    return QStringLiteral("(등록되지 않음)");
}

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// By role, not by a copied colour, so that the label follows a change of colour scheme.
void makeSecondary(QLabel *label) { label->setForegroundRole(QPalette::PlaceholderText); }

} // namespace

// The 64 × 64 rounded picture, a progress indicator until it has loaded, and the pencil badge.
// A button, so the keyboard reaches it (Tab, then Return or Space) and a screen reader says what it does.
class UserInfoView::Avatar : public QAbstractButton {
public:
    explicit Avatar(QWidget *parent) : QAbstractButton(parent), m_spin(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("avatar"));
        // The widget must hold the badge, which lies mostly outside the 64-point square: its
        // centre is at 32 + 25 = 57, its disc reaches 57 + 11 = 68, and one more point gives a
        // side of 69.
        const int side = AvatarSide / 2 + BadgeOffset + BadgeDiameter / 2 + 1;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("프로필 사진 변경"));
        // onClick may still be empty; the check makes a click before the page assigns it do
        // nothing.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (onClick)
                onClick();
        });
        // One full turn every 1000 ms, and a loop count of -1 repeats until stop(); each new value
        // repaints through the connection below.
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1000);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    std::function<void()> onClick;

    bool hasPicture() const { return !m_picture.isNull(); }
    // A null pixmap, as loadAvatar sets, brings the spinner back; a real picture stops it.
    void setPicture(const QPixmap &picture)
    {
        m_picture = picture;
        updateSpinner();
        update();
    }

protected:
    // The spinner runs only while the button is visible, so a hidden page does not keep
    // repainting; showing it again restarts the spinner if there is still no picture.
    void showEvent(QShowEvent *) override { updateSpinner(); }
    void hideEvent(QHideEvent *) override { m_spin->stop(); }

    // Only the drawn square and its badge take clicks, not the corner the widget's box adds.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter as well as Space: outside a dialog Qt leaves them to each button.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            // animateClick shows the pressed state briefly and then emits clicked, so the keyboard
            // reaches onClick by the same path as the mouse; auto-repeat is ignored so that
            // holding the key clicks once.
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(0, 0, AvatarSide, AvatarSide);
        QPainterPath rounded;
        rounded.addRoundedRect(square, AvatarRadius, AvatarRadius);

        // save and restore keep the rounded clip from cutting off the badge, which is drawn
        // afterwards and lies mostly outside the square.
        p.save();
        p.setClipPath(rounded);
        if (hasPicture()) {
            // The whole source pixmap is scaled into the 64 × 64 square, so an image that is not
            // square is stretched to fit.
            p.drawPixmap(square, m_picture, QRectF(m_picture.rect()));
        } else {
            QColor gray(Qt::gray);
            gray.setAlphaF(0.3);
            p.fillPath(rounded, gray);
            // A spinning arc in the middle.
            const QRectF ring = QRectF(0, 0, 20, 20).translated(square.center() - QPointF(10, 10));
            p.setPen(QPen(palette().color(QPalette::WindowText), 2.5, Qt::SolidLine, Qt::RoundCap));
            // drawArc takes sixteenths of a degree and counts positive angles counter-clockwise,
            // so negating the 0 to 360 value turns the arc clockwise; at 90 the start is -1440 and
            // the 270-degree arc spans 4320.
            const int start = -static_cast<int>(m_spin->currentValue().toDouble() * 16);
            p.drawArc(ring, start, 270 * 16);
        }
        p.restore();

        // "pencil.circle.fill": a gray disc at 80 % opacity with a pencil cut out of it.
        const QPointF centre = square.center() + QPointF(BadgeOffset, BadgeOffset);
        const QRectF disc(centre - QPointF(BadgeDiameter / 2.0, BadgeDiameter / 2.0),
                          QSizeF(BadgeDiameter, BadgeDiameter));
        // This 0.8 opacity also covers the two white pencil strokes; only the focus ring sets it
        // back to 1.0.
        p.setOpacity(0.8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::gray));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + QPointF(-4.5, 4.5), centre + QPointF(4, -4));
        p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + QPointF(-6, 6), centre + QPointF(-5, 5));
        if (hasFocus()) {
            // The keyboard's place: a ring in the highlight colour around the picture.
            p.setOpacity(1.0);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // Inset by one point so the 2-point pen lies on the square's edge instead of outside
            // it, with the radius reduced to match.
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), AvatarRadius - 1, AvatarRadius - 1);
        }
    }

private:
    void updateSpinner()
    {
        // isVisible is checked so that a picture cleared while the page is hidden does not start
        // the animation; showEvent starts it later.
        if (!hasPicture() && isVisible())
            m_spin->start();
        else
            m_spin->stop();
    }

    QPixmap m_picture;
    QVariantAnimation *m_spin;
};

// Members are built in declaration order; m_content has no parent until the scroll area takes it
// in setWidget, while every label and the avatar are its children.
UserInfoView::UserInfoView(UserService &userService, QWidget *parent)
    : QWidget(parent), m_userService(userService), m_avatarLoader(new AvatarLoader(this)), m_content(new QWidget), m_avatar(new Avatar(m_content)),
      m_headline(plainLabel(m_content)), m_headerEmail(plainLabel(m_content)), m_name(plainLabel(m_content)),
      m_email(plainLabel(m_content)), m_studentId(plainLabel(m_content)), m_joinedYear(plainLabel(m_content)),
      m_sex(plainLabel(m_content)), m_phone(plainLabel(m_content)), m_parentPhone(plainLabel(m_content)),
      m_logoutButton(new QPushButton(QStringLiteral("로그아웃"), m_content))
{
    setWindowTitle(QStringLiteral("사용자 정보"));

    // The lambda captures this; the Avatar is a descendant of this page, so it cannot outlive the
    // page it calls.
    m_avatar->onClick = [this] { showGravatarAlert(); };
    // Empty data or bytes that do not decode leave the picture null, so the spinner keeps turning;
    // avatarFinished is emitted in both cases.
    connect(m_avatarLoader, &AvatarLoader::finished, this, [this](const QByteArray &data) {
        // A failed load leaves the progress indicator; nothing is reported.
        QImage image;
        if (!data.isEmpty() && image.loadFromData(data))
            m_avatar->setPicture(QPixmap::fromImage(image));
        Q_EMIT avatarFinished();
    });

    m_headline->setObjectName(QStringLiteral("headline"));
    QFont title = m_headline->font();
    // Scaled from the label's own font, for example 13 pt becomes 18.2 pt; the header e-mail below
    // becomes 0.92 of its size.
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setWeight(QFont::DemiBold);
    m_headline->setFont(title);
    m_headerEmail->setObjectName(QStringLiteral("headerEmail"));
    QFont sub = m_headerEmail->font();
    sub.setPointSizeF(sub.pointSizeF() * 0.92);
    m_headerEmail->setFont(sub);
    makeSecondary(m_headerEmail);

    auto *header = new QHBoxLayout;
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *headerText = new QVBoxLayout;
    headerText->addStretch();
    headerText->addWidget(m_headline);
    headerText->addWidget(m_headerEmail);
    headerText->addStretch();
    header->addLayout(headerText, 1);

    m_name->setObjectName(QStringLiteral("nameValue"));
    m_email->setObjectName(QStringLiteral("emailValue"));
    m_studentId->setObjectName(QStringLiteral("studentIdValue"));
    makeSecondary(m_studentId);
    auto *basic = new QGroupBox(QStringLiteral("기본 정보"), m_content);
    auto *basicForm = new QFormLayout(basic);
    basicForm->addRow(QStringLiteral("이름"), m_name);
    basicForm->addRow(QStringLiteral("이메일"), m_email);
    basicForm->addRow(QStringLiteral("학번"), m_studentId);

    m_joinedYear->setObjectName(QStringLiteral("joinedYearValue"));
    m_sex->setObjectName(QStringLiteral("sexValue"));
    m_sex->setToolTip(QStringLiteral("자습 신청 페이지에서만 사용되는 정보입니다."));
    makeSecondary(m_sex);
    m_phone->setObjectName(QStringLiteral("phoneValue"));
    makeSecondary(m_phone);
    m_parentPhone->setObjectName(QStringLiteral("parentPhoneValue"));
    makeSecondary(m_parentPhone);
    auto *extra = new QGroupBox(QStringLiteral("추가 정보"), m_content);
    auto *extraForm = new QFormLayout(extra);
    extraForm->addRow(QStringLiteral("등록 년도"), m_joinedYear);
    extraForm->addRow(QStringLiteral("성별"), m_sex);
    extraForm->addRow(QStringLiteral("전화번호"), m_phone);
    extraForm->addRow(QStringLiteral("부모님 전화번호"), m_parentPhone);

    // A destructive action: red label, centred in its row.
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    SystemColour::tint(m_logoutButton, QPalette::ButtonText, SystemColour::Hue::Red);
    connect(m_logoutButton, &QPushButton::clicked, this, &UserInfoView::logout);

    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->addLayout(header);
    contentLayout->addWidget(basic);
    contentLayout->addWidget(extra);
    contentLayout->addWidget(m_logoutButton);
    contentLayout->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Connected before the first showUser, so the page draws the current record now and follows
    // each later change; the avatar address is not recomputed here, only in showEvent.
    connect(&m_userService, &UserService::userChanged, this, &UserInfoView::showUser);
    showUser();
}

UserInfoView::~UserInfoView() = default;

QString UserInfoView::gravatarHash(const QString &text)
{
    // Hex digits are plain ASCII, so reading them as Latin-1 is exact.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QUrl> UserInfoView::avatarAddress(const QString &email)
{
    const QString normalised = email.trimmed().toLower();
    if (normalised.isEmpty())
        return std::nullopt;
    return AvatarLoader::addressForHash(gravatarHash(normalised));
}

std::optional<QUrl> UserInfoView::profileAddress()
{
    // StrictMode rejects malformed input instead of repairing it, and the host test catches a host
    // setting that leaves the authority empty, which can still parse as valid.
    const QUrl url(QStringLiteral("https://") + BuildConfig::current().avatarHost +
                       QStringLiteral("/profile"),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString UserInfoView::sexText(const std::optional<QString> &sex)
{
    // A missing value compares unequal to both, and the match is exact, so "M" or "male" also give
    // the not-registered text.
    if (sex == QStringLiteral("m"))
        return QStringLiteral("남");
    if (sex == QStringLiteral("f"))
        return QStringLiteral("여");
    return notRegistered();
}

QString UserInfoView::phoneText(const std::optional<QString> &phone)
{
    // A number of only spaces counts as blank, but a number with spaces around it is returned
    // untrimmed.
    if (!phone || phone->trimmed().isEmpty())
        return notRegistered();
    return *phone;
}

bool UserInfoView::hasAvatarPicture() const
{
    return m_avatar->hasPicture();
}

void UserInfoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program causes recompute the avatar address.
    if (!event->spontaneous())
        updateAvatarURL();
}

void UserInfoView::showUser()
{
    const auto &user = m_userService.user();
    // Without a record the list is empty.
    m_content->setVisible(user.has_value());
    if (!user)
        return;
    m_headline->setText(user->studentId + QStringLiteral(" ") + user->name);
    m_headerEmail->setText(user->email);
    m_name->setText(user->name);
    m_email->setText(user->email);
    m_studentId->setText(user->studentId);
    // For grade 2, class 3, number 14 the tip reads "2학년 3반 14번"; it is escaped so that it shows
    // literally if the tip is taken as rich text.
    m_studentId->setToolTip((QString::number(user->grade) + QStringLiteral("학년 ") +
                             QString::number(user->cls) + QStringLiteral("반 ") +
                             QString::number(user->classNum) + QStringLiteral("번"))
                                .toHtmlEscaped());
    m_joinedYear->setText(QString::number(user->joinedYear));
    m_sex->setText(sexText(user->sex));
    m_phone->setText(phoneText(user->phoneNumber));
    m_parentPhone->setText(phoneText(user->parentPhoneNumber));
}

void UserInfoView::updateAvatarURL()
{
    const auto &user = m_userService.user();
    // With no record the address is none, which clears the picture below.
    const std::optional<QUrl> address = user ? avatarAddress(user->email) : std::nullopt;
    // A reload is skipped only when the address is unchanged and a request is running or a picture
    // is already there; after a load that ended with no picture, each show asks again.
    if (address == m_avatarURL && (m_avatarLoader->isLoading() || hasAvatarPicture()))
        return;
    m_avatarURL = address;
    loadAvatar();
}

void UserInfoView::loadAvatar()
{
    // The running request is cancelled and the picture cleared before a new request starts, so the
    // progress indicator shows while it loads.
    m_avatarLoader->cancel();
    m_avatar->setPicture({});
    // With no address no request is made and the progress indicator stays.
    if (!m_avatarURL)
        return;
    m_avatarLoader->load(*m_avatarURL);
}

void UserInfoView::showGravatarAlert()
{
    const auto &user = m_userService.user();
    // The address exactly as stored: that is what the user types on the avatar service's page.
    const QString email = user ? user->email : QString();
    // Parented to the page and deleted on close; window-modal blocks only this window, and open()
    // returns at once, so the profile page opens from the button's signal.
    auto *box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("프로필 사진 변경"),
                        QStringLiteral("프로필 사진을 변경하려면 아래의 '확인' 링크를 누르고 이메일 칸에 ") +
                            email + QStringLiteral("을(를) 입력합니다.\n") +
                            QStringLiteral("다른 학생이 프로필 사진을 확인할 수 있으니 주의하세요."),
                        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("gravatarAlert"));
    // Plain text, so the e-mail address appears exactly as typed and is never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton *confirm = AlertButtons::add(box, QStringLiteral("확인"), QMessageBox::AcceptRole);
    AlertButtons::add(box, QStringLiteral("취소"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the confirm button opens the profile page; cancel just closes the box.
    connect(confirm, &QPushButton::clicked, this, &UserInfoView::openGravatarProfile);
    box->open();
}

void UserInfoView::openGravatarProfile()
{
    // When the configured host gives no usable address, the click does nothing.
    if (const auto address = profileAddress())
        UrlRouter::shared().open(*address);
}

void UserInfoView::logout()
{
    m_userService.logout();
}
