#pragma once

#include <QMainWindow>

class TFormZovaruzIdezid final : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormZovaruzIdezid(QWidget *parent = nullptr);
};
