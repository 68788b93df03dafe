/*
 * A feedback form with a category picker, a title and a description that is sent to the service
 * through ZARNClient::putFeedback. submit() counts user-perceived characters in the title and body
 * before anything is sent, and the setSending state stops a second request while one is pending. A
 * failure becomes one reused warning box whose text errorText picks from the status and the
 * service's message code. On success the returned address is kept, and a result box offers to open
 * it, but only as an http or https link with a host. Device details are collected on each show and
 * appended to both the placeholder and the sent content.
 */
#include "app/FeedbackView.h"

#include "platform/SymbolIcon.h"

#include "client/DeviceModel.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"
#include "client/ZARNClient.h"
#include "platform/AlertButtons.h"
#include "platform/UrlRouter.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Both minimums count graphemes through characterCount, not UTF-16 units.
constexpr int MinTitleLength = 5;
constexpr int MinBodyLength = 10;
// Bounds, in text lines, for the description's height in fitBodyHeight.
constexpr int MinBodyLines = 10;
constexpr int MaxBodyLines = 20;

// collectDeviceInfo appends the device details after the last line of this notice.
const QString Notice =
    QStringLiteral("제출한 피드백은 GitHub에 공개되며, 사용자 id가 암호화된 형태로 포함됩니다.\n"
                   "피드백에 개인정보를 포함하지 마세요.\n"
                   "다음 기기 정보가 포함됩니다:\n");

QString unknownError()
{
    return QStringLiteral("알 수 없는 오류가 발생했습니다.");
}

// Every label of a message box as plain text: the informative line carries an address from the service.
void makePlain(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // Every child label, the informative one included, is made plain with external links off. A
    // link in text from the service therefore shows as written and is not opened by a click.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

} // namespace

// The app version is read once, when the form is made; the send action belongs to this view.
FeedbackView::FeedbackView(QWidget *parent)
    : QWidget(parent), m_appVersion(ZARNClient::appVersion()), m_categoryPicker(new QComboBox(this)),
      m_titleField(new QLineEdit(this)), m_bodyField(new QPlainTextEdit(this)),
      m_sendAction(new QAction(QStringLiteral("전송"), this))
{
    setWindowTitle(QStringLiteral("피드백"));
    setMinimumWidth(400);

    m_categoryPicker->setObjectName(QStringLiteral("categoryPicker"));
    m_categoryPicker->addItems(
        {QStringLiteral("버그"), QStringLiteral("기능 추가"), QStringLiteral("기능 개선")});

    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(QStringLiteral("제목"));

    m_bodyField->setObjectName(QStringLiteral("bodyField"));
    m_bodyField->setPlaceholderText(Notice);
    m_bodyField->setTabChangesFocus(true);
    // The height is refitted on every edit.
    connect(m_bodyField, &QPlainTextEdit::textChanged, this, &FeedbackView::fitBodyHeight);

    m_sendAction->setObjectName(QStringLiteral("sendAction"));
    m_sendAction->setIcon(SymbolIcon::icon(QStringLiteral("paperplane"), this));
    connect(m_sendAction, &QAction::triggered, this, &FeedbackView::submit);

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *spacer = new QWidget(toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The expanding spacer pushes the send action to the right end of the tool bar.
    toolBar->addWidget(spacer);
    toolBar->addAction(m_sendAction);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("항목"), m_categoryPicker);
    form->addRow(QStringLiteral("제목"), m_titleField);
    form->addRow(QStringLiteral("설명"), m_bodyField);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(form);
    layout->addStretch();

    // With an empty document this gives the 10-line minimum height.
    fitBodyHeight();
}

FeedbackView::~FeedbackView() = default;

qsizetype FeedbackView::characterCount(const QString &text)
{
    // The finder starts at position 0 and steps through each grapheme boundary after it, so the
    // count is the number of graphemes. For example, "abc" yields boundaries 1, 2 and 3, giving 3,
    // while a letter followed by a combining accent counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool FeedbackView::isLongEnough(const QString &title, const QString &body)
{
    // Both must hold: a 4-character title fails whatever the body holds.
    return characterCount(title) >= MinTitleLength && characterCount(body) >= MinBodyLength;
}

QString FeedbackView::deviceInfoText(const std::optional<QString> &appVersion, const QString &osVersion,
                                     const std::optional<QString> &model)
{
    // The OS line names the platform the service files these reports under, as every client build does.
    return QStringLiteral("앱 버전: ") + appVersion.value_or(QStringLiteral("불명")) +
           QStringLiteral("\nOS: macOS\nOS 버전: ") + osVersion + QStringLiteral("\n모델: ") +
           model.value_or(QString());
}

QString FeedbackView::sentTitle(const QString &title)
{
    return QStringLiteral("[iOS/macOS] ") + title;
}

QString FeedbackView::sentContent(const QString &body, const QString &deviceInfo)
{
    return body + QStringLiteral("\n\n**기기 정보**\n") + deviceInfo;
}

QString FeedbackView::errorText(const FetcherError &error)
{
    // A failure without a bad status, such as no connection, gets the generic text.
    if (!error.isBadStatus())
        return unknownError();
    // The message is read only when the error carries a body; otherwise it stays undefined.
    const QJsonValue message =
        error.body() ? JsonRead::at(*error.body(), {u"message"}) : QJsonValue(QJsonValue::Undefined);

    if (error.status() == 400) {
        // Read leniently: a number or a flag still names a code.
        const QString code = JsonRead::text(message);
        if (code == QStringLiteral("invalid_request"))
            return QStringLiteral("제목이 필요합니다.");
        if (code == QStringLiteral("invalid_category"))
            return QStringLiteral("유효하지 않은 항목입니다.");
        if (code == QStringLiteral("too_long"))
            return QStringLiteral("요청이 너무 깁니다.");
        if (code == QStringLiteral("too_short"))
            return QStringLiteral("요청이 너무 짧습니다.");
        // A 400 code that is not one of the four listed is shown as it was read.
        return QStringLiteral("알 수 없는 오류 코드: ") + code;
    }
    if (error.status() == 500) {
        const auto code = JsonRead::optText(message);
        // A 500 with no message text, or with "server_error", gets the plain server error text.
        if (!code || *code == QStringLiteral("server_error"))
            return QStringLiteral("서버 오류입니다.");
        if (*code == QStringLiteral("github_error"))
            return QStringLiteral("GitHub에 피드백을 등록하지 못했습니다. 관리자에게 문의하세요.");
        return QStringLiteral("알 수 없는 서버 오류 코드: ") + *code;
    }
    return unknownError();
}

QString FeedbackView::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FetcherError &fetcherError) {
        return errorText(fetcherError);
    } catch (...) {
        return unknownError();
    }
}

QString FeedbackView::titleText() const
{
    return m_titleField->text();
}

void FeedbackView::setTitleText(const QString &text)
{
    m_titleField->setText(text);
}

QString FeedbackView::bodyText() const
{
    return m_bodyField->toPlainText();
}

void FeedbackView::setBodyText(const QString &text)
{
    m_bodyField->setPlainText(text);
}

int FeedbackView::category() const
{
    return m_categoryPicker->currentIndex();
}

void FeedbackView::setCategory(int category)
{
    m_categoryPicker->setCurrentIndex(category);
}

void FeedbackView::collectDeviceInfo()
{
    // The system's product name serves as the OS version, and the placeholder shows exactly what
    // will be appended to the sent content.
    m_deviceInfo = deviceInfoText(m_appVersion, QSysInfo::prettyProductName(), deviceModelName());
    m_bodyField->setPlaceholderText(Notice + m_deviceInfo);
}

void FeedbackView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every time the page comes into view, so that a changed model or version shows without a restart.
    collectDeviceInfo();
}

void FeedbackView::submit()
{
    // While a request is pending, further calls do nothing, even if they arrive by another route
    // than the disabled action.
    if (m_sending)
        return;
    // If either field is too short, nothing is sent and the typed text stays.
    if (!isLongEnough(titleText(), bodyText())) {
        showError(QStringLiteral("제목 또는 내용이 너무 짧습니다."));
        return;
    }
    setSending(true);
    sendFeedback();
}

QCoro::Task<void> FeedbackView::sendFeedback()
{
    QPointer<FeedbackView> self(this);
    // Everything sent is taken before the suspension, so edits made while the request runs do not
    // change it.
    const qint64 category = this->category();
    const QString title = sentTitle(titleText());
    const QString content = sentContent(bodyText(), m_deviceInfo);
    std::exception_ptr failure;
    QString url;
    try {
        url = co_await ZARNClient::putFeedback(category, title, content);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the view was deleted while the request ran, nothing of it is touched.
    if (!self)
        co_return;

    if (failure) {
        // The typed fields stay so that the user can correct them and send again.
        setSending(false);
        showError(errorText(failure));
        co_return;
    }
    // openResult reads this address when the user chooses to view the feedback.
    m_resultUrl = url;
    showResult();
    // Also clears what was typed while the request was on its way.
    m_titleField->clear();
    m_bodyField->clear();
    m_categoryPicker->setCurrentIndex(0);
    setSending(false);
}

void FeedbackView::openResult()
{
    const QUrl url(m_resultUrl, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool web = scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
    // An empty address fails here too, since it has no scheme or host.
    if (m_resultUrl.isEmpty() || !url.isValid() || !web || url.host().isEmpty()) {
        showError(QStringLiteral("링크를 열 수 없습니다."));
        return;
    }
    UrlRouter::shared().open(url);
}

void FeedbackView::setSending(bool sending)
{
    // Setting the same state again emits nothing.
    if (m_sending == sending)
        return;
    m_sending = sending;
    m_sendAction->setEnabled(!sending);
    Q_EMIT sendingChanged(sending);
}

void FeedbackView::showError(const QString &message)
{
    // m_presentError stays true until the box is finished.
    m_errorMessage = message;
    m_presentError = true;
    // While an error box is held, it is reused with new text, so a second error does not stack
    // another alert.
    if (m_errorBox) {
        m_errorBox->setText(message);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"), message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorAlert"));
    box->button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    // Window-modal, and open() returns at once; the box deletes itself when closed.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makePlain(box);
    connect(box, &QDialog::finished, this, [this] { m_presentError = false; });
    m_errorBox = box;
    box->open();
}

void FeedbackView::showResult()
{
    m_presentResult = true;
    // A result box that is still open closes before the new one appears.
    if (m_resultBox)
        m_resultBox->close();
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("피드백 제출함"),
                                QStringLiteral("피드백을 제출했습니다."), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("resultAlert"));
    // "확인" only dismisses.
    AlertButtons::add(box, QStringLiteral("확인"), QMessageBox::RejectRole);
    QPushButton *view = AlertButtons::add(box, QStringLiteral("피드백 보기"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makePlain(box);
    connect(box, &QDialog::finished, this, [this] { m_presentResult = false; });
    // Runs after the box has closed itself, so that an error alert can follow.
    connect(view, &QPushButton::clicked, this, &FeedbackView::openResult);
    m_resultBox = box;
    box->open();
}

void FeedbackView::fitBodyHeight()
{
    // The description grows downwards from 10 lines up to 20, then scrolls.
    const double lines = m_bodyField->document()->size().height();
    const int shown = std::clamp(static_cast<int>(std::ceil(lines)), MinBodyLines, MaxBodyLines);
    // The frame and the document margin each count on both the top and the bottom.
    const int margins = 2 * (m_bodyField->frameWidth() +
                             static_cast<int>(std::ceil(m_bodyField->document()->documentMargin())));
    // For example, 12 lines at a line spacing of 17 with margins of 2 × (1 + 4) give a height of
    // 12 × 17 + 10 = 214 pixels.
    m_bodyField->setFixedHeight(shown * m_bodyField->fontMetrics().lineSpacing() + margins);
}
