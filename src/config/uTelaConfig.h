#pragma once
// A screen of the configuration program, embedded in its main window: the
// window calls FormShow once, when it first brings the screen up (it opens
// the screen's data sets), and FormClose when the program ends (it closes
// them). Between the two the screen stays alive and keeps its state.

#include <QWidget>

class TTelaConfig : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual void FormShow() = 0;
  virtual void FormClose() = 0;
};
