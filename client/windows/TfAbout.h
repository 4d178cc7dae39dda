#pragma once

#include <QDialog>

namespace ats::client {

class DataModule;

// The About window: the program's version, the database's version and the server's version.
class TfAbout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAbout)

public:
    explicit TfAbout(DataModule& dataModule, QWidget* parent = nullptr);
};

} // namespace ats::client
