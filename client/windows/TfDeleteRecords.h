#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QDialogButtonBox;

namespace ats::client {

class DataModule;

// "Удаление записей": deletes the calls of a period, both days included, after RSAreYouSure. The
// deletion runs off the window's thread; its outcome is told in a box and the dialog closes.
class TfDeleteRecords final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfDeleteRecords)

public:
    // The dates start at the main window's period.
    TfDeleteRecords(DataModule& dataModule, const QDate& from, const QDate& to, QWidget* parent = nullptr);

    QDate dateBegin() const;
    QDate dateEnd() const;
    void setPeriod(const QDate& from, const QDate& to);
    bool isDeleting() const noexcept { return m_deleting; }

    // OK: the question, then the deletion.
    void btOkClick();

protected:
    void reject() override;
    void done(int result) override;

private:
    void deleted(std::exception_ptr failure);

    DataModule& m_dataModule;
    QDateEdit* m_edDateBegin = nullptr;
    QDateEdit* m_edDateEnd = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_deleting = false;
};

} // namespace ats::client
