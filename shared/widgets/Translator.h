#pragma once

// API agreed with the client and collector code: see the declarations below.

#include "shared/lang/LanguageFile.h"

#include <QtCore/qnamespace.h>

class QWidget;

namespace ats::lang {

// headerData role of a table model: the column's name in the language file (e.g. a field name).
inline constexpr int HeaderKeyRole = Qt::UserRole + 50;

class Translator final {
public:
    void setLanguage(LanguageFile file);
    const LanguageFile& language() const noexcept;

    // Sets the title, captions (text of QAbstractButton / QLabel / QGroupBox title / QAction /
    // QMenu title / QTabWidget tab text by the page's objectName), hints (toolTip), list items
    // (QComboBox, QListWidget) and table column titles (key "<table>.Columns.<column key>", the
    // model's header for Qt::EditRole, set through setHeaderData; the column key is the header's
    // HeaderKeyRole, else the column number) of the window and every descendant with an objectName, from the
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
