#pragma once

// API agreed with the client and collector code: see the declarations below.

#include "shared/lang/LanguageFile.h"

class QWidget;

namespace ats::lang {

class Translator final {
public:
    void setLanguage(LanguageFile file);
    const LanguageFile& language() const noexcept;

    // Sets the title, captions (text of QAbstractButton / QLabel / QGroupBox title / QAction /
    // QMenu title / QTabWidget tab text by the page's objectName), hints (toolTip) and list items
    // (QComboBox, QListWidget) of the window and every descendant with an objectName, from the
    // window's section; what the file lacks keeps its built-in text. A descendant window (a dialog)
    // with an objectName reads its own section. The built-in texts are remembered on each object the
    // first time it is translated, so a later language that lacks a key brings the built-in text back.
    void translate(QWidget* window) const;

    QString message(std::string_view key, const QString& builtIn) const;  // section Messages
    QString menuItem(std::string_view key, const QString& builtIn) const; // section MenuItems

private:
    LanguageFile m_file;
};

} // namespace ats::lang
