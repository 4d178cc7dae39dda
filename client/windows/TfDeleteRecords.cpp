/*
 * Lets the user choose a period and deletes its log records in a write transaction off the
 * window's thread. btOkClick checks the dates, asks for confirmation, locks the controls and
 * starts the work; deleted takes the outcome, reports it and closes the dialog. m_deleting is set
 * for that time: it stops a second start and makes reject do nothing, so that the dialog is still
 * there for the completion handler that captures it.
 */
#include "client/windows/TfDeleteRecords.h"

#include "client/core/BackgroundWork.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataModule.h"
#include "client/core/LogMaintenance.h"
#include "client/windows/WindowPlacement.h"
#include "shared/db/Transaction.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace ats::client {

namespace {

QDateEdit* dateEdit(const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setCalendarPopup(true);
    // The format follows the system's regional settings, not the language chosen in the program.
    edit->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    return edit;
}

} // namespace

TfDeleteRecords::TfDeleteRecords(DataModule& dataModule, const QDate& from, const QDate& to, QWidget* parent)
    : QDialog(parent), m_dataModule(dataModule) {
    setObjectName(QStringLiteral("TfDeleteRecords"));
    setWindowTitle(QStringLiteral("Удаление записей"));

    auto* lbPeriod = new QLabel(QStringLiteral("Удалить записи из базы за период"), this);
    lbPeriod->setObjectName(QStringLiteral("lbPeriod"));
    m_edDateBegin = dateEdit("edDateBegin", this);
    m_edDateEnd = dateEdit("edDateEnd", this);
    auto* lbFrom = new QLabel(QStringLiteral("с"), this);
    lbFrom->setObjectName(QStringLiteral("lbFrom"));
    lbFrom->setBuddy(m_edDateBegin);
    auto* lbTo = new QLabel(QStringLiteral("по"), this);
    lbTo->setObjectName(QStringLiteral("lbTo"));
    lbTo->setBuddy(m_edDateEnd);

    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    QPushButton* btOk = m_buttons->button(QDialogButtonBox::Ok);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    QPushButton* btHelp = m_buttons->button(QDialogButtonBox::Help);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    // OK is connected by its click, and the box's accepted signal is left alone, so that pressing
    // it does not close the dialog. deleted does that when the work has ended.
    connect(btOk, &QPushButton::clicked, this, &TfDeleteRecords::btOkClick);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &TfDeleteRecords::reject);
    connect(btHelp, &QPushButton::clicked, this, [this, btHelp] {
        m_dataModule.showMessage(errors::MessageKind::Information,
                                 m_dataModule.message(msg::RSNotAvailableYet).arg(btHelp->text()));
    });
    // A period that ends before it begins deletes nothing: OK waits for a real one.
    auto checkPeriod = [this, btOk] { btOk->setEnabled(!m_deleting && dateBegin() <= dateEnd()); };
    connect(m_edDateBegin, &QDateEdit::dateChanged, this, checkPeriod);
    connect(m_edDateEnd, &QDateEdit::dateChanged, this, checkPeriod);

    auto* form = new QFormLayout;
    form->addRow(lbFrom, m_edDateBegin);
    form->addRow(lbTo, m_edDateEnd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbPeriod);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(m_buttons);

    // Comes after the connections, so that checkPeriod judges the starting dates too: a period
    // from the 10th to the 1st of the same month opens with OK disabled.
    setPeriod(from, to);
    resize(360, 170);
    restorePlacement(m_dataModule, this);
}

QDate TfDeleteRecords::dateBegin() const {
    return m_edDateBegin->date();
}

QDate TfDeleteRecords::dateEnd() const {
    return m_edDateEnd->date();
}

// Each date that changes runs checkPeriod. After the first, OK may reflect one new and one old
// date; the last change is judged with both dates in place.
void TfDeleteRecords::setPeriod(const QDate& from, const QDate& to) {
    m_edDateBegin->setDate(from);
    m_edDateEnd->setDate(to);
}

void TfDeleteRecords::btOkClick() {
    // This method is public, so it repeats the checks instead of relying on the button's state.
    // The question stands last and is asked only when the deletion could start. Equal dates pass
    // and mean a single day.
    if (m_deleting || dateBegin() > dateEnd() || !m_dataModule.confirm())
        return;
    m_deleting = true;
    m_buttons->setEnabled(false);
    m_edDateBegin->setEnabled(false);
    m_edDateEnd->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The dates are copied into the work as values, because the worker must not read the widgets.
    runDatabaseWork(
        m_dataModule, this,
        [from = dateBegin(), to = dateEnd()](db::Connection& connection) {
            db::Transaction update(connection, db::TransactionMode::Write);
            deleteLogPeriod(update, from, to);
        },
        [this](std::exception_ptr failure) { deleted(failure); });
}

void TfDeleteRecords::deleted(std::exception_ptr failure) {
    m_deleting = false;
    unsetCursor();
    if (failure) {
        reportWorkFailure(m_dataModule, failure);
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 m_dataModule.message(msg::RSDeleteRecordsFailed));
    } else {
        m_dataModule.showMessage(errors::MessageKind::Information,
                                 m_dataModule.message(msg::RSDeleteRecordsDone));
    }
    // The dialog ends as accepted after a failure too: the result code tells that the deletion was
    // attempted, not that it succeeded.
    accept();
}

// Cancel, Escape and the title bar's close button arrive here.
void TfDeleteRecords::reject() {
    // The deletion runs to its end; the dialog closes with it.
    if (!m_deleting)
        QDialog::reject();
}

// Both accept and QDialog::reject end in done, so the placement is saved here for either way out.
void TfDeleteRecords::done(int result) {
    savePlacement(m_dataModule, this);
    QDialog::done(result);
}

} // namespace ats::client
