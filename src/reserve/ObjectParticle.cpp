#include "reserve/ObjectParticle.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

constexpr char32_t FirstSyllable = 0xAC00;
constexpr char32_t LastSyllable = 0xD7A3;
constexpr int FinalConsonants = 28;
constexpr int FinalRieul = 8; // ㄹ

// The one syllable each digit is read as (0 영, 1 일, …).
const char16_t *const DigitReadings[] = {u"영", u"일", u"이", u"삼", u"사", u"오", u"육", u"칠", u"팔", u"구"};

// The last grapheme cluster: "각" typed as three jamo, or with a combining mark, is still one character.
QString lastCharacter(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    // Decomposed jamo compose into the syllable the reader sees.
    return word.mid(start < 0 ? 0 : start).normalized(QString::NormalizationForm_C);
}

} // namespace

QString objectParticle(const QString &word, ParticleForm form)
{
    if (word.isEmpty())
        return {};
    QString last = lastCharacter(word);
    if (last.size() == 1 && last.at(0) >= u'0' && last.at(0) <= u'9')
        last = QString::fromUtf16(DigitReadings[last.at(0).unicode() - u'0']);

    const char32_t scalar = last.isEmpty() ? 0 : last.toUcs4().constFirst();
    if (scalar < FirstSyllable || scalar > LastSyllable) {
        switch (form) {
        case ParticleForm::object: return QStringLiteral("을(를)");
        case ParticleForm::direction: return QStringLiteral("으로(로)");
        case ParticleForm::subject: return QStringLiteral("이(가)");
        case ParticleForm::topic: return QStringLiteral("은(는)");
        }
        return {};
    }

    const int finalConsonant = int((scalar - FirstSyllable) % FinalConsonants);
    const bool closed = finalConsonant != 0;
    switch (form) {
    case ParticleForm::object: return closed ? QStringLiteral("을") : QStringLiteral("를");
    case ParticleForm::direction:
        return closed && finalConsonant != FinalRieul ? QStringLiteral("으로") : QStringLiteral("로");
    case ParticleForm::subject: return closed ? QStringLiteral("이") : QStringLiteral("가");
    case ParticleForm::topic: return closed ? QStringLiteral("은") : QStringLiteral("는");
    }
    return {};
}
