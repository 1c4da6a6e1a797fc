#pragma once

#include "dialogs/filterdialog.h"
#include "session/filterrules.h"
#include "session/filterstore.h"

#include <QWidget>

#include <functional>

class ConsoleSession;
class QComboBox;
class QLabel;
class TSource;

// The filter panel of a view's toolbar: "Filter", the list ("Show all" and the manager's filters
// for this view) and the links "New", "Edit" and "Del". It keeps its stored filters and its
// choice in the local settings and answers the view's questions through filter(); every change
// of the chosen filter (choice, new, edit, delete) emits filterChanged, on which the view
// re-filters what it holds.
class TPanelFilter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPanelFilter)

public:
    // Reads the stored filters and the stored choice at once (views built afterwards find the
    // chosen filter in place).
    TPanelFilter(ConsoleSession &session, FilterMember member, QWidget *parent = nullptr);
    ~TPanelFilter() override;

    FilterMember member() const { return m_filter.member(); }
    // What the view asks: is this account or order hidden.
    const ChosenFilter &filter() const { return m_filter; }
    const FilterStore &store() const { return m_store; }
    // The source whose groups and accounts the dialog lists: the view's own.
    void setSourceProvider(std::function<TSource *()> source) { m_source = std::move(source); }
    // The symbol groups the monitoring's dialog lists.
    void setSymbolGroups(const QStringList &groups) { m_symbolGroups = groups; }
    // How "Delete filter?" is asked; by default a Yes/No message box.
    void setQuestion(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    TFormFilterUser *dialog() const { return m_dialog; }

    // The list's choice (ComboFilter_OnCloseUp): entry 0 is "Show all".
    void chooseEntry(int entry);
    // The links.
    void newFilter();
    void editFilter();
    void deleteFilter();

    QComboBox *combo() const { return m_combo; }
    QLabel *newLink() const { return m_new; }
    QLabel *editLink() const { return m_edit; }
    QLabel *deleteLink() const { return m_delete; }
    // The list's text of an entry: the filter's name, marked when its text could not be read.
    static QString entryText(const TFilter &filter);

signals:
    void filterChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *makeLink(const QString &text, const char *name);
    void fillCombo();
    void applyChoice();
    FilterDialogLists dialogLists() const;

    ConsoleSession &m_session;
    ChosenFilter m_filter;
    FilterStore m_store;
    TFormFilterUser *m_dialog = nullptr;
    std::function<TSource *()> m_source;
    std::function<bool(const QString &)> m_ask;
    QStringList m_symbolGroups;
    QComboBox *m_combo = nullptr;
    QLabel *m_new = nullptr;
    QLabel *m_edit = nullptr;
    QLabel *m_delete = nullptr;
};
