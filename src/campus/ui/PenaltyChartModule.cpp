/*
 * Gives penalty pages a chart factory. It builds the chart from the penalty chart plugin when the
 * library yields one, and a centred plain-text notice otherwise. The library is a function-local
 * static, created on the first call of any function here. The plugin is looked up again on each
 * make and setRecords call, so both follow the same library state, and setRecords leaves the
 * notice label alone.
 */
#include "campus/ui/PenaltyChartModule.h"

#include "campus/PenaltyChartPlugin.h"
#include "platform/PluginLibrary.h"

#include <QLabel>

namespace {

PluginLibrary &library()
{
    static PluginLibrary charts(QStringLiteral("libzarnapp_charts.so"), ZarnappPenaltyChartPlugin_iid);
    return charts;
}

PenaltyChartPlugin *plugin()
{
    // qobject_cast gives null when there is no instance or it is not a PenaltyChartPlugin, which
    // sends make to the fallback text.
    return qobject_cast<PenaltyChartPlugin *>(library().instance());
}

} // namespace

PenaltyChartFactory PenaltyChartModule::factory()
{
    return {
        [](QWidget *parent) -> QWidget * {
            if (PenaltyChartPlugin *charts = plugin())
                return charts->makePenaltyChart(parent);
            auto *text = new QLabel(unavailableText(), parent);
            text->setObjectName(QStringLiteral("penaltyChartUnavailable"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignCenter);
            return text;
        },
        [](QWidget *chart, const QList<PenaltyRecord> &records) {
            // A chart the library made; the text standing in for it takes no records.
            if (PenaltyChartPlugin *charts = plugin(); charts && !qobject_cast<QLabel *>(chart))
                charts->setRecords(chart, records);
        },
    };
}

bool PenaltyChartModule::isLoaded()
{
    return library().isLoaded();
}

QString PenaltyChartModule::unavailableText()
{
    return QStringLiteral("벌점 그래프를 표시하는 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요.");
}

void PenaltyChartModule::setLibraryFileForTesting(const QString &file)
{
    library().setFileForTesting(file);
}
