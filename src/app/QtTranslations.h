#pragma once

class QCoreApplication;

// Qt's own texts (standard dialog buttons, context menus of text fields, file dialogs) in Korean, the app's
// language, whatever the desktop's locale; from the Qt translations installed with Qt. Returns false when
// they are not installed (the texts stay English).
bool installQtTranslations(QCoreApplication &app);
