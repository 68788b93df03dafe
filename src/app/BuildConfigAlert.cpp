#include "app/BuildConfigAlert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QString BuildConfigAlert::installedReadme()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/zarnapp/README.md"));
}

QMessageBox *BuildConfigAlert::make(const QString &path, const QString &reason, QWidget *parent,
                                    const QString &readme)
{
    // "/usr/bin/../share/..." reads better as "/usr/share/...".
    const QString shown = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool exists = QFileInfo::exists(shown);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("앱을 시작할 수 없습니다"),
                                exists ? QStringLiteral("빌드 설정 파일을 읽지 못했습니다.")
                                       : QStringLiteral("빌드 설정 파일이 없습니다."),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("buildConfigAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("찾은 파일: ") + shown + QStringLiteral("\n\n") +
                            QStringLiteral("서비스 주소와 인증 정보가 담긴 이 파일을 앱과 함께 설치해야 합니다. ") +
                            (QFileInfo::exists(QDir::cleanPath(readme))
                                 ? QStringLiteral("설치 방법은 ") + QDir::cleanPath(readme) +
                                       QStringLiteral(" 파일의 \"설치\" 절을 참고하세요.")
                                 : QStringLiteral("설치 방법은 소스 코드와 함께 있는 README.md 파일의 \"설치\" 절을 참고하세요.")));
    box->setDetailedText(reason);
    // The path is shown as written: setTextFormat covers only the main text.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    return box;
}
