#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class AvatarLoader;
class QPushButton;
class UserService;

// The user-info page: the signed-in student's record, the avatar picture from the avatar service
// (keyed by a hash of the e-mail address), how to change that picture, and the logout button.
// The page only reads the session's user record and follows its changes.
class UserInfoView : public QWidget {
    Q_OBJECT
public:
    explicit UserInfoView(UserService &userService, QWidget *parent = nullptr);
    ~UserInfoView() override;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static QString gravatarHash(const QString &text);
    // "https://<avatarHost>/avatar/<hash>?d=retro&f=n" for the e-mail trimmed and lower-cased; none when
    // that leaves nothing or the configured host gives no usable address.
    static std::optional<QUrl> avatarAddress(const QString &email);
    // "https://<avatarHost>/profile"; none when the configured host gives no usable address.
    static std::optional<QUrl> profileAddress();
    // "남" for exactly "m", "여" for exactly "f", otherwise "(등록되지 않음)".
    static QString sexText(const std::optional<QString> &sex);
    // The number as stored; "(등록되지 않음)" when absent or blank.
    static QString phoneText(const std::optional<QString> &phone);

    // Worked out when the page comes into view; absent before that and for an empty e-mail.
    const std::optional<QUrl> &avatarURL() const { return m_avatarURL; }
    // The picture has loaded and replaced the progress indicator.
    bool hasAvatarPicture() const;

    // Recomputes the avatar address and loads its picture when the address changed.
    void updateAvatarURL();
    // The alert that explains how to change the picture (a click on the avatar).
    void showGravatarAlert();
    // The avatar service's profile page in the browser.
    void openGravatarProfile();
    // Signs out at once, without a confirmation.
    void logout();

Q_SIGNALS:
    // The avatar request has ended, with or without a picture.
    void avatarFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Avatar;

    void showUser();
    void loadAvatar();

    UserService &m_userService;
    std::optional<QUrl> m_avatarURL;
    AvatarLoader *m_avatarLoader;

    QWidget *m_content;
    Avatar *m_avatar;
    QLabel *m_headline;
    QLabel *m_headerEmail;
    QLabel *m_name;
    QLabel *m_email;
    QLabel *m_studentId;
    QLabel *m_joinedYear;
    QLabel *m_sex;
    QLabel *m_phone;
    QLabel *m_parentPhone;
    QPushButton *m_logoutButton;
};
