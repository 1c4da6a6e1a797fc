#include "views/mainwindow.h"

TFormZovaruzIdezid::TFormZovaruzIdezid(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Bridge console"));
}
