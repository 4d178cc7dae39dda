#pragma once

#include <QDialog>

namespace ats::collector {

// The About box: the versions of the program, of the database and of the database server.
class TfAbout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAbout)

public:
    TfAbout(const QString& databaseVersion, const QString& serverVersion, QWidget* parent = nullptr);
};

} // namespace ats::collector
