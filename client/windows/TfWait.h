#pragma once

#include <QDialog>

class QLabel;

namespace ats::client {

// The wait window of a long operation: a text, a busy bar and how far the work has come. It
// cannot be closed by the user; the operation closes it.
class TfWait final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfWait)

public:
    explicit TfWait(QWidget* parent = nullptr);

    // "Lines: 12000" under the bar.
    void setProgress(const QString& text);
    QString progress() const;

protected:
    void reject() override {}

private:
    QLabel* m_progress = nullptr;
};

} // namespace ats::client
