#pragma once

#include "views/groups/templatesdialoghost.h"

#include <QPointer>

class QWidget;
class TFormInputSymbol;

// The "Template" tab's dialogs as the application shows them: modal over `parent`. The symbol
// window is made on first use and lives as long as the host.
class ApplicationTemplatesDialogHost final : public TemplatesDialogHost
{
public:
    explicit ApplicationTemplatesDialogHost(QWidget *parent = nullptr) : m_parent(parent) {}
    ~ApplicationTemplatesDialogHost() override;
    ApplicationTemplatesDialogHost(const ApplicationTemplatesDialogHost &) = delete;
    ApplicationTemplatesDialogHost &operator=(const ApplicationTemplatesDialogHost &) = delete;
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    std::optional<QStringList> templateSymbols(const QStringList &symbols) override;
    Answer ask(const QString &question) override;
    bool confirm(const QString &question) override;
    void tell(const QString &message) override;

private:
    QWidget *m_parent;
    // Guarded: the window is a child of `parent` and may go with it.
    QPointer<TFormInputSymbol> m_symbols;
};
