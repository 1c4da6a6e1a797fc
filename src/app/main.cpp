#include "views/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TFormZovaruzIdezid window;
    window.show();
    return app.exec();
}
