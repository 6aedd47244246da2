#pragma once

class QTranslator;

// Loads Qt's own texts (dialog labels, button captions, the folder dialog's
// messages) in Simplified Chinese, the program's own language, whatever the
// desktop's language: the boxes around the program's texts speak the same
// language as they do. False when Qt's Chinese texts cannot be found.
bool LoadQtTranslations(QTranslator &translator);
