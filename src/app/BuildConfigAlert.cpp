/*
 * Turns a build-configuration refusal into a critical message box, and that box back into text for
 * stderr. `valueProblem` words what was wrong with a value and `advice` says what to do about it.
 * `make` uses both to build the headline, the informative text and the details. `forConsole` reads
 * those same three texts from a finished box, so the terminal shows what the window says.
 */
#include "app/BuildConfigAlert.h"

#include "platform/AlertButtons.h"
#include "platform/AlertText.h"
#include "platform/ConsoleText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// What is wrong with a value of a file that was read, in the student's words.
QString valueProblem(const BuildConfig::Refusal &refusal)
{
    using Kind = BuildConfig::Refusal::Kind;
    // The key is shown in quotes. For example, a missing `host` reads `"host" 값이 없습니다.`
    const QString key = QStringLiteral("\"") + refusal.key + QStringLiteral("\"");
    switch (refusal.kind) {
    case Kind::Missing: return key + QStringLiteral(" 값이 없습니다.");
    case Kind::NotText: return key + QStringLiteral(" 값이 텍스트가 아닙니다.");
    case Kind::NotAHost:
        return key + QStringLiteral(" 값이 호스트 이름이 아닙니다.\n") +
               QStringLiteral("주소나 경로 없이 호스트 이름만(필요하면 \":포트\"를 붙여) 써야 합니다.");
    case Kind::OwnScheme:
        return key + QStringLiteral(" 값에 \"zarnapp\"이 들어 있습니다.\n") +
               QStringLiteral("앱 자신의 링크(zarnapp://)로 오인되지 않도록 호스트 이름에는 \"zarnapp\"을 쓸 수 없습니다.");
    case Kind::Empty: return key + QStringLiteral(" 값이 비어 있습니다.");
    case Kind::NotAName: return key + QStringLiteral(" 값은 파일 이름으로 쓸 수 없습니다.");
    case Kind::NoCaFile: return key + QStringLiteral(" 값이 가리키는 파일을 읽을 수 없습니다.");
    case Kind::NotJson:
        return QStringLiteral("%1번째 줄 %2번째 글자에서 JSON 문법에 맞지 않는 곳이 있습니다.")
            .arg(refusal.atLine)
            .arg(refusal.atColumn);
    case Kind::NotAnObject: return QStringLiteral("파일은 JSON으로 읽었지만, 맨 바깥이 하나의 JSON 객체({ … })가 아닙니다.");
    // NoFile and Unreadable fall through to an empty string. `make` then leaves out the problem
    // paragraph and picks its headline from the kind.
    case Kind::NoFile:
    case Kind::Unreadable: break;
    }
    return {};
}

// What to do about it: a file that is there but not JSON, or not shaped as one object, is mended where it
// is; any other is (re)installed.
QString advice(const BuildConfig::Refusal &refusal, const QString &readme)
{
    // Only NotJson and NotAnObject are mended in place. Every other kind falls through to install
    // advice, which names the README path only when that file exists.
    if (refusal.kind == BuildConfig::Refusal::Kind::NotJson)
        return QStringLiteral("그 자리를 JSON 문법에 맞게 고친 뒤 앱을 다시 시작하세요. 마지막 값 뒤의 쉼표, 빠진 "
                              "따옴표나 괄호가 흔한 원인입니다.");
    if (refusal.kind == BuildConfig::Refusal::Kind::NotAnObject)
        return QStringLiteral("파일 전체가 중괄호 { }로 감싼 하나의 객체가 되도록 고친 뒤 앱을 다시 시작하세요. 값들을 "
                              "대괄호 [ ]로 한 번 더 감싼 것이 흔한 원인입니다.");
    return QStringLiteral("서비스 주소와 인증 정보가 담긴 이 파일을 앱과 함께 설치해야 합니다.\n") +
           (QFileInfo::exists(readme) ? QStringLiteral("설치 방법은 이 파일의 \"설치\" 절을 참고하세요:\n") + readme
                                      : QStringLiteral("설치 방법은 소스 코드와 함께 있는 README.md 파일의 \"설치\" 절을 "
                                                       "참고하세요."));
}

} // namespace

QString BuildConfigAlert::installedReadme()
{
    // `cleanPath` folds the `bin/..` step. For example, `/usr/bin` gives
    // `/usr/share/doc/zarnapp/README.md`.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/zarnapp/README.md"));
}

QMessageBox *BuildConfigAlert::make(const QString &path, const BuildConfig::Refusal &refusal, QWidget *parent,
                                    const QString &readme)
{
    // "/usr/bin/../share/..." reads better as "/usr/share/...", in the text and in the details alike.
    const QString shown = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    using Kind = BuildConfig::Refusal::Kind;
    // This is computed first because its emptiness picks the headline for kinds that have no
    // headline of their own. Unreadable gets "could not read", and a refused value gets "value is
    // not valid".
    const QString problem = valueProblem(refusal);
    QString what;
    if (refusal.kind == Kind::NoFile)
        what = QStringLiteral("빌드 설정 파일이 없습니다.");
    else if (refusal.kind == Kind::NotJson)
        what = QStringLiteral("빌드 설정 파일이 올바른 JSON 형식이 아닙니다.");
    else if (refusal.kind == Kind::NotAnObject)
        what = QStringLiteral("빌드 설정 파일의 구조가 올바르지 않습니다.");
    else if (problem.isEmpty())
        what = QStringLiteral("빌드 설정 파일을 읽지 못했습니다.");
    else
        what = QStringLiteral("빌드 설정 파일의 값이 올바르지 않습니다.");
    // With a null parent the box has no owner, so the caller must delete it.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("앱을 시작할 수 없습니다"), what,
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("buildConfigAlert"));
    // Plain text makes a path or value holding `<` or `&` show as written rather than as markup.
    box->setTextFormat(Qt::PlainText);
    // Paths stand on lines of their own, which are never broken.
    box->setInformativeText((problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n")) +
                            QStringLiteral("파일 위치: ") + shown + QStringLiteral("\n\n") +
                            advice(refusal, QDir::cleanPath(readme)));
    // The details keep the loader's own console line, given the cleaned absolute path.
    box->setDetailedText(refusal.line(shown));
    AlertText::showAsWritten(box);
    AlertButtons::add(box, QStringLiteral("확인"), QMessageBox::AcceptRole);
    return box;
}

QString BuildConfigAlert::forConsole(const QMessageBox &alert)
{
    // The headline comes after the program name. The informative text and the details follow,
    // joined by a blank line.
    QString said = QStringLiteral("zarnapp: ") + ConsoleText::escaped(alert.text()) + u'\n';
    const QString rest = alert.informativeText() + QStringLiteral("\n\n") + alert.detailedText();
    // `split` keeps empty pieces, so blank lines stay blank, while each other line is indented two
    // spaces. For example, `"a\n\nb"` gives `"  a\n\n  b\n"`.
    for (const QString &line : rest.split(u'\n'))
        said += (line.isEmpty() ? QString() : QStringLiteral("  ") + ConsoleText::escaped(line)) + u'\n';
    return said;
}
