#pragma once

#include "reserve/ParticleForm.h"

#include <QString>

// The particle of `form` that follows `word` ("홍길동" subject → "이", "a101" direction → "로"), judged
// by the word's last user-perceived character. A trailing digit is read in Sino-Korean (1 일, 3 삼), as
// seat ids are read aloud. A word that does not end in a Hangul syllable gets both particles, as
// "을(를)"; an empty word gets "".
QString objectParticle(const QString &word, ParticleForm form);
