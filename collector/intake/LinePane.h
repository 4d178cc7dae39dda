#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ats::intake {

// One of the three panes of the main window (memLogAll, memLogSuc, memLogFail): the last lines, at
// most kMaxLines of them, as code page 1251 bytes. A window shows it through the list model (display
// role: the line as Unicode); the intake only adds lines.
class LinePane final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinePane)

public:
    static constexpr std::size_t kMaxLines = 100;
    // A pane keeps at most this much of a long line: a screenful.
    static constexpr std::size_t kMaxLineLength = 4096;

    explicit LinePane(QString name, QObject* parent = nullptr);

    // The component name of the pane ("memLogAll").
    const QString& name() const { return m_name; }

    // Adds a line (at most kMaxLineLength of it) at the end; when the pane then holds more than
    // kMaxLines, its first line goes.
    void add(std::string_view line);

    const std::deque<std::string>& lines() const { return m_lines; }
    // The newest line; empty when the pane is empty.
    std::string lastLine() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The pane changed (a line was added, and perhaps the oldest dropped).
    void changed();

private:
    QString m_name;
    std::deque<std::string> m_lines;
};

} // namespace ats::intake
