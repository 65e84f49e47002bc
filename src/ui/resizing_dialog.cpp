#include "ui/resizing_dialog.h"

#include <QMenuBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/dialog_builder.h"

namespace torvu {

// The client area: reports its size changes to the dialog and asks for the layout size.
class ResizingClient : public QWidget {
 public:
  ResizingClient(CResizingDialog* dialog) : QWidget(dialog), m_dialog(dialog) {}
  QSize sizeHint() const override { return m_dialog->m_initialClientSize; }
  QSize minimumSizeHint() const override { return m_dialog->m_initialClientSize; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    m_dialog->ApplyRules(event->size());
  }

 private:
  CResizingDialog* m_dialog;
};

CResizingDialog::CResizingDialog(const layouts::DialogLayout& layout, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setWindowTitle(QString::fromUtf8(layout.title));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_client = new ResizingClient(this);
  m_initialClientSize = BuildControls(layout, m_client);
  // The window cannot be made smaller than it was built.
  m_client->setMinimumSize(m_initialClientSize);
  // The controls stand where the layout puts them for this size; every change is measured
  // from it.
  m_lastClientSize = m_initialClientSize;
  m_layout->addWidget(m_client, 1);
  resize(m_layout->totalSizeHint());
}

void CResizingDialog::SetMenuBar(QMenuBar* bar) {
  if (QWidget* old = m_layout->menuBar()) {
    // The old bar may be the one whose item asked for the new one: take it out of the window
    // now, delete it once its signal has returned.
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  bar->setParent(this);
  m_layout->setMenuBar(bar);
  // The window holds the menu bar and the client area as built, and never less.
  setMinimumSize(m_layout->totalMinimumSize());
  resize(size().expandedTo(m_layout->totalSizeHint()));
}

void CResizingDialog::EnlargeClient(QSize extra) {
  const QSize larger = m_initialClientSize + extra.expandedTo(QSize(0, 0));
  if (larger == m_initialClientSize) return;
  ApplyRules(larger);
  m_initialClientSize = larger;
  m_client->setMinimumSize(larger);
  m_client->resize(larger);
  m_client->updateGeometry();
  m_layout->invalidate();
  setMinimumSize(m_layout->totalMinimumSize());
  resize(size().expandedTo(m_layout->totalSizeHint()));
}

void CResizingDialog::AddResizeRule(int id, uint16_t flags) { m_rules.append({id, flags}); }

void CResizingDialog::AddResizeRules(const layouts::DialogLayout& layout) {
  for (const layouts::ControlLayout& row : layout.controls) {
    if (row.resize != layouts::resize::kNone) AddResizeRule(row.id, row.resize);
  }
}

void CResizingDialog::ApplyRules(QSize newSize) {
  // While minimised nothing moves, and the size seen before stays the reference, so the
  // controls are where they were when the window is restored.
  if (isMinimized()) return;
  if (m_lastClientSize.isValid()) {
    const int dx = newSize.width() - m_lastClientSize.width();
    const int dy = newSize.height() - m_lastClientSize.height();
    if (dx != 0 || dy != 0) {
      for (const Rule& rule : m_rules) {
        QWidget* control = FindControl(this, rule.id);
        if (!control || rule.flags == 0) continue;
        QRect r = control->geometry();
        if (dx != 0) {
          if (rule.flags & layouts::resize::kStretchRight) {
            r.setRight(r.right() + dx);
          } else if (rule.flags & layouts::resize::kFollowRight) {
            r.translate(dx, 0);
          }
        }
        if (dy != 0) {
          if (rule.flags & layouts::resize::kStretchDown) {
            r.setBottom(r.bottom() + dy);
          } else if (rule.flags & layouts::resize::kFollowBottom) {
            r.translate(0, dy);
          }
        }
        control->setGeometry(r);
      }
    }
  }
  m_lastClientSize = newSize;
  ClientResized();
}

}  // namespace torvu
