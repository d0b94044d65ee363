#pragma once
// A screen embedded in the monitor's main window. The window calls onShown
// when it brings the screen up from another one and onClosed when it leaves
// it for another (the screen stays alive, hidden).

#include <QWidget>

class TTelaMonitor : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual void onShown() {}
  virtual void onClosed() {}
};
