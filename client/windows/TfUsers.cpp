/*
 * Builds and runs a window of three panes side by side: the users, the tickable rights of the
 * selected user, and the user's logins. load() has to succeed before the window is of use, since
 * it opens the data, applies the stored layout and selects a user. After that a row change in the
 * users grid goes to m_data, whose rightsReloaded signal makes fillRights() rebuild the list,
 * while a tick travels the other way through setRight(). Closing passes through done(), which
 * settles the open edit, stores the layout and closes the data.
 */
#include "client/windows/TfUsers.h"

#include "client/core/DataModule.h"
#include "client/windows/EditableGrid.h"
#include "client/windows/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace ats::client {

namespace {

// The same text as the dialog's object name, so the splitter widths share one ini section with the
// geometry that savePlacement() stores.
const char* const kSection = "TfUsers";

// Adding content to the layout makes the box its parent, so the widget is deleted with the box
// although it was created as a child of the dialog.
QGroupBox* pane(const char* objectName, const char* title, QWidget* content, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    box->setObjectName(QString::fromUtf8(objectName));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return box;
}

} // namespace

TfUsers::TfUsers(DataModule& dataModule, QWidget* parent)
    : QDialog(parent), m_dataModule(dataModule), m_data(dataModule) {
    setObjectName(QStringLiteral("TfUsers"));
    setWindowTitle(QStringLiteral("Редактирование прав доступа"));
    setWindowIcon(
        QIcon::fromTheme(QStringLiteral("system-users"), style()->standardIcon(QStyle::SP_DirHomeIcon)));
    setSizeGripEnabled(true);
    resize(1260, 540);

    m_data.beep = [] { QApplication::beep(); };
    askName = [this](const QString& title, const QString& prompt, const QString& proposed) {
        // ok separates a cancelled box from an empty entry: confirming an empty text returns an
        // empty string, not nullopt.
        bool ok = false;
        const QString name = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };

    m_grUsers = new EditableGrid(dataModule, m_data.users(), QStringLiteral("grUsers"), this);
    m_grHistory = new EditableGrid(dataModule, m_data.history(), QStringLiteral("grUserHistory"), this);
    m_grHistory->horizontalHeader()->setStretchLastSection(true);
    m_clbRights = new QListWidget(this);
    m_clbRights->setObjectName(QStringLiteral("clbRights"));

    m_miAddUser = new QAction(QIcon::fromTheme(QStringLiteral("list-add-user"),
                                               QIcon::fromTheme(QStringLiteral("list-add"),
                                                                style()->standardIcon(QStyle::SP_FileIcon))),
                              QStringLiteral("Добавить пользователя на основе текущего..."), this);
    m_miAddUser->setObjectName(QStringLiteral("miAddUser"));
    m_miAddUser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    m_miDeleteUser =
        new QAction(QIcon::fromTheme(QStringLiteral("list-remove-user"),
                                     QIcon::fromTheme(QStringLiteral("list-remove"),
                                                      style()->standardIcon(QStyle::SP_TrashIcon))),
                    QStringLiteral("Удалить пользователя..."), this);
    m_miDeleteUser->setObjectName(QStringLiteral("miDeleteUser"));
    m_miDeleteUser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    for (QAction* action : {m_miAddUser, m_miDeleteUser}) {
        // The shortcut works while the focus is in a widget that holds the action or in one of its
        // children; adding the action to the dialog as well makes both keys work from all three
        // panes.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_grUsers->contextMenu()->addAction(action);
        addAction(action);
    }
    connect(m_miAddUser, &QAction::triggered, this, &TfUsers::miAddUserClick);
    connect(m_miDeleteUser, &QAction::triggered, this, &TfUsers::miDeleteUserClick);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbUsers"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addAction(m_miAddUser);
    toolbar->addAction(m_miDeleteUser);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("spUsers"));
    m_splitter->addWidget(pane("gbUsers", "Пользователи", m_grUsers, m_splitter));
    m_splitter->addWidget(pane("gbRights", "Режимы работы и права", m_clbRights, m_splitter));
    m_splitter->addWidget(pane("gbHistory", "10 последних дат логинов", m_grHistory, m_splitter));
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setStretchFactor(2, 1);
    // Starting widths for the 1260 pixel window; load() replaces them when three stored widths
    // exist.
    m_splitter->setSizes({780, 300, 170});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btClose"));
    // The Close button has the reject role, so it ends in done() by way of reject(), just as Esc
    // does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(buttons);

    connect(m_grUsers, &EditableGrid::currentRowChanged, this, [this](int row) {
        // A row the data already has selected is not selected again, which would only reload the
        // same rights.
        if (row != m_data.selectedRow())
            m_data.selectUser(row);
    });
    connect(&m_data, &UsersData::rightsReloaded, this, &TfUsers::fillRights);
    connect(m_clbRights, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged is emitted for changes made by code too; without this check fillRights()
        // would write each right back while listing it.
        if (m_filling)
            return;
        // The row number serves as the index of the right, which holds because fillRights() adds
        // the items in the order of m_data.rights().
        const int line = m_clbRights->row(item);
        const bool granted = item->checkState() == Qt::Checked;
        if (!m_data.setRight(line, granted)) {
            // Not written: the tick shows what is stored.
            const QSignalBlocker blocker(m_clbRights);
            // With the signals blocked, putting the tick back does not re-enter this handler and
            // call setRight() with the opposite value.
            item->setCheckState(granted ? Qt::Unchecked : Qt::Checked);
        }
    });
    connect(m_grUsers->contextMenu(), &QMenu::aboutToShow, this,
            [this] { m_miDeleteUser->setEnabled(m_grUsers->currentRow() >= 0); });
    // The qualified call passes over TfUsers::done(), so a refused row cannot hold the window open
    // while the program quits.
    connect(&m_dataModule, &DataModule::quitRequested, this, [this] { QDialog::done(QDialog::Rejected); });

    // Runs last, when the widgets, actions and texts to translate exist.
    m_translator.setLanguage(m_dataModule.language().language());
    m_translator.translate(this);
}

TfUsers::~TfUsers() = default;

bool TfUsers::load() {
    if (!m_data.open())
        return false;
    cnst::IniFile& ini = m_dataModule.ini();
    // Without a stored layout every column shows its whole text.
    m_grUsers->resizeColumnsToContents();
    m_grHistory->resizeColumnsToContents();
    // The stored layout must come after the automatic sizing; in the reverse order
    // resizeColumnsToContents() would overwrite the user's column widths.
    m_grUsers->restoreLayout(ini);
    m_grHistory->restoreLayout(ini);
    restorePlacement(m_dataModule, this);
    const QString sizes = QString::fromStdString(ini.readString(kSection, "spUsers_Sizes", ""));
    QList<int> widths;
    // Text that is no number counts as 0 and is raised to 60, as is the 0 of a collapsed pane:
    // "780,x,20" gives 780, 60 and 60. Any count other than three leaves the constructor's widths
    // in place.
    for (const QString& part : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        widths.push_back(std::max(60, part.toInt()));
    if (widths.size() == 3)
        m_splitter->setSizes(widths);
    m_grUsers->moveToRow(m_data.loggedInRow());
    m_grUsers->horizontalScrollBar()->setValue(0);
    // Called directly so that the rights are loaded even if moveToRow() caused no row change; it
    // takes the row the grid really ended on.
    m_data.selectUser(m_grUsers->currentRow());
    m_grUsers->setFocus();
    return true;
}

void TfUsers::fillRights() {
    m_filling = true;
    m_clbRights->clear();
    for (const RightLine& right : m_data.rights()) {
        // Passing the list as parent inserts the item at once, so the setters below already emit
        // itemChanged; m_filling has to be set before this loop.
        auto* item = new QListWidgetItem(right.description, m_clbRights);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(right.granted ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, QVariant::fromValue(right.idSecurity));
    }
    m_filling = false;
}

void TfUsers::miAddUserClick() {
    // The open cell editor is settled first, so the row serving as the base is not in the middle
    // of an edit.
    m_grUsers->finishEditing();
    const int base = m_grUsers->currentRow();
    if (base < 0)
        return;
    const std::optional<QString> name = askName(QStringLiteral("Добавление пользователя на основе текущего"),
                                                QStringLiteral("Введите имя:"), QStringLiteral("Новый"));
    if (!name)
        return;
    const int row = m_data.addUser(base, *name);
    // A negative row means no user was added, and the selection goes back to the base row, limited
    // to the last one: base 4 with 4 rows left gives row 3.
    m_grUsers->moveToRow(row >= 0 ? row : std::min(base, m_data.users().rowCount() - 1));
}

void TfUsers::miDeleteUserClick() {
    m_grUsers->finishEditing();
    m_data.deleteUser(m_grUsers->currentRow());
}

void TfUsers::done(int result) {
    // While the data module is ending, neither the layout nor the data is touched and the window
    // just closes.
    if (!m_dataModule.isEnding()) {
        m_grUsers->finishEditing();
        // The users are open only after a successful load(); otherwise the layout of empty grids
        // would replace the stored one.
        if (m_data.users().isOpen()) {
            cnst::IniFile& ini = m_dataModule.ini();
            m_grUsers->saveLayout(ini);
            m_grHistory->saveLayout(ini);
            QStringList sizes;
            for (int size : m_splitter->sizes())
                sizes.push_back(QString::number(size));
            ini.writeString(kSection, "spUsers_Sizes", sizes.join(QLatin1Char(',')).toStdString());
            savePlacement(m_dataModule, this);
        }
        // A refused row keeps the window open: nothing typed is lost.
        if (!m_data.close())
            return;
    }
    QDialog::done(result);
}

} // namespace ats::client
