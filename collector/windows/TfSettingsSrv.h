#pragma once

// The collector's settings dialog "Settings": the exchange type and name, filters, the data-absence
// reconnect with its mail, the date formats of the exchange's lines, the text logs, the import
// folder and the Telnet access (page "Main settings"), the two number lists (pages "Don't write
// this numbers in database" and "Convert dial numbers") and the login requirement ("Other
// settings"). What it does lives in config::SettingsDialogModel and config::DialNumberListModel;
// the window only shows them and hands the operator's edits over.
//
// Use: TfSettingsSrv::showModal(parent, core) for the menu command (link closed and reopened
// around the dialog, values put in effect afterwards), or construct it and exec() it inside
// CollectorCore::runSettingsDialog.

#include "collector/config/DialNumberListModel.h"
#include "collector/config/SettingsDialogModel.h"
#include "shared/widgets/Translator.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace ats::db {
class DbError;
}

namespace ats::collector {

class CollectorCore;
class DialNumberGrid;
class DialNumberNavigator;

class TfSettingsSrv final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfSettingsSrv)

public:
    // Reads the settings row and both lists; a database error is told through the core and leaves
    // the dialog unopened (isOpen() false: do not show it).
    TfSettingsSrv(QWidget* parent, CollectorCore& core);
    ~TfSettingsSrv() override;

    // The menu command "Others (Type of ATS and so on)...": the link closed around the modal dialog,
    // the new values in effect and the link reopened afterwards.
    static void showModal(QWidget* parent, CollectorCore& core);

    bool isOpen() const noexcept { return m_open; }
    config::SettingsDialogModel& model() noexcept { return *m_model; }
    config::DialNumberListModel& skipList() noexcept { return *m_skip; }
    config::DialNumberListModel& convertList() noexcept { return *m_convert; }
    DialNumberGrid& skipGrid() noexcept { return *m_skipGrid; }
    DialNumberGrid& convertGrid() noexcept { return *m_convertGrid; }
    DialNumberNavigator& skipNavigator() noexcept { return *m_skipNavigator; }
    DialNumberNavigator& convertNavigator() noexcept { return *m_convertNavigator; }
    // What the dialog left after it closed (nothing while it is open).
    const std::optional<config::SettingsDialogOutcome>& outcome() const noexcept { return m_outcome; }

    // Shows a refusal or a question; tests put their own in (a real box would wait for a click).
    std::function<void(const QString& text)> showWarning;
    std::function<bool(const QString& question)> askYesNo;

    // However the dialog is closed, the closing rules run first; a value that cannot be taken or a
    // row the database refuses keeps it open.
    void done(int result) override;

private:
    void buildMainPage(QWidget* page);
    QWidget* buildListPage(QWidget* page, DialNumberGrid*& grid, DialNumberNavigator*& navigator,
                           config::DialNumberListModel& list, const QString& gridName,
                           const QString& navigatorName);
    void buildOtherPage(QWidget* page);
    void translate();
    // Geometry and column widths in the ini file's section TfSettingsSrv.
    void restoreLayout();
    void saveLayout();
    QString message(std::string_view key, const char* builtIn) const;

    // Controls to model and back.
    void showValues();
    void showDateFields();
    void collectValues();
    void updateEnabled();
    void selectTypeInList(int atsType);

    void onTypeChosen(int index);
    void onDefault();
    void onDateFieldEdited();
    void pickFolder(QLineEdit* edit);
    void pickFile(QLineEdit* edit);
    void reportDatabaseError(const db::DbError& error);
    QWidget* fieldWidget(config::DialogProblem::Field field) const;

    CollectorCore& m_core;
    lang::Translator m_translator;
    std::unique_ptr<config::SettingsDialogModel> m_model;
    std::unique_ptr<config::DialNumberListModel> m_skip;
    std::unique_ptr<config::DialNumberListModel> m_convert;
    std::optional<config::SettingsDialogOutcome> m_outcome;
    bool m_open = false;
    bool m_filling = false;

    QTabWidget* m_pages = nullptr;
    QComboBox* m_cbAtsType = nullptr;
    QLineEdit* m_edAtsName = nullptr;
    QSpinBox* m_edMinLengthDialNumber = nullptr;
    QSpinBox* m_edMinDurationCall = nullptr;
    QSpinBox* m_edReconnectMinutes = nullptr;
    QCheckBox* m_cbWriteInAtsLog = nullptr;
    QCheckBox* m_cbSendEmail = nullptr;
    QLineEdit* m_edSmtpServer = nullptr;
    QSpinBox* m_edSmtpPort = nullptr;
    QLineEdit* m_edEmail = nullptr;
    QLineEdit* m_edDateSeparator = nullptr;
    QLineEdit* m_edDateFormat = nullptr;
    QLineEdit* m_edTimeFormat = nullptr;
    QPushButton* m_btDefault = nullptr;
    QCheckBox* m_cbWriteAtsLog = nullptr;
    QComboBox* m_cbLogFormat = nullptr;
    QLineEdit* m_edLogDir = nullptr;
    QPushButton* m_btLogDir = nullptr;
    QLineEdit* m_edLogAddition = nullptr;
    QPushButton* m_btLogAddition = nullptr;
    QCheckBox* m_cbWriteAtsBadLog = nullptr;
    QLineEdit* m_edScanImportDir = nullptr;
    QLineEdit* m_edHost = nullptr;
    QSpinBox* m_edTelnetPort = nullptr;
    QLineEdit* m_edUserName = nullptr;
    QLineEdit* m_edPassword = nullptr;
    QCheckBox* m_cbAskPassword = nullptr;
    DialNumberGrid* m_skipGrid = nullptr;
    DialNumberGrid* m_convertGrid = nullptr;
    DialNumberNavigator* m_skipNavigator = nullptr;
    DialNumberNavigator* m_convertNavigator = nullptr;
};

} // namespace ats::collector
