#include "platform/AlertText.h"

#include <QLabel>
#include <QMessageBox>

namespace AlertText {

void showAsWritten(QMessageBox *box)
{
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        // Qt's own name for the label of the informative text.
        if (label->objectName() == QLatin1String("qt_msgbox_informativelabel"))
            label->setWordWrap(false);
    }
}

} // namespace AlertText
