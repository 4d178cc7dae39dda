/*
 * Builds a modal window with a text, a progress bar and a progress line, whose setters go straight
 * to those widgets. The bar starts out busy; a positive setTotal() makes it count, and setValue()
 * then moves it.
 */
#include "client/windows/TfWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ats::client {

// These flags ask for a title bar without the usual close button.
TfWait::TfWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TfWait"));
    setWindowTitle(QStringLiteral("Подождите..."));
    setModal(true);

    auto* lbWait = m_text = new QLabel(QStringLiteral("Подождите, идет обработка данных..."), this);
    lbWait->setObjectName(QStringLiteral("lbWait"));
    auto* bar = m_bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("lbProgress"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbWait);
    layout->addWidget(bar);
    layout->addWidget(m_progress);
    setMinimumWidth(360);
}

void TfWait::setProgress(const QString& text) {
    m_progress->setText(text);
}

QString TfWait::progress() const {
    return m_progress->text();
}

void TfWait::setText(const QString& text) {
    m_text->setText(text);
}

// QProgressBar shows its busy state for the range 0 to 0, so zero and negative totals both lead
// there, with the percentage hidden.
void TfWait::setTotal(int total) {
    m_bar->setRange(0, std::max(0, total));
    m_bar->setTextVisible(total > 0);
}

void TfWait::setValue(int value) {
    m_bar->setValue(value);
}

int TfWait::value() const {
    return m_bar->value();
}

} // namespace ats::client
