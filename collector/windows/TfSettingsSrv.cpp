/*
 * Edits the collector's settings and two lists of dial numbers in one dialog that has no Cancel:
 * closing it is what saves. The constructor builds the pages, then opens three models that share
 * the core's database transactions, and only after that fills the widgets. Values pass from the
 * model to the widgets in showValues() and back in collectValues(), while the exchange type and
 * the date fields go to the model as soon as they change. done() collects, checks, posts the grid
 * rows and closes the model; a failure at any of these steps leaves the dialog on screen. m_open
 * tells whether there is something to save, and m_filling marks changes made by the code itself.
 */
#include "collector/windows/TfSettingsSrv.h"

#include "collector/core/CollectorCore.h"
#include "collector/intake/Intake.h"
#include "collector/windows/DialNumberGrid.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/DbError.h"
#include "shared/widgets/BoxText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace ats::collector {

namespace {

// Names the section for this window both in the language file and among the stored window values.
// Another name would lose the translated grid titles and the saved layout.
constexpr std::string_view kSection = "TfSettingsSrv";

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// A spin box whose range is wider than what the dialog takes, so a value out of range typed by the
// operator reaches the check and its message instead of being swallowed silently by the box.
QSpinBox* numberBox(const char* name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(utf8(name));
    box->setRange(-999999, 9999999);
    box->setAccelerated(true);
    box->setMinimumWidth(90);
    box->setMaximumWidth(120);
    return box;
}

// The limit also cuts text set by the code, not just typing: a stored value longer than maxLength
// is shown, and later collected, shortened.
QLineEdit* lineEdit(const char* name, QWidget* parent, int maxLength = 255) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(utf8(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// The object name matters beyond styling: updateEnabled() looks captions up by it, since labels
// are not kept as members.
QLabel* label(const char* name, const char* caption, QWidget* buddy, QWidget* parent) {
    auto* result = new QLabel(utf8(caption), parent);
    result->setObjectName(utf8(name));
    result->setBuddy(buddy);
    return result;
}

QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(utf8(caption), parent);
    box->setObjectName(utf8(name));
    return box;
}

// The style's own folder icon stands in where the icon theme has no "folder-open", so the button,
// which has no text, is never left blank.
QPushButton* browseButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(QIcon::fromTheme(QStringLiteral("folder-open"),
                                                    parent->style()->standardIcon(QStyle::SP_DirOpenIcon)),
                                   QString(), parent);
    button->setObjectName(utf8(name));
    button->setToolTip(utf8("Browse..."));
    return button;
}

// The row of an edit and its browse button.
QWidget* withButton(QLineEdit* edit, QPushButton* button, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

// The models hold text as CP1251 bytes. text() and bytes() are the two directions; a field shown
// through one must be collected through the other, or non-Latin letters are garbled.
QString text(const std::string& cp1251) {
    return cnst::fromCp1251(cp1251);
}

std::string bytes(const QLineEdit* edit) {
    return cnst::toCp1251(edit->text());
}

} // namespace

// The order matters: the models come first because the grids refer to them, then the pages, then
// translation and layout, which need the finished widgets, and last the opening of the models. If
// opening fails, the error is reported here and m_open keeps the dialog from being shown.
TfSettingsSrv::TfSettingsSrv(QWidget* parent, CollectorCore& core) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("TfSettingsSrv"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    CollectorDatabase& database = core.database();
    m_model = std::make_unique<config::SettingsDialogModel>(
        core.config(), database.Tran1(), database.TranUpdate1(), core.intake().exchangeType());
    m_skip = std::make_unique<config::DialNumberListModel>(config::DialNumberListModel::List::Skip,
                                                           database.Tran1(), database.TranUpdate1());
    m_convert = std::make_unique<config::DialNumberListModel>(config::DialNumberListModel::List::Convert,
                                                              database.Tran1(), database.TranUpdate1());

    // The dialog's own warnings and its yes/no question go through these two callables. Database
    // errors take another way, through the core.
    showWarning = [this](const QString& text) {
        QMessageBox::warning(this, windowTitle(), widgets::boxText(text));
    };
    // No is the default button, and anything but Yes counts as no, so Enter or Escape pressed in
    // haste does not confirm a deletion.
    askYesNo = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), widgets::boxText(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcSettings"));
    // Created without a parent: addTab() makes the tab widget the owner.
    auto* mainPage = new QWidget;
    mainPage->setObjectName(QStringLiteral("tsMainSettings"));
    auto* skipPage = new QWidget;
    skipPage->setObjectName(QStringLiteral("tsSkipDialNumber"));
    auto* convertPage = new QWidget;
    convertPage->setObjectName(QStringLiteral("tsConvertDialNumber"));
    auto* otherPage = new QWidget;
    otherPage->setObjectName(QStringLiteral("tsOtherSettings"));
    m_pages->addTab(mainPage, QStringLiteral("Main settings"));
    m_pages->addTab(skipPage, QStringLiteral("Don't write this numbers in database"));
    m_pages->addTab(convertPage, QStringLiteral("Convert dial numbers"));
    m_pages->addTab(otherPage, QStringLiteral("Other settings"));

    // m_skip and m_convert must exist by now, because the list pages receive them by reference.
    buildMainPage(mainPage);
    buildListPage(skipPage, m_skipGrid, m_skipNavigator, *m_skip, QStringLiteral("grSkipDialNumber"),
                  QStringLiteral("nvSkipDialNumber"));
    buildListPage(convertPage, m_convertGrid, m_convertNavigator, *m_convert,
                  QStringLiteral("grConvertDialNumber"), QStringLiteral("nvConvertDialNumber"));
    buildOtherPage(otherPage);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbButtons"));
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btClose"));
    close->setText(QStringLiteral("Close"));
    // A Close button has the reject role, so the box emits rejected(). It is tied to accept(),
    // which calls done(); Escape and the title bar's close box arrive there through reject().
    // Every way out therefore passes the same checks.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);

    translate();
    // The size for a first run; restoreLayout() replaces it when a geometry has been saved.
    resize(860, 720);
    restoreLayout();

    // Opening: the first page, the settings row and both lists, the values in effect.
    m_pages->setCurrentIndex(0);
    try {
        m_model->open();
        m_skip->open();
        m_convert->open();
        // Set only after all three models are open. If one of them throws, the flag stays unset
        // and done() will not try to write.
        m_open = true;
    } catch (const db::DbError& error) {
        reportDatabaseError(error);
        return;
    }
    // Needs an open model, since it reads the settings row; this is why it is not reached after an
    // error.
    showValues();
}

TfSettingsSrv::~TfSettingsSrv() = default;

void TfSettingsSrv::showModal(QWidget* parent, CollectorCore& core) {
    // The dialog lives only inside the callback given to the core. When opening failed, the
    // constructor has already reported it, so the dialog is dropped without being shown and
    // nothing is saved.
    core.runSettingsDialog([&] {
        TfSettingsSrv dialog(parent, core);
        if (dialog.isOpen())
            dialog.exec();
    });
}

// Creates the widgets of the first page group by group and connects them at the end. The values
// come later, in showValues(). Every field that done() can point out as wrong is on this page.
void TfSettingsSrv::buildMainPage(QWidget* page) {
    auto* pageLayout = new QVBoxLayout(page);

    // Top panel: exchange, filters, reconnect and mail, date formats.
    auto* top = new QWidget(page);
    top->setObjectName(QStringLiteral("pnTop"));
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;

    m_cbAtsType = new QComboBox(top);
    m_cbAtsType->setObjectName(QStringLiteral("cbAtsType"));
    m_cbAtsType->setMaxVisibleItems(20);
    // Each item carries its exchange key as data. The list has an order of its own, so position
    // and key must not be mixed up: selectTypeInList() and onTypeChosen() go through the data.
    for (const int key : cnst::settingsListOrder())
        m_cbAtsType->addItem(utf8(cnst::exchangeType(key).name), key);
    grid->addWidget(label("lbAtsType", "ATS Type:", m_cbAtsType, top), row, 0);
    // In these rows the caption is placed with row and the field with row++, so the step to the
    // next grid line hangs on the last widget added. Keep that when inserting a row.
    grid->addWidget(m_cbAtsType, row++, 1, 1, 3);

    m_edAtsName = lineEdit("edAtsName", top, 30);
    grid->addWidget(label("lbAtsName", "ATS name:", m_edAtsName, top), row, 0);
    grid->addWidget(m_edAtsName, row++, 1, 1, 3);

    m_edMinLengthDialNumber = numberBox("edMinLengthDialNumber", top);
    grid->addWidget(label("lbMinLengthDialNumber",
                          "Min.length phone number for write to database:", m_edMinLengthDialNumber, top),
                    row, 0, 1, 3);
    grid->addWidget(m_edMinLengthDialNumber, row++, 3);

    m_edMinDurationCall = numberBox("edMinDurationCall", top);
    grid->addWidget(
        label("lbMinDurationCall", "Min.duration call for write to database, sec:", m_edMinDurationCall, top),
        row, 0, 1, 3);
    grid->addWidget(m_edMinDurationCall, row++, 3);

    m_edReconnectMinutes = numberBox("edReconnectToATSWhenDataAbsent", top);
    grid->addWidget(label("lbReconnectToATSWhenDataAbsent",
                          "Reconnect to ATS when data is absent more min (set 0 for disabled):",
                          m_edReconnectMinutes, top),
                    row, 0, 1, 3);
    grid->addWidget(m_edReconnectMinutes, row++, 3);

    m_cbWriteInAtsLog = checkBox("cbReconnectWriteInATSLog", "and write event in ats.log", top);
    grid->addWidget(m_cbWriteInAtsLog, row++, 0, 1, 4);
    m_cbSendEmail = checkBox("cbReconnectSendEmail", "and send e-mail", top);
    grid->addWidget(m_cbSendEmail, row++, 0, 1, 4);

    auto* mail = new QWidget(top);
    auto* mailLayout = new QHBoxLayout(mail);
    // The left margin of 20 sets the mail fields in under the check box that enables them.
    mailLayout->setContentsMargins(20, 0, 0, 0);
    m_edSmtpServer = lineEdit("edSMTPServer", mail);
    m_edSmtpPort = numberBox("edSMTPPort", mail);
    m_edEmail = lineEdit("edEmail", mail);
    mailLayout->addWidget(label("lbSMTPServer", "SMTP server:", m_edSmtpServer, mail));
    mailLayout->addWidget(m_edSmtpServer, 2);
    mailLayout->addWidget(label("lbSMTPPort", "Port:", m_edSmtpPort, mail));
    mailLayout->addWidget(m_edSmtpPort);
    mailLayout->addWidget(label("lbEmail", "E-mail:", m_edEmail, mail));
    mailLayout->addWidget(m_edEmail, 2);
    grid->addWidget(mail, row++, 0, 1, 4);

    auto* dates = new QWidget(top);
    auto* datesLayout = new QHBoxLayout(dates);
    datesLayout->setContentsMargins(0, 0, 0, 0);
    // One character at most, as the separator is a single sign.
    m_edDateSeparator = lineEdit("edDateSeparator", dates, 1);
    m_edDateSeparator->setMaximumWidth(40);
    m_edDateFormat = lineEdit("edDateFormat", dates, 30);
    m_edTimeFormat = lineEdit("edTimeFormat", dates, 30);
    m_btDefault = new QPushButton(QStringLiteral("Default"), dates);
    m_btDefault->setObjectName(QStringLiteral("btDefault"));
    m_btDefault->setToolTip(
        utf8("Установить разделитель даты, форматы даты и времени на настройки по умолчанию "
             "для данной атс"));
    datesLayout->addWidget(label("lbDateSeparator", "Date separator:", m_edDateSeparator, dates));
    datesLayout->addWidget(m_edDateSeparator);
    datesLayout->addWidget(label("lbDateFormat", "Date format in log:", m_edDateFormat, dates));
    datesLayout->addWidget(m_edDateFormat, 1);
    datesLayout->addWidget(label("lbTimeFormat", "Time format in log:", m_edTimeFormat, dates));
    datesLayout->addWidget(m_edTimeFormat, 1);
    datesLayout->addWidget(m_btDefault);
    grid->addWidget(dates, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    pageLayout->addWidget(top);

    // Group "Write text logs".
    auto* logs = new QGroupBox(QStringLiteral("Write text logs"), page);
    logs->setObjectName(QStringLiteral("gbWriteTextLogs"));
    auto* logsLayout = new QGridLayout(logs);
    m_cbWriteAtsLog = checkBox("cbWriteAtsLog", "Write file ats.log", logs);
    m_cbLogFormat = new QComboBox(logs);
    m_cbLogFormat->setObjectName(QStringLiteral("cbWriteAtsLogFormat"));
    // The position in this list is the stored value: 0 is ats.log, 1 the name with the day, 2 with
    // the month, 3 with the year. Reordering the items would change the meaning of settings
    // already saved.
    m_cbLogFormat->addItems({QStringLiteral("ats.log"), QStringLiteral("atsYYYYMMDD.log"),
                             QStringLiteral("atsYYYYMM.log"), QStringLiteral("atsYYYY.log")});
    m_edLogDir = lineEdit("edWriteAtsLogDir", logs);
    m_btLogDir = browseButton("btWriteAtsLogDir", logs);
    m_edLogAddition = lineEdit("edWriteAtsLogAddition", logs);
    m_btLogAddition = browseButton("btWriteAtsLogAddition", logs);
    m_cbWriteAtsBadLog = checkBox("cbWriteAtsBadLog", "Write file ats_bad.log", logs);
    logsLayout->addWidget(m_cbWriteAtsLog, 0, 0);
    logsLayout->addWidget(label("lbWriteAtsLogFormat", "format filename as", m_cbLogFormat, logs), 0, 1,
                          Qt::AlignRight);
    logsLayout->addWidget(m_cbLogFormat, 0, 2);
    logsLayout->addWidget(label("lbWriteAtsLogDir", "write file in directory", m_edLogDir, logs), 1, 0);
    logsLayout->addWidget(withButton(m_edLogDir, m_btLogDir, logs), 1, 1, 1, 2);
    logsLayout->addWidget(
        label("lbWriteAtsLogAddition", "and in addition write into:", m_edLogAddition, logs), 2, 0);
    logsLayout->addWidget(withButton(m_edLogAddition, m_btLogAddition, logs), 2, 1, 1, 2);
    logsLayout->addWidget(m_cbWriteAtsBadLog, 3, 0, 1, 3);
    logsLayout->setColumnStretch(1, 1);
    pageLayout->addWidget(logs);

    // Group "Import directory for AutoScan".
    auto* import = new QGroupBox(QStringLiteral("Import directory for AutoScan"), page);
    import->setObjectName(QStringLiteral("gbScanImportDir"));
    auto* importLayout = new QHBoxLayout(import);
    m_edScanImportDir = lineEdit("edScanImportDir", import);
    // A local variable is enough here. The two log buttons are members because updateEnabled()
    // switches them; this one stays enabled.
    QPushButton* importButton = browseButton("btScanImportDir", import);
    importLayout->addWidget(withButton(m_edScanImportDir, importButton, import));
    pageLayout->addWidget(import);

    // Group "Telnet access".
    auto* telnet = new QGroupBox(QStringLiteral("Telnet access"), page);
    telnet->setObjectName(QStringLiteral("gbTelnet"));
    auto* telnetLayout = new QGridLayout(telnet);
    m_edHost = lineEdit("edTelnetHost", telnet);
    m_edTelnetPort = numberBox("edTelnetPort", telnet);
    m_edUserName = lineEdit("edTelnetUserName", telnet);
    m_edPassword = lineEdit("edTelnetPassword", telnet);
    // Masks the display only; text() still returns the real password for collectValues().
    m_edPassword->setEchoMode(QLineEdit::Password);
    telnetLayout->addWidget(label("lbTelnetHost", "Host:", m_edHost, telnet), 0, 0);
    telnetLayout->addWidget(m_edHost, 0, 1);
    telnetLayout->addWidget(label("lbTelnetPort", "Port:", m_edTelnetPort, telnet), 0, 2);
    telnetLayout->addWidget(m_edTelnetPort, 0, 3);
    telnetLayout->addWidget(label("lbTelnetUserName", "Login UserName:", m_edUserName, telnet), 1, 0);
    telnetLayout->addWidget(m_edUserName, 1, 1);
    telnetLayout->addWidget(label("lbTelnetPassword", "Login Password:", m_edPassword, telnet), 1, 2);
    telnetLayout->addWidget(m_edPassword, 1, 3);
    telnetLayout->setColumnStretch(1, 1);
    telnetLayout->setColumnStretch(3, 1);
    pageLayout->addWidget(telnet);
    pageLayout->addStretch(1);

    // activated() comes only from a choice made by the operator, so selectTypeInList() does not
    // set off a change of type.
    connect(m_cbAtsType, &QComboBox::activated, this, &TfSettingsSrv::onTypeChosen);
    connect(m_btDefault, &QPushButton::clicked, this, &TfSettingsSrv::onDefault);
    // textEdited() reports typing, not setText(). showDateFields() can therefore fill these fields
    // without the values being sent back as an edit.
    for (QLineEdit* edit : {m_edDateSeparator, m_edDateFormat, m_edTimeFormat})
        connect(edit, &QLineEdit::textEdited, this, &TfSettingsSrv::onDateFieldEdited);
    // toggled() fires for setChecked() too, so the dependent fields also follow while showValues()
    // is filling the dialog.
    connect(m_cbSendEmail, &QCheckBox::toggled, this, &TfSettingsSrv::updateEnabled);
    connect(m_cbWriteAtsLog, &QCheckBox::toggled, this, &TfSettingsSrv::updateEnabled);
    connect(m_btLogDir, &QPushButton::clicked, this, [this] { pickFolder(m_edLogDir); });
    connect(m_btLogAddition, &QPushButton::clicked, this, [this] { pickFile(m_edLogAddition); });
    connect(importButton, &QPushButton::clicked, this, [this] { pickFolder(m_edScanImportDir); });
}

// Used for both lists. The grid and navigator pointers are passed by reference, so the members are
// set here. The grid has to remain a direct child of the page: done() finds the tab to show
// through grid->parentWidget().
QWidget* TfSettingsSrv::buildListPage(QWidget* page, DialNumberGrid*& grid, DialNumberNavigator*& navigator,
                                      config::DialNumberListModel& list, const QString& gridName,
                                      const QString& navigatorName) {
    auto* layout = new QVBoxLayout(page);
    grid = new DialNumberGrid(list, gridName, page);
    navigator = new DialNumberNavigator(*grid, navigatorName, page);
    grid->onDatabaseError = [this](const db::DbError& error) { reportDatabaseError(error); };
    // The text is looked up when the question is asked, so it comes in the language then in use.
    // The built-in Russian text asks whether to delete the record.
    grid->confirmDelete = [this] { return askYesNo(message("RSDeleteRecord", "Удалить запись?")); };
    layout->addWidget(navigator);
    layout->addWidget(grid, 1);
    return page;
}

void TfSettingsSrv::buildOtherPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* security = new QGroupBox(QStringLiteral("Security"), page);
    security->setObjectName(QStringLiteral("gbSecurity"));
    auto* securityLayout = new QVBoxLayout(security);
    // This flag is a column of the settings row, unlike most fields of the first page, which live
    // in the dialog values.
    m_cbAskPassword =
        checkBox("cbLoggerAskPassword",
                 "Ask password for open logger (don't forget to setup user right in ringtally access "
                 "settings)",
                 security);
    securityLayout->addWidget(m_cbAskPassword);
    layout->addWidget(security);
    layout->addStretch(1);
}

// The translator handles the widgets; the loop adds what belongs to the list models. A key missing
// from the language file leaves the built-in title or choices in place.
void TfSettingsSrv::translate() {
    m_translator.setLanguage(m_core.language());
    m_translator.translate(this);
    // Grid titles and pick lists: "<grid>.<column>.Caption" and ".Items" in the window's section.
    const lang::LanguageFile& language = m_core.language();
    for (DialNumberGrid* grid : {m_skipGrid, m_convertGrid}) {
        config::DialNumberListModel& list = grid->listModel();
        for (int column = 0; column < list.columnCount(); ++column) {
            // For a field F of the first list the key is "grSkipDialNumber.F.Caption", given that
            // the grid bears that object name.
            const std::string key =
                grid->objectName().toStdString() + "." + list.fieldName(column) + ".Caption";
            if (const std::optional<QString> title = language.value(kSection, key))
                list.setTitle(column, *title);
            const std::string itemsKey =
                grid->objectName().toStdString() + "." + list.fieldName(column) + ".Items";
            // The labels are one text divided by "|": "A|B|C" gives three, in that order. The
            // order must match that of the column's choices, because only the labels are replaced.
            if (const std::optional<QString> items = language.value(kSection, itemsKey))
                list.setChoiceLabels(column, items->split(QLatin1Char('|')));
        }
    }
}

// The built-in text travels with the key, so a caller always supplies both. Its bytes must be
// UTF-8.
QString TfSettingsSrv::message(std::string_view key, const char* builtIn) const {
    return m_core.language().text("Messages", key, utf8(builtIn));
}

// A type missing from the list gives index -1, which leaves the box empty. The stored type is not
// harmed by that, since collectValues() does not read this box.
void TfSettingsSrv::selectTypeInList(int atsType) {
    const int index = m_cbAtsType->findData(atsType);
    m_cbAtsType->setCurrentIndex(index);
}

// Copies the model into the widgets; collectValues() is the way back, so a new field belongs in
// both. The settings row and the dialog values are separate structures of the same model, and both
// are read here.
void TfSettingsSrv::showValues() {
    // Makes onTypeChosen() and onDateFieldEdited() ignore whatever happens while the code is
    // filling the fields.
    m_filling = true;
    const config::DialogSettings& v = m_model->values();
    const config::ProgramSettingsRow& row = m_model->row();
    selectTypeInList(row.ATS_TYPE);
    m_edAtsName->setText(text(row.ATS_NAME));
    m_edMinLengthDialNumber->setValue(v.psMinLengthDialNumber);
    m_edMinDurationCall->setValue(v.psMinDurationCall);
    m_edReconnectMinutes->setValue(v.psReconnectToATSWhenDataAbsent);
    m_cbWriteInAtsLog->setChecked(v.psReconnectToATSWhenDataAbsent_WriteInATSLog);
    m_cbSendEmail->setChecked(v.psReconnectToATSWhenDataAbsent_SendEmail);
    m_edSmtpServer->setText(text(v.psSMTPServer));
    m_edSmtpPort->setValue(v.psSMTPPort);
    m_edEmail->setText(text(v.psEmail));
    m_cbWriteAtsLog->setChecked(v.psWrite_ATS_Log);
    m_cbLogFormat->setCurrentIndex(v.psWrite_ATS_Log_Format);
    m_edLogDir->setText(text(v.psWrite_ATS_Log_Dir));
    m_edLogAddition->setText(text(v.psWrite_ATS_Log_Addition));
    m_cbWriteAtsBadLog->setChecked(v.psWrite_ATS_bad_Log);
    m_edScanImportDir->setText(text(v.psScanImportDir));
    m_edHost->setText(text(v.Host));
    m_edTelnetPort->setValue(v.Port);
    m_edUserName->setText(text(v.UserName));
    m_edPassword->setText(text(v.Password));
    m_cbAskPassword->setChecked(row.LOGGER_ASK_PASSWORD);
    showDateFields();
    m_filling = false;
    // Needed although toggled() is connected: a check box that already had the right state emits
    // nothing, and its dependent fields would keep the enabled state they were built with.
    updateEnabled();
}

// Called when the dialog opens and again after a change of type or a reset to defaults, as these
// can replace the formats in the model.
void TfSettingsSrv::showDateFields() {
    // setText() is no edit of the operator's: textEdited stays quiet.
    const config::DateFormats& dates = m_model->dateFields();
    m_edDateSeparator->setText(text(dates.DateSeparatorInLog));
    m_edDateFormat->setText(text(dates.DateFormatInLog));
    m_edTimeFormat->setText(text(dates.TimeFormatInLog));
}

// Leaves two things out on purpose: the exchange type, which changes only through changeType(),
// and the date fields, which onDateFieldEdited() has already delivered. Disabled fields are
// collected like the others, so an SMTP server survives while e-mail is switched off.
void TfSettingsSrv::collectValues() {
    config::DialogSettings& v = m_model->values();
    config::ProgramSettingsRow& row = m_model->row();
    row.ATS_NAME = bytes(m_edAtsName);
    row.LOGGER_ASK_PASSWORD = m_cbAskPassword->isChecked();
    v.psMinLengthDialNumber = m_edMinLengthDialNumber->value();
    v.psMinDurationCall = m_edMinDurationCall->value();
    v.psReconnectToATSWhenDataAbsent = m_edReconnectMinutes->value();
    v.psReconnectToATSWhenDataAbsent_WriteInATSLog = m_cbWriteInAtsLog->isChecked();
    v.psReconnectToATSWhenDataAbsent_SendEmail = m_cbSendEmail->isChecked();
    v.psSMTPServer = bytes(m_edSmtpServer);
    v.psSMTPPort = m_edSmtpPort->value();
    v.psEmail = bytes(m_edEmail);
    v.psWrite_ATS_Log = m_cbWriteAtsLog->isChecked();
    v.psWrite_ATS_Log_Format = m_cbLogFormat->currentIndex();
    v.psWrite_ATS_Log_Dir = bytes(m_edLogDir);
    v.psWrite_ATS_Log_Addition = bytes(m_edLogAddition);
    v.psWrite_ATS_bad_Log = m_cbWriteAtsBadLog->isChecked();
    v.psScanImportDir = bytes(m_edScanImportDir);
    v.Host = bytes(m_edHost);
    v.Port = m_edTelnetPort->value();
    v.UserName = bytes(m_edUserName);
    v.Password = bytes(m_edPassword);
}

// Two check boxes each rule a group of fields: e-mail the three mail fields, ats.log its format,
// directory and additional file. The box for ats_bad.log has no part in this. The casts give the
// widgets the one common type an initializer list needs.
void TfSettingsSrv::updateEnabled() {
    const bool mail = m_cbSendEmail->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(m_edSmtpServer), static_cast<QWidget*>(m_edSmtpPort),
                            static_cast<QWidget*>(m_edEmail)})
        widget->setEnabled(mail);
    for (const char* name : {"lbSMTPServer", "lbSMTPPort", "lbEmail"}) {
        // A caption that cannot be found is skipped, so renaming a label in buildMainPage()
        // without changing it here just leaves that caption looking enabled.
        if (auto* caption = findChild<QLabel*>(utf8(name)))
            caption->setEnabled(mail);
    }
    const bool atsLog = m_cbWriteAtsLog->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(m_cbLogFormat), static_cast<QWidget*>(m_edLogDir),
                            static_cast<QWidget*>(m_btLogDir), static_cast<QWidget*>(m_edLogAddition),
                            static_cast<QWidget*>(m_btLogAddition)})
        widget->setEnabled(atsLog);
    for (const char* name : {"lbWriteAtsLogFormat", "lbWriteAtsLogDir", "lbWriteAtsLogAddition"}) {
        if (auto* caption = findChild<QLabel*>(utf8(name)))
            caption->setEnabled(atsLog);
    }
}

// Changes the exchange type in the model and then shows what the model made of it. The index is
// turned into the exchange key through the item's data.
void TfSettingsSrv::onTypeChosen(int index) {
    if (m_filling || index < 0)
        return;
    const int atsType = m_cbAtsType->itemData(index).toInt();
    // Takes over what has been typed so far, so the model works with the current values and the
    // user name and password shown again below are not outdated ones.
    collectValues();
    try {
        m_model->changeType(atsType);
    } catch (const db::DbError& error) {
        reportDatabaseError(error);
    }
    // The list follows the row: after a refusal it shows the type still stored.
    m_filling = true;
    selectTypeInList(m_model->row().ATS_TYPE);
    showDateFields();
    // The login can change together with the type, so it is refreshed as well. The remaining
    // fields keep what the operator sees.
    m_edUserName->setText(text(m_model->values().UserName));
    m_edPassword->setText(text(m_model->values().Password));
    m_filling = false;
}

// Follows the pattern of onTypeChosen(): collect, let the model change its values, show again.
// Without collecting first, a user name just typed would be overwritten by the older one in the
// model.
void TfSettingsSrv::onDefault() {
    collectValues();
    m_model->applyDefault();
    m_filling = true;
    showDateFields();
    m_edUserName->setText(text(m_model->values().UserName));
    m_edPassword->setText(text(m_model->values().Password));
    m_filling = false;
}

void TfSettingsSrv::onDateFieldEdited() {
    if (m_filling)
        return;
    // Runs on each keystroke and sends all three fields together, so the model always has the
    // complete set. This is why collectValues() does not have to read them.
    m_model->editDateFields({bytes(m_edDateSeparator), bytes(m_edDateFormat), bytes(m_edTimeFormat)});
}

// The chosen folder always ends in a slash: "/var/log" becomes "/var/log/", while "/" stays as it
// is. A cancelled dialog returns an empty text and leaves the field alone.
void TfSettingsSrv::pickFolder(QLineEdit* edit) {
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), edit->text());
    if (!folder.isEmpty())
        edit->setText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

void TfSettingsSrv::pickFile(QLineEdit* edit) {
    // A save dialog is used because the file need not exist yet. The overwrite question is
    // switched off, since choosing a name here writes nothing to the file.
    const QString file = QFileDialog::getSaveFileName(this, QString(), edit->text(), QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        edit->setText(file);
}

void TfSettingsSrv::reportDatabaseError(const db::DbError& error) {
    m_core.reportDatabaseError(error);
}

// Maps a problem found by check() to the widget to focus. The result is null for a value without a
// case, and done() then shows only the message. A new field on another page would also need done()
// to stop going to page 0.
QWidget* TfSettingsSrv::fieldWidget(config::DialogProblem::Field field) const {
    using Field = config::DialogProblem::Field;
    switch (field) {
    case Field::MinLengthDialNumber:
        return m_edMinLengthDialNumber;
    case Field::MinDurationCall:
        return m_edMinDurationCall;
    case Field::ReconnectMinutes:
        return m_edReconnectMinutes;
    case Field::SmtpPort:
        return m_edSmtpPort;
    case Field::AtsLogDir:
        return m_edLogDir;
    case Field::AtsLogAddition:
        return m_edLogAddition;
    case Field::ScanImportDir:
        return m_edScanImportDir;
    case Field::TelnetPort:
        return m_edTelnetPort;
    }
    return nullptr;
}

void TfSettingsSrv::restoreLayout() {
    config::CollectorConfig& config = m_core.config();
    // On a first run there is no such value, and the size set in the constructor stands.
    if (const std::optional<std::string> geometry = config.windowValue(kSection, "Geometry"))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
    for (DialNumberGrid* grid : {m_skipGrid, m_convertGrid}) {
        const std::optional<std::string> widths =
            config.windowValue(kSection, grid->objectName().toStdString() + ".Widths");
        if (!widths)
            continue;
        const QStringList list = QString::fromStdString(*widths).split(QLatin1Char(','));
        // The last column is left out even though saveLayout() writes its width. With four columns
        // and "80,120,60,300", columns 0 to 2 are set and 300 is not used. Extra numbers from a
        // longer list are ignored too.
        for (int column = 0; column < list.size() && column + 1 < grid->listModel().columnCount(); ++column) {
            bool ok = false;
            const int width = list[column].toInt(&ok);
            // A text that is no number, or a width outside 20 to 2000, skips that column only, so
            // a damaged entry cannot make a column vanish.
            if (ok && width >= 20 && width <= 2000)
                grid->setColumnWidth(column, width);
        }
    }
}

// Stores the window geometry as Base64 and the widths of all columns, joined by commas, under keys
// that restoreLayout() reads. The object names of the grids are part of the keys.
void TfSettingsSrv::saveLayout() {
    config::CollectorConfig& config = m_core.config();
    config.setWindowValue(kSection, "Geometry", saveGeometry().toBase64().toStdString());
    for (DialNumberGrid* grid : {m_skipGrid, m_convertGrid}) {
        QStringList widths;
        for (int column = 0; column < grid->listModel().columnCount(); ++column)
            widths << QString::number(grid->columnWidth(column));
        config.setWindowValue(kSection, grid->objectName().toStdString() + ".Widths",
                              widths.join(QLatin1Char(',')).toStdString());
    }
}

// Every way of closing ends here. The dialog closes only when QDialog::done() is called, so a
// plain return keeps it open with the operator's input intact. The order runs from cheap to final:
// check the values, post the grid rows, then close the model.
void TfSettingsSrv::done(int result) {
    // Nothing is open, so there is nothing to check or write; only the layout is kept.
    if (!m_open) {
        saveLayout();
        QDialog::done(result);
        return;
    }
    collectValues();
    // A value that cannot be taken: told, its field shown, nothing written.
    if (const std::optional<config::DialogProblem> problem = m_model->check()) {
        QString text = message(problem->key, problem->builtIn.c_str());
        // The message may contain "%s" for the value concerned: "No folder %s" with the argument
        // "/x/" is shown as "No folder /x/". The argument is CP1251, like the rest of the model's
        // text.
        text.replace(QStringLiteral("%s"), cnst::fromCp1251(problem->argument));
        m_pages->setCurrentIndex(0);
        if (QWidget* widget = fieldWidget(problem->field)) {
            // A disabled widget cannot take the focus. The SMTP port, for instance, is disabled
            // while the e-mail box is unchecked, yet collectValues() still passes it to the check.
            widget->setEnabled(true);
            widget->setFocus();
        }
        showWarning(text);
        return;
    }
    // The rows being edited in the grids are posted; a refused row keeps the dialog open on it.
    for (DialNumberGrid* grid : {m_skipGrid, m_convertGrid}) {
        // The first refused row ends the attempt: if it is in the skip list, the convert list is
        // not tried until the next time the dialog is closed.
        if (!grid->postRow()) {
            m_pages->setCurrentWidget(grid->parentWidget());
            grid->setFocus();
            return;
        }
    }
    try {
        // Reached only with checked values and posted rows. If it throws one of the two errors
        // caught below, m_open stays true, so the next attempt to close goes through all the steps
        // again.
        m_outcome = m_model->close();
    } catch (const db::DbError& error) {
        reportDatabaseError(error);
        return;
    } catch (const std::invalid_argument& error) {
        showWarning(QString::fromUtf8(error.what()));
        return;
    }
    // From here on there is nothing left to write; another call of done() would take the short way
    // at the top.
    m_open = false;
    saveLayout();
    QDialog::done(result);
}

} // namespace ats::collector
