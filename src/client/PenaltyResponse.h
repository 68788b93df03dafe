#pragma once

#include "client/Penalty.h"

#include <QList>

// GET "penalties": the entries in the service's order and the service's own three totals.
struct PenaltyResponse {
    QList<Penalty> penalties;
    // "positive": penalty points received ("받은 벌점").
    float positive = 0;
    // "negative": merit points received ("받은 상점").
    float negative = 0;
    // "effective": the net total ("총점").
    float effective = 0;
};
