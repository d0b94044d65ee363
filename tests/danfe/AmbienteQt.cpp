// Every DANFE test runs on the offscreen platform, as the server does, with a
// QApplication (a QGuiApplication that also allows the preview's widgets).
#include "AmbienteQtTeste.h"
