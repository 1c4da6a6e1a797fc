/*
 * Declares the Copier dialog host, which keeps only a parent widget pointer, does not own it, and
 * opens every dialog over it.
 */
#pragma once

#include "views/copier/copierdialoghost.h"

class QWidget;

// The Copier tab's dialogs as the application shows them: modal over `parent`.
class ApplicationCopierDialogHost final : public CopierDialogHost
{
public:
    explicit ApplicationCopierDialogHost(QWidget *parent = nullptr) : m_parent(parent) {}
    // Lets the parent be given after construction; while it is null the dialogs open as top-level
    // windows.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    std::optional<QStringList> ruleSettings(const TRULES &rule) override;
    std::optional<QStringList> copierDefaults(const TSource &master) override;
    std::optional<MappingChoice> symbolMapping(const TSource &master,
                                               const TSource &slave) override;
    Answer ask(const QString &question) override;
    void tell(const QString &message) override;

private:
    QWidget *m_parent;
};
