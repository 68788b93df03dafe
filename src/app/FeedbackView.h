#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class FetcherError;
class QAction;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;

// The feedback page: a bug report or feature request sent to the service, which publishes it on GitHub
// and answers with the published item's address. The rules (length check, body, error texts) are
// methods a test can drive without pixels.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackView(QWidget *parent = nullptr);
    ~FeedbackView() override;

    // User-perceived characters (extended grapheme clusters), nothing trimmed.
    static qsizetype characterCount(const QString &text);
    // A title of at least 5 and a description of at least 10 characters.
    static bool isLongEnough(const QString &title, const QString &body);

    // The four-line device block: app version (or "불명"), OS name, OS version, model (or nothing).
    static QString deviceInfoText(const std::optional<QString> &appVersion, const QString &osVersion,
                                  const std::optional<QString> &model);
    // What goes to the service for the typed title and description.
    static QString sentTitle(const QString &title);
    static QString sentContent(const QString &body, const QString &deviceInfo);

    // The error alert's text for a failed submission.
    static QString errorText(const FetcherError &error);
    static QString errorText(std::exception_ptr error);

    QString titleText() const;
    void setTitleText(const QString &text);
    QString bodyText() const;
    void setBodyText(const QString &text);
    // 0 "버그", 1 "기능 추가", 2 "기능 개선".
    int category() const;
    void setCategory(int category);

    QString deviceInfo() const { return m_deviceInfo; }
    bool sending() const { return m_sending; }
    bool presentError() const { return m_presentError; }
    QString errorMessage() const { return m_errorMessage; }
    bool presentResult() const { return m_presentResult; }
    // The published item's address exactly as the service returned it.
    QString resultUrl() const { return m_resultUrl; }

    // Rebuilds the device block; runs each time the page is shown.
    void collectDeviceInfo();
    // The send button: checks the lengths and starts the submission.
    void submit();
    // The success alert's "피드백 보기": opens the published item in the browser (http and https only).
    void openResult();

Q_SIGNALS:
    void sendingChanged(bool sending);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> sendFeedback();
    void setSending(bool sending);
    void showError(const QString &message);
    void showResult();
    void fitBodyHeight();

    // Read once: the version does not change while the page lives.
    const std::optional<QString> m_appVersion;
    QString m_deviceInfo;
    bool m_sending = false;
    bool m_presentError = false;
    QString m_errorMessage;
    bool m_presentResult = false;
    QString m_resultUrl;

    QComboBox *m_categoryPicker;
    QLineEdit *m_titleField;
    QPlainTextEdit *m_bodyField;
    QAction *m_sendAction;
    QPointer<QMessageBox> m_errorBox;
    QPointer<QMessageBox> m_resultBox;
};
