/*
 * Builds the settings window, with its tabs of editable grids and options over one SettingsData,
 * and the two small dialogs it opens for notes and holidays. The constructor creates the pages but
 * adds no tabs; openOn() must follow, which picks the visible tabs, opens the data, restores the
 * layout and moves to the wanted record. One navigator is shared by the tabs and follows the
 * active page's main grid, while dependent grids have navigators of their own or none. Closing
 * goes through done(), which posts the edits and saves the layout, and can refuse.
 */
#include "client/windows/TfSettings.h"

#include "client/core/DataModule.h"
#include "client/windows/ColourBox.h"
#include "client/windows/DbNavigator.h"
#include "client/windows/EditableGrid.h"
#include "client/windows/ReferenceCommands.h"
#include "shared/widgets/DialogButtons.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ats::client {

namespace {

// Smallest height of a history grid in pixels. The widget's minimum and the values read from and
// written to the ini file use the same limit, so a saved height can be applied as it stands.
constexpr int kMinHistoryHeight = 40;
const char* const kSection = "TfSettings";

struct PageEntry {
    SettingsPage page;
    const char* objectName;
    const char* title;
};

// The order here is the order of the tabs, whatever order the visible pages come in. Each entry
// needs a page built in buildPages(), because the lookups use at() and throw for a missing one.
// Names and titles are UTF-8.
const PageEntry kPages[kSettingsPageCount] = {
    {SettingsPage::CO, "tsCO", "CO линии"},
    {SettingsPage::EXT, "tsEXT", "EXT линии"},
    {SettingsPage::Tariff, "tsTariff", "Тариф"},
    {SettingsPage::TariffPlan, "tsTariffPlan", "Тарифный план"},
    {SettingsPage::Currency, "tsCurrency", "Валюты"},
    {SettingsPage::AccountCode, "tsAccountCode", "Коды доступа"},
    {SettingsPage::Events, "tsEvents", "Наблюдаемые номера"},
    {SettingsPage::AddSettings, "tsAddSettings", "Дополнительные настройки"},
};

} // namespace

// --- the note editor ---

TfNoteEditor::TfNoteEditor(const QString& title, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfNote"));
    setWindowTitle(title);
    setSizeGripEnabled(true);
    resize(480, 320);
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("edNote"));
    m_edit->setPlainText(text);
    // Loading the text is no edit: changed() counts from here. It reads the document's own flag
    // and compares no text, so a word deleted and typed again still counts as a change.
    m_edit->document()->setModified(false);
    layout->addWidget(m_edit);
    layout->addWidget(widgets::okCancelButtons(*this));
}

QString TfNoteEditor::text() const {
    return m_edit->toPlainText();
}

bool TfNoteEditor::changed() const {
    return m_edit->document()->isModified();
}

// --- holidays ---

TfHolidays::TfHolidays(SettingsData& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setObjectName(QStringLiteral("TfHolidays"));
    setWindowTitle(QStringLiteral("Праздники"));
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(QStringLiteral("Введите дату праздника и выберите день, \r\nкоторый соответствует "
                                  "тарифному плану, напр.\r\nтарифы на 8 марта считать как Воскресенье."),
                   this);
    label->setObjectName(QStringLiteral("lbHolidays"));
    layout->addWidget(label);
    auto* navigator = new DbNavigator(QStringLiteral("nvHoliday"), this);
    layout->addWidget(navigator);
    m_grid = new EditableGrid(data.dataModule(), data.holidays(), QStringLiteral("grHoliday"), this);
    layout->addWidget(m_grid, 1);
    // The grid is already attached to the model when the data opens; only then is there a first
    // row to move to, and the navigator gets the grid last, with its row set.
    m_data.holidays().open();
    m_grid->moveToRow(0);
    navigator->setGrid(m_grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // QDialog::reject() ends in the virtual done(), so the Close button and Esc both pass through
    // the check below.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Finishing the editor first brings the value being typed into the row, so that post() covers it.
// If the row is refused the dialog stays open for a correction, whatever result was asked for.
void TfHolidays::done(int result) {
    m_grid->finishEditing();
    if (!m_data.holidays().post())
        return;
    QDialog::done(result);
}

// --- the settings window ---

TfSettings::TfSettings(DataModule& dataModule, QWidget* parent)
    : QDialog(parent), m_dataModule(dataModule), m_data(dataModule) {
    setObjectName(QStringLiteral("TfSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));
    setSizeGripEnabled(true);
    resize(960, 620);
    auto* layout = new QVBoxLayout(this);
    m_navigator = new DbNavigator(QStringLiteral("nvMain"), this);
    // Must exist before buildPages(), which adds the export, import and text commands through it.
    m_reference = new ReferenceCommands(m_dataModule, m_data, this, m_translator);
    layout->addWidget(m_navigator);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcSettings"));
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    buildPages();
    connect(m_tabs, &QTabWidget::currentChanged, this, &TfSettings::onTabChanged);
    // Calls the base class's done() directly, past the override below: on quitting, the window
    // closes without waiting for an import, posting rows or saving the layout.
    connect(&m_dataModule, &DataModule::quitRequested, this, [this] { QDialog::done(QDialog::Rejected); });
    m_translator.setLanguage(m_dataModule.language().language());
}

// Members are destroyed before the QDialog base deletes its child widgets, so grids left to their
// Qt parent would outlive m_data and the models they refer to. Deleting the pages here, while
// m_data still exists, keeps the order right.
TfSettings::~TfSettings() {
    // The pages' grids work on the datasets: they go first (a page not shown has no other owner).
    disconnect(m_tabs, nullptr, this, nullptr);
    // Deleting pages changes the current tab, which would call onTabChanged() on a half-destroyed
    // window, hence the disconnect above. The navigator lets go of its grid before that grid is
    // deleted.
    m_navigator->setGrid(nullptr);
    for (auto& [page, widget] : m_pages)
        delete widget;
    m_pages.clear();
}

// Grids made here are registered in m_grids, through which they are found by name, put on their
// first row, finished before closing, and have their layout restored and saved. A grid created
// directly, like the one for holidays, gets none of this.
EditableGrid* TfSettings::makeGrid(EditableTableModel& model, const char* name) {
    auto* grid = new EditableGrid(m_dataModule, model, QString::fromUtf8(name), this);
    m_grids.push_back(grid);
    return grid;
}

QWidget* TfSettings::buildHistoryPage(EditableGrid* grid, EditableGrid* history, const char* splitterName) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, page);
    layout->addWidget(splitter);
    splitter->setObjectName(QString::fromUtf8(splitterName));
    splitter->addWidget(grid);
    splitter->addWidget(history);
    // Neither part can be dragged shut. Only the upper grid has a stretch factor, so it takes the
    // extra height when the window grows and the history keeps its own.
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 1);
    history->setMinimumHeight(kMinHistoryHeight);
    // Registers the splitter for restoreLayout() and saveLayout(), which build the ini key from
    // its object name: spCO_History is stored as spCO_History_Height.
    m_historySplitters.push_back(splitter);
    addHistoryDelete(history);
    return page;
}

// Gives the content a plain page around it. The page takes the tab's object name and the
// settingsPage property, so a grid inside keeps its own name, by which grid() finds it.
QWidget* TfSettings::wrapped(QWidget* content) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

void TfSettings::buildPages() {
    // Lines and extensions with their history.
    EditableGrid* grCO = makeGrid(m_data.coLines(), "grCO");
    EditableGrid* grCOHistory = makeGrid(m_data.coHistory(), "grCO_History");
    m_pages[SettingsPage::CO] = buildHistoryPage(grCO, grCOHistory, "spCO_History");
    m_pageGrids[SettingsPage::CO] = grCO;
    connect(grCO, &EditableGrid::currentRowChanged, this, [this](int row) {
        // The signal can name the row that is already selected; the test keeps that from selecting
        // the line again.
        if (row != m_data.selectedCoLine())
            m_data.selectCoLine(row);
    });
    addNoteCommand(grCO, SettingsData::NoteOwner::CO);
    m_reference->addSheetExport(grCO, ReferenceRegister::CoLine);
    m_reference->addTextCommands(grCO, ReferenceRegister::CoLine);

    EditableGrid* grEXT = makeGrid(m_data.extLines(), "grEXT");
    EditableGrid* grEXTHistory = makeGrid(m_data.extHistory(), "grEXT_History");
    grEXTHistory->setToolTip(QStringLiteral("История текущей EXT линии"));
    m_pages[SettingsPage::EXT] = buildHistoryPage(grEXT, grEXTHistory, "spEXT_History");
    m_pageGrids[SettingsPage::EXT] = grEXT;
    connect(grEXT, &EditableGrid::currentRowChanged, this, [this](int row) {
        if (row != m_data.selectedExtLine())
            m_data.selectExtLine(row);
    });
    addNoteCommand(grEXT, SettingsData::NoteOwner::EXT);
    m_reference->addSheetExport(grEXT, ReferenceRegister::ExtLine);
    m_reference->addTextCommands(grEXT, ReferenceRegister::ExtLine);

    // Directions.
    EditableGrid* grTariff = makeGrid(m_data.tariffs(), "grTariff");
    grTariff->setMultiSelect(true);
    m_reference->addSheetExport(grTariff, ReferenceRegister::Tariff);
    m_reference->addTextCommands(grTariff, ReferenceRegister::Tariff);
    m_reference->addSheetImport(grTariff);
    m_pages[SettingsPage::Tariff] = wrapped(grTariff);
    m_pageGrids[SettingsPage::Tariff] = grTariff;

    // Plans with their items.
    {
        // The plan list on the left is the page's main grid, served by the shared navigator. The
        // items on the right depend on the selected plan and so need a second navigator.
        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName(QStringLiteral("spTariffPlan"));
        EditableGrid* grPrice = makeGrid(m_data.prices(), "grPrice");
        splitter->addWidget(grPrice);
        // Created without a parent: the splitter takes ownership when the widget is added below.
        auto* right = new QWidget;
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        auto* itemsBar = new QHBoxLayout;
        auto* nvItems = new DbNavigator(QStringLiteral("nvPriceItem"), right);
        itemsBar->addWidget(nvItems);
        auto* btHolidays = new QPushButton(QStringLiteral("Праздничные дни"), right);
        btHolidays->setObjectName(QStringLiteral("btHolidays"));
        btHolidays->setIcon(QIcon::fromTheme(QStringLiteral("x-office-calendar")));
        itemsBar->addWidget(btHolidays);
        itemsBar->addStretch(1);
        rightLayout->addLayout(itemsBar);
        EditableGrid* grPriceItem = makeGrid(m_data.priceItems(), "grPriceItem");
        grPriceItem->setEnterMovesToNextCell(true);
        rightLayout->addWidget(grPriceItem, 1);
        nvItems->setGrid(grPriceItem);
        splitter->addWidget(right);
        splitter->setStretchFactor(1, 3);
        splitter->setSizes({220, 700});
        m_pages[SettingsPage::TariffPlan] = wrapped(splitter);
        m_pageGrids[SettingsPage::TariffPlan] = grPrice;
        connect(grPrice, &EditableGrid::currentRowChanged, this, [this, grPriceItem](int row) {
            if (row != m_data.selectedPlan()) {
                // An item still being edited belongs to the old plan, so it is finished before the
                // selection changes the contents of the item grid.
                grPriceItem->finishEditing();
                m_data.selectPlan(row);
            }
        });
        connect(btHolidays, &QPushButton::clicked, this, [this] {
            TfHolidays holidays(m_data, this);
            // The dialog is built anew for each click, after the window itself was translated, so
            // it needs a translation of its own.
            m_translator.translate(&holidays);
            holidays.exec();
        });
        QAction* miCopy = grPrice->contextMenu()->addAction(QStringLiteral("Дублировать запись"));
        miCopy->setObjectName(QStringLiteral("miCopyPlan"));
        // The number of plans changes while the window is open, so the state is worked out each
        // time the menu is shown and not once here.
        connect(grPrice->contextMenu(), &QMenu::aboutToShow, this,
                [this, miCopy] { miCopy->setEnabled(m_data.prices().rowCount() > 0); });
        connect(miCopy, &QAction::triggered, this, [this, grPrice] {
            // The edit in progress is finished first, so that the copy is made from what the user
            // sees. Then the cursor goes to the row that copyPlan() returns.
            grPrice->finishEditing();
            const int row = m_data.copyPlan();
            grPrice->moveToRow(row);
        });
        m_reference->addTextCommands(grPrice, ReferenceRegister::Price);
    }

    // Currencies with their rates.
    {
        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName(QStringLiteral("spCurrency"));
        EditableGrid* grCurrency = makeGrid(m_data.currencies(), "grCurrency");
        splitter->addWidget(grCurrency);
        auto* right = new QWidget;
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        auto* nvRate = new DbNavigator(QStringLiteral("nvRate"), right);
        nvRate->hideButton(DbNavigator::Edit);
        nvRate->hideButton(DbNavigator::Delete);
        // Rates belong to a currency, so SettingsData is asked before the navigator acts on them.
        nvRate->beforeAction = [this] { return m_data.beforeRatesAction(); };
        rightLayout->addWidget(nvRate);
        EditableGrid* grRate = makeGrid(m_data.rates(), "grRate");
        rightLayout->addWidget(grRate, 1);
        nvRate->setGrid(grRate);
        splitter->addWidget(right);
        splitter->setSizes({250, 600});
        m_pages[SettingsPage::Currency] = wrapped(splitter);
        m_pageGrids[SettingsPage::Currency] = grCurrency;
        connect(grCurrency, &EditableGrid::currentRowChanged, this, [this, nvRate](int row) {
            if (row != m_data.selectedCurrency()) {
                m_data.selectCurrency(row);
                // The navigator keeps the same grid while the rates in it change with the
                // currency, so its buttons have to be refreshed by hand.
                nvRate->updateButtons();
            }
        });
    }

    // Account codes.
    EditableGrid* grAccountCode = makeGrid(m_data.accountCodes(), "grAccountCode");
    grAccountCode->setMultiSelect(true);
    addNoteCommand(grAccountCode, SettingsData::NoteOwner::AccountCode);
    m_reference->addSheetExport(grAccountCode, ReferenceRegister::AccountCode);
    m_reference->addTextCommands(grAccountCode, ReferenceRegister::AccountCode);
    m_pages[SettingsPage::AccountCode] = wrapped(grAccountCode);
    m_pageGrids[SettingsPage::AccountCode] = grAccountCode;

    // Watched numbers.
    {
        auto* page = new QWidget(this);
        auto* pageLayout = new QVBoxLayout(page);
        auto* top = new QHBoxLayout;
        m_cbLoggedCalledNumbers = new QCheckBox(QStringLiteral("Включить данную функцию"), page);
        m_cbLoggedCalledNumbers->setObjectName(QStringLiteral("cbLoggedCalledNumbers"));
        top->addWidget(m_cbLoggedCalledNumbers);
        top->addSpacing(24);
        auto* lbColour = new QLabel(QStringLiteral("Цвет шрифта наблюдаемых номеров"), page);
        lbColour->setObjectName(QStringLiteral("lbWatchedColour"));
        top->addWidget(lbColour);
        m_cbWatchedColour = new ColourBox(page);
        m_cbWatchedColour->setObjectName(QStringLiteral("cbWatchedColour"));
        top->addWidget(m_cbWatchedColour);
        top->addStretch(1);
        pageLayout->addLayout(top);
        EditableGrid* grEvents = makeGrid(m_data.events(), "grEvents");
        grEvents->setMultiSelect(true);
        pageLayout->addWidget(grEvents, 1);
        m_pages[SettingsPage::Events] = page;
        m_pageGrids[SettingsPage::Events] = grEvents;
        // Runs on a user's click only: loadColours() blocks this signal while it fills the box,
        // and therefore sets the enabled state of the colour box itself.
        connect(m_cbLoggedCalledNumbers, &QCheckBox::toggled, this, [this](bool on) {
            m_data.setWatchedNumbersOn(on);
            m_cbWatchedColour->setEnabled(on);
        });
        connect(m_cbWatchedColour, &ColourBox::colourChosen, this,
                [this](const QColor& colour) { m_data.setWatchedNumberColour(colour); });
    }

    // Additional settings.
    {
        // This page has no entry in m_pageGrids, so activeGrid() returns null for it and the
        // shared navigator is left without a grid.
        auto* page = new QWidget(this);
        auto* pageLayout = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral("Настройки программы"), page);
        group->setObjectName(QStringLiteral("gbProgramSettings"));
        auto* form = new QFormLayout(group);
        m_cbShowTrayIcon = new QCheckBox(QStringLiteral("Минимизировать в трей"), group);
        m_cbShowTrayIcon->setObjectName(QStringLiteral("cbShowTrayIcon"));
        form->addRow(m_cbShowTrayIcon);
        m_cbIncomingColour = new ColourBox(group);
        m_cbIncomingColour->setObjectName(QStringLiteral("cbIncomingColour"));
        auto* lbIncoming = new QLabel(QStringLiteral("Цвет шрифта входящих звонков"), group);
        lbIncoming->setObjectName(QStringLiteral("lbIncomingColour"));
        form->addRow(lbIncoming, m_cbIncomingColour);
        m_cbInternalColour = new ColourBox(group);
        m_cbInternalColour->setObjectName(QStringLiteral("cbInternalColour"));
        auto* lbInternal = new QLabel(QStringLiteral("Цвет шрифта внутренних звонков"), group);
        lbInternal->setObjectName(QStringLiteral("lbInternalColour"));
        form->addRow(lbInternal, m_cbInternalColour);
        pageLayout->addWidget(group);
        pageLayout->addStretch(1);
        m_pages[SettingsPage::AddSettings] = page;
        // The setting is stored before the signal goes out, so a receiver that reads it finds the
        // new value.
        connect(m_cbShowTrayIcon, &QCheckBox::toggled, this, [this](bool on) {
            m_dataModule.setShowTrayIcon(on);
            emit trayIconSwitched(on);
        });
        // SettingsData takes the two call colours together, so a change of either box sends both
        // current values.
        auto colours = [this] {
            m_data.setCallColours(m_cbIncomingColour->colour(), m_cbInternalColour->colour());
        };
        connect(m_cbIncomingColour, &ColourBox::colourChosen, this, colours);
        connect(m_cbInternalColour, &ColourBox::colourChosen, this, colours);
    }

    // The property is what activePage() reads to turn the current tab back into a SettingsPage;
    // tab indexes would not do, since hidden pages shift them.
    for (const PageEntry& entry : kPages) {
        QWidget* page = m_pages.at(entry.page);
        page->setObjectName(QString::fromUtf8(entry.objectName));
        page->setProperty("settingsPage", static_cast<int>(entry.page));
    }
}

// The command's name starts with the grid's, for example grCO_miEditNote, so the same command on
// several grids stays distinct. It is enabled only with a current row in a model that can be
// written.
void TfSettings::addNoteCommand(EditableGrid* grid, SettingsData::NoteOwner owner) {
    QAction* item = grid->contextMenu()->addAction(QStringLiteral("Редактировать примечание..."));
    item->setObjectName(grid->objectName() + QStringLiteral("_miEditNote"));
    connect(grid->contextMenu(), &QMenu::aboutToShow, this,
            [item, grid] { item->setEnabled(grid->currentRow() >= 0 && !grid->tableModel().isReadOnly()); });
    connect(item, &QAction::triggered, this, [this, grid, owner] { editNote(grid, owner); });
}

void TfSettings::editNote(EditableGrid* grid, SettingsData::NoteOwner owner) {
    // The row must be posted before its note is edited; a refused row stops here. The row number
    // is read afterwards, so it is the position that holds once posting is done.
    if (!grid->postRow())
        return;
    const int row = grid->currentRow();
    if (row < 0)
        return;
    TfNoteEditor editor(m_data.noteTitle(owner, row), m_data.note(owner, row), this);
    m_translator.translate(&editor);
    // The title is built from the record's data, so it is set again in case the translator has
    // altered it.
    editor.setWindowTitle(m_data.noteTitle(owner, row));
    editor.exec();
    m_data.storeNote(owner, row, editor.text(), editor.changed());
}

void TfSettings::addHistoryDelete(EditableGrid* history) {
    // The right is checked once, while the pages are built: for other users the command is not in
    // the menu at all. The model is passed along with the row because both histories share this
    // method.
    if (!m_data.isAdministrator())
        return;
    QAction* item = history->contextMenu()->addAction(QStringLiteral("Удалить текущую запись из базы..."));
    item->setObjectName(history->objectName() + QStringLiteral("_miDelete"));
    connect(history->contextMenu(), &QMenu::aboutToShow, this,
            [item, history] { item->setEnabled(history->tableModel().rowCount() > 0); });
    connect(item, &QAction::triggered, this,
            [this, history] { m_data.deleteHistoryRow(history->tableModel(), history->currentRow()); });
}

// Pages left out by openOn() still exist in m_pages but have no tab, and indexOf() gives -1 for
// them.
bool TfSettings::pageVisible(SettingsPage page) const {
    return m_tabs->indexOf(m_pages.at(page)) >= 0;
}

std::optional<SettingsPage> TfSettings::activePage() const {
    QWidget* page = m_tabs->currentWidget();
    if (page == nullptr)
        return std::nullopt;
    return static_cast<SettingsPage>(page->property("settingsPage").toInt());
}

EditableGrid* TfSettings::grid(const QString& objectName) const {
    for (EditableGrid* grid : m_grids)
        if (grid->objectName() == objectName)
            return grid;
    return nullptr;
}

EditableGrid* TfSettings::activeGrid() const {
    const std::optional<SettingsPage> page = activePage();
    if (!page)
        return nullptr;
    // Uses find() and not at(), because a page without a grid is a normal case here.
    const auto it = m_pageGrids.find(*page);
    return it == m_pageGrids.end() ? nullptr : it->second;
}

bool TfSettings::openOn(std::optional<SettingsPage> page, const QVariant& key) {
    const std::vector<SettingsPage> visible = m_data.visiblePages();
    {
        // Clearing and adding tabs changes the current one. Without the blocker onTabChanged()
        // would run before the data is open. clear() only removes the pages and does not delete
        // them, so they can be added again.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->clear();
        for (const PageEntry& entry : kPages) {
            QWidget* widget = m_pages.at(entry.page);
            if (std::find(visible.begin(), visible.end(), entry.page) != visible.end())
                m_tabs->addTab(widget, QString::fromUtf8(entry.title));
            else
                widget->hide();
        }
    }
    // A failure does not stop the setup: the window is still laid out and translated, and the
    // result goes back to the caller at the end.
    const bool opened = m_data.open();
    for (EditableGrid* grid : m_grids)
        grid->moveToRow(0);
    restoreLayout();
    loadColours();
    // Comes after the tabs are added, so that their titles are there to be translated.
    m_translator.translate(this);
    if (page && pageVisible(*page)) {
        m_tabs->setCurrentWidget(m_pages.at(*page));
        // Pages whose records can be looked up, with the key field of each. For TariffPlan and key
        // 7 the row with ID_PRICE 7 is sought; if locate() gives 3, the plan grid moves to row 3,
        // and if it gives a negative number the cursor stays on the first row. On other pages the
        // key is ignored.
        static const std::map<SettingsPage, const char*> keys{{SettingsPage::CO, "CO"},
                                                              {SettingsPage::EXT, "EXT"},
                                                              {SettingsPage::TariffPlan, "ID_PRICE"},
                                                              {SettingsPage::AccountCode, "ACC_CODE"}};
        const auto keyField = keys.find(*page);
        if (keyField != keys.end() && key.isValid()) {
            EditableGrid* target = m_pageGrids.at(*page);
            const int row = target->tableModel().locate(keyField->second, key);
            if (row >= 0)
                target->moveToRow(row);
        }
    } else if (m_tabs->count() > 0) {
        m_tabs->setCurrentIndex(0);
    }
    // Called by hand because the first tab became current while signals were blocked, and choosing
    // index 0 again emits nothing.
    onTabChanged();
    return opened;
}

void TfSettings::onTabChanged() {
    EditableGrid* grid = activeGrid();
    // A null grid is passed on too, which detaches the navigator from the previous page. An absent
    // page equals neither value tested below, so with no tabs nothing is reloaded.
    m_navigator->setGrid(grid);
    const std::optional<SettingsPage> page = activePage();
    if (page == SettingsPage::Events || page == SettingsPage::AddSettings)
        loadColours();
    if (grid != nullptr)
        grid->setFocus();
}

void TfSettings::loadColours() {
    // Without the blockers setChecked() would fire the toggled handlers, which would write the
    // loaded values back and announce a tray icon switch that nobody made.
    const QSignalBlocker a(m_cbLoggedCalledNumbers);
    const QSignalBlocker b(m_cbShowTrayIcon);
    m_cbLoggedCalledNumbers->setChecked(m_data.watchedNumbersOn());
    m_cbWatchedColour->setEnabled(m_data.watchedNumbersOn());
    m_cbWatchedColour->setColour(m_data.watchedNumberColour());
    m_cbShowTrayIcon->setChecked(m_dataModule.settings().cbShowTrayIcon_Checked);
    m_cbIncomingColour->setColour(m_data.incomingCallColour());
    m_cbInternalColour->setColour(m_data.internalCallColour());
}

void TfSettings::restoreLayout() {
    cnst::IniFile& ini = m_dataModule.ini();
    for (EditableGrid* grid : m_grids)
        grid->restoreLayout(ini);
    for (QSplitter* splitter : m_historySplitters) {
        // A missing height counts as 150 and a small one is raised: 30 becomes 40. In a splitter
        // 600 high the default gives 450 and 150. The upper part gets at least 100 even where the
        // splitter is lower than the sum; QSplitter then scales both to fit.
        const int height = std::max(
            kMinHistoryHeight, ini.readInt(kSection, splitter->objectName().toStdString() + "_Height", 150));
        splitter->setSizes({std::max(100, splitter->height() - height), height});
    }
}

void TfSettings::saveLayout() {
    cnst::IniFile& ini = m_dataModule.ini();
    for (EditableGrid* grid : m_grids)
        grid->saveLayout(ini);
    // value(1) is the history's height and gives 0 when there is no second part, which is stored
    // as 40. The ini file is saved once, after the grids and splitters have written their values.
    for (QSplitter* splitter : m_historySplitters)
        ini.writeInt(kSection, splitter->objectName().toStdString() + "_Height",
                     std::max(kMinHistoryHeight, splitter->sizes().value(1)));
    m_dataModule.saveIni();
}

// Close and Esc arrive here through reject(). While the program is ending the import check, the
// posting and the layout are skipped, so nothing can hold the window open.
void TfSettings::done(int result) {
    if (m_reference->isImporting() && !m_dataModule.isEnding())
        return; // the import ends first
    if (!m_dataModule.isEnding()) {
        // Editors are finished before closeAll(), so that a value still being typed is part of
        // what it posts or refuses.
        for (EditableGrid* grid : m_grids)
            grid->finishEditing();
        // A refused row keeps the window open: nothing typed is lost.
        if (!m_data.closeAll())
            return;
        // Saved only once closing is certain, and while the grids and splitters still have their
        // sizes on screen.
        saveLayout();
    }
    QDialog::done(result);
}

} // namespace ats::client
