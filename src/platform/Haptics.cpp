#include "platform/Haptics.h"

Haptics &Haptics::shared()
{
    static Haptics *instance = new Haptics; // lives as long as the process
    return *instance;
}

void Haptics::levelChange()
{
    ++m_count;
    Q_EMIT performed();
}
