#include "client/windows/TfWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ats::client {

TfWait::TfWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TfWait"));
    setWindowTitle(QStringLiteral("Подождите..."));
    setModal(true);

    auto* lbWait = new QLabel(QStringLiteral("Подождите, идет обработка данных..."), this);
    lbWait->setObjectName(QStringLiteral("lbWait"));
    auto* bar = new QProgressBar(this);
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

} // namespace ats::client
