/*
 * Puts the texts of a language file on a tree of Qt objects and can take them back. A window's
 * object name selects the section; translateChildren walks the tree below it and translateObject
 * handles one object through the getter and setter pairs that propertiesOf supplies. The memory of
 * built-in and changed texts lies on the objects themselves, so the Translator holds just the
 * file. After setLanguage, windows keep their old texts until translate is called for them.
 */
#include "shared/widgets/Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace ats::lang {

namespace {

// Dynamic properties kept on every translated object: the texts it had before its first translation
// (property name -> QStringList) and the properties that the current language has changed.
constexpr const char* kBuiltInTexts = "atsBuiltInTexts";
// Holds property names such as "Caption", not texts; translateObject uses it to tell which texts
// it may have to put back.
constexpr const char* kTranslatedTexts = "atsTranslatedTexts";

const QString kCaption = QStringLiteral("Caption");
const QString kHint = QStringLiteral("Hint");
const QString kItems = QStringLiteral("Items");
const QString kColumns = QStringLiteral("Columns");

// One translatable property of an object; single texts travel as one-element lists.
struct TextProperty {
    QString name;
    std::function<QStringList()> get;
    std::function<void(const QStringList&)> set;
};

TextProperty single(const QString& name, std::function<QString()> get,
                    std::function<void(const QString&)> set) {
    // Wraps the plain getter and setter so that translateObject can treat one text and a list
    // alike. value(0) yields an empty string if the list is empty.
    return {name, [get = std::move(get)] { return QStringList{get()}; },
            [set = std::move(set)](const QStringList& texts) { set(texts.value(0)); }};
}

// The tab widget that shows page as one of its tabs, or nullptr.
QTabWidget* tabWidgetOf(QWidget* page) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent.
    QWidget* stack = page->parentWidget();
    if (stack == nullptr || qobject_cast<QStackedWidget*>(stack) == nullptr)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs != nullptr && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

std::vector<TextProperty> widgetProperties(QWidget* widget) {
    std::vector<TextProperty> properties;
    // A page stands for its tab: its Caption and Hint are the tab's text and tooltip. The index is
    // looked up at each call, since tabs can move.
    if (QTabWidget* tabs = tabWidgetOf(widget)) {
        properties.push_back(single(
            kCaption, [tabs, widget] { return tabs->tabText(tabs->indexOf(widget)); },
            [tabs, widget](const QString& text) { tabs->setTabText(tabs->indexOf(widget), text); }));
        properties.push_back(single(
            kHint, [tabs, widget] { return tabs->tabToolTip(tabs->indexOf(widget)); },
            [tabs, widget](const QString& text) { tabs->setTabToolTip(tabs->indexOf(widget), text); }));
        return properties;
    }
    // The order matters: a QMenu is also a window to Qt, so it has to be recognised before the
    // isWindow test, or its window title would be set instead of its menu title.
    if (auto* menu = qobject_cast<QMenu*>(widget))
        properties.push_back(single(
            kCaption, [menu] { return menu->title(); },
            [menu](const QString& text) { menu->setTitle(text); }));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        properties.push_back(single(
            kCaption, [button] { return button->text(); },
            [button](const QString& text) { button->setText(text); }));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        properties.push_back(single(
            kCaption, [label] { return label->text(); },
            [label](const QString& text) { label->setText(text); }));
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        properties.push_back(single(
            kCaption, [group] { return group->title(); },
            [group](const QString& text) { group->setTitle(text); }));
    else if (widget->isWindow() || qobject_cast<QDockWidget*>(widget) != nullptr)
        properties.push_back(single(
            kCaption, [widget] { return widget->windowTitle(); },
            [widget](const QString& text) { widget->setWindowTitle(text); }));

    properties.push_back(single(
        kHint, [widget] { return widget->toolTip(); },
        [widget](const QString& text) { widget->setToolTip(text); }));

    // Each column is a property of its own, so a file may translate some columns and leave others.
    // Without a header key the number counts from 0: the third column is "Columns.2".
    if (auto* table = qobject_cast<QTableView*>(widget); table != nullptr && table->model() != nullptr) {
        QAbstractItemModel* model = table->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString key = model->headerData(column, Qt::Horizontal, HeaderKeyRole).toString();
            properties.push_back(single(
                kColumns + u'.' + (key.isEmpty() ? QString::number(column) : key),
                [model, column] {
                    return model->headerData(column, Qt::Horizontal, Qt::EditRole).toString();
                },
                [model, column](const QString& text) {
                    model->setHeaderData(column, Qt::Horizontal, text, Qt::EditRole);
                }));
        }
    }

    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Items are matched by position. Both setters stop at the shorter of the two lists,
        // because the number of entries may have changed since the built-in texts were stored.
        properties.push_back({kItems,
                              [combo] {
                                  QStringList items;
                                  for (int i = 0; i < combo->count(); ++i)
                                      items << combo->itemText(i);
                                  return items;
                              },
                              [combo](const QStringList& items) {
                                  for (int i = 0; i < combo->count() && i < items.size(); ++i)
                                      combo->setItemText(i, items[i]);
                              }});
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        properties.push_back({kItems,
                              [list] {
                                  QStringList items;
                                  for (int i = 0; i < list->count(); ++i)
                                      items << list->item(i)->text();
                                  return items;
                              },
                              [list](const QStringList& items) {
                                  for (int i = 0; i < list->count() && i < items.size(); ++i)
                                      list->item(i)->setText(items[i]);
                              }});
    }
    return properties;
}

std::vector<TextProperty> propertiesOf(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widgetProperties(widget);
    if (auto* action = qobject_cast<QAction*>(object)) {
        return {single(
                    kCaption, [action] { return action->text(); },
                    [action](const QString& text) { action->setText(text); }),
                single(
                    kHint, [action] { return action->toolTip(); },
                    [action](const QString& text) { action->setToolTip(text); })};
    }
    // Other kinds of objects have no texts; translateObject skips them, but their children are
    // still visited.
    return {};
}

// Sets the object's texts from keys "<prefix>.<property>" (just "<property>" for a window's own
// texts) of the section; a property whose key is missing gets its built-in text back if an earlier
// language had changed it.
void translateObject(QObject* object, const QString& prefix, const LanguageFile& file,
                     std::string_view section) {
    const std::vector<TextProperty> properties = propertiesOf(object);
    if (properties.empty())
        return;

    QVariantMap builtIns = object->property(kBuiltInTexts).toMap();
    bool capturedNew = false;
    for (const TextProperty& property : properties) {
        // Checked name by name: a stored text must not be overwritten by a translated one, yet
        // properties that appear later, such as the columns of a table that got its model after
        // the first translation, are still captured.
        if (!builtIns.contains(property.name)) {
            builtIns.insert(property.name, property.get());
            capturedNew = true;
        }
    }
    if (capturedNew)
        object->setProperty(kBuiltInTexts, builtIns);

    QStringList translated = object->property(kTranslatedTexts).toStringList();
    const QStringList before = translated;
    for (const TextProperty& property : properties) {
        // A button named "btOk" is looked up as "btOk.Caption", the window itself as "Caption".
        const QString key = prefix.isEmpty() ? property.name : prefix + u'.' + property.name;
        const QStringList builtIn = builtIns.value(property.name).toStringList();
        if (const std::optional<QString> value = file.value(section, key.toStdString())) {
            // Starts from the built-in texts, not the current ones, so that no item of the
            // previous language is left over.
            QStringList texts = builtIn;
            if (property.name == kItems) {
                // Items the file does not list keep their built-in text.
                const QStringList items = value->split(u'|');
                // Built-in items A, B, C with the value "X|Y" become X, Y, C; surplus items in the
                // file are ignored.
                for (qsizetype i = 0; i < texts.size() && i < items.size(); ++i)
                    texts[i] = items[i];
            } else {
                texts = QStringList{*value};
            }
            property.set(texts);
            if (!translated.contains(property.name))
                translated << property.name;
        } else if (translated.removeAll(property.name) > 0) {
            // Reached only if an earlier language had set this property. A property that was never
            // translated is left alone, so a text the program has changed itself is not reset.
            property.set(builtIn);
        }
    }
    // Written only on a change, since setting a dynamic property sends the object an event.
    if (translated != before)
        object->setProperty(kTranslatedTexts, translated);
}

// A window of its own inside the tree (a dialog owned by the window): it reads its own section.
// Pop-up menus are windows to Qt but belong to the window whose menu bar holds them.
bool startsOwnSection(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // A dialog without an object name has no section to read, so its children are looked up in the
    // section of the window around it.
    return widget != nullptr && widget->isWindow() && qobject_cast<QMenu*>(widget) == nullptr &&
           !widget->objectName().isEmpty();
}

// Declared ahead because translateWindow and translateChildren call each other for nested dialogs.
void translateWindow(QWidget* window, const LanguageFile& file);

void translateChildren(QObject* parent, const LanguageFile& file, std::string_view section) {
    for (QObject* child : parent->children()) {
        if (startsOwnSection(child)) {
            translateWindow(static_cast<QWidget*>(child), file);
            continue;
        }
        const QString name = child->objectName();
        // Qt names its own helper objects "qt_..."; no language file addresses them.
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_")))
            translateObject(child, name, file, section);
        // Runs for unnamed and "qt_" objects too: they get no texts, but named widgets may lie
        // below them.
        translateChildren(child, file, section);
    }
}

void translateWindow(QWidget* window, const LanguageFile& file) {
    // The string has to live here for the whole walk, because the calls below pass it on only as a
    // view.
    const std::string section = window->objectName().toStdString();
    translateObject(window, QString(), file, section);
    translateChildren(window, file, section);
}

} // namespace

void Translator::setLanguage(LanguageFile file) {
    m_file = std::move(file);
}

const LanguageFile& Translator::language() const noexcept {
    return m_file;
}

void Translator::translate(QWidget* window) const {
    if (window != nullptr)
        translateWindow(window, m_file);
}

QString Translator::message(std::string_view key, const QString& builtIn) const {
    // Read from the current file at each call, so a new language takes effect at the next call
    // without translate; strings fetched earlier keep their old text.
    return m_file.text("Messages", key, builtIn);
}

QString Translator::menuItem(std::string_view key, const QString& builtIn) const {
    return m_file.text("MenuItems", key, builtIn);
}

} // namespace ats::lang
