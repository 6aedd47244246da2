#pragma once

class QLocale;
class QTranslator;

// Loads Qt's own texts (dialog labels, button captions, the folder dialog's
// messages) for the system's language when Qt has them, else in Simplified
// Chinese, the program's own language. False when neither can be found.
bool LoadQtTranslations(QTranslator &translator, const QLocale &system);
