#include "ui/main_window.h"

#include <QVBoxLayout>

#include "app/messages.h"
#include "app/settings_store.h"

namespace torvu {

CQX1Dlg::CQX1Dlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CQX1Dlg");
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  m_statusLine = new QLabel(this);
  m_statusLine->setObjectName("1057");
  m_statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(m_statusLine);
  m_ui = std::make_unique<QtUserInterface>(this, m_statusLine);
  resize(760, 520);

  m_ui->SetStatus(LookupMessage(1016));
  RefreshTitle();
}

CQX1Dlg::~CQX1Dlg() = default;

void CQX1Dlg::RefreshTitle() {
  setWindowTitle(QString::fromStdString(std::string(kUnspecified) + " - " + LookupMessage(1016)));
}

}  // namespace torvu
