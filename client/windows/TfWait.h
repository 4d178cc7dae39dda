#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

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
    // The text above the bar.
    void setText(const QString& text);
    // A bar that counts up to total (0: a busy bar without an end).
    void setTotal(int total);
    void setValue(int value);
    int value() const;

protected:
    void reject() override {}

private:
    QLabel* m_text = nullptr;
    QLabel* m_progress = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace ats::client
