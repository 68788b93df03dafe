#include "reserve/ObjectParticle.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <optional>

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

// The last character when it plainly stands alone: a letter or digit of ASCII, or a composed syllable,
// after a character that cannot join it into a longer cluster (nothing below U+0600 prepends, and a
// syllable never leads another one). Every name and seat id of the service reads this way, so a log
// line per seat update needs no text segmentation.
std::optional<QChar> plainLastCharacter(const QString &word)
{
    const QChar last = word.back();
    const char16_t u = last.unicode();
    const bool ascii = u < 0x80 && (QChar::isLetterOrNumber(u));
    const bool syllable = u >= FirstSyllable && u <= LastSyllable;
    if (!ascii && !syllable)
        return std::nullopt;
    if (word.size() == 1)
        return last;
    const char16_t before = word.at(word.size() - 2).unicode();
    if (before < 0x0600 || (before >= FirstSyllable && before <= LastSyllable))
        return last;
    return std::nullopt;
}

} // namespace

QString objectParticle(const QString &word, ParticleForm form)
{
    if (word.isEmpty())
        return {};
    char32_t scalar = 0;
    bool single = true; // the last character is one code unit
    if (const std::optional<QChar> plain = plainLastCharacter(word)) {
        scalar = plain->unicode();
    } else {
        const QString last = lastCharacter(word);
        single = last.size() == 1;
        if (!last.isEmpty())
            scalar = single ? last.at(0).unicode() : last.toUcs4().constFirst();
    }
    if (single && scalar >= u'0' && scalar <= u'9')
        scalar = DigitReadings[scalar - u'0'][0];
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
