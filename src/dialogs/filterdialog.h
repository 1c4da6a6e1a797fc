#pragma once

#include "session/filtervalue.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFilter;

// What a filter dialog lists, copied from its view's own source when it opens: names and keys
// only, so that nothing it holds can dangle while it is open.
struct FilterDialogLists
{
    int sourceKey = -1; // none: the lists are empty
    // The source's shown MT4 groups, in the source's order.
    QStringList mt4Groups;
    // Logins of the source's accounts whose MT4 group is listed (every account of a source
    // without MT4 groups), in the source's order.
    QList<int> logins;
    // Every dealing group, in load order.
    QStringList dealingGroups;
    // The monitoring's symbol groups.
    QStringList symbolGroups;
};

// Entry of the first of `entries` at or after `from` that begins with `prefix` exactly; -1
// when none does. The User page's search field.
int FilterPrefixSearch(const QStringList &entries, const QString &prefix, int from);

// The common filter dialog of every view ("MT4", "User" and "Group" pages, login and name) with
// the controls of its member. It runs on one filter at a time and writes to it only on "Save".
class TFormFilterUser final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormFilterUser)

public:
    explicit TFormFilterUser(FilterMember member, QWidget *parent = nullptr);
    ~TFormFilterUser() override;

    FilterMember member() const { return m_member; }
    QString name_register() const { return FilterRegisterName(m_member); }

    // The dialog run on a filter: filled from it and the lists, shown, and on "Save" written
    // back. False (and the filter untouched) for "Cancel" or no filter.
    bool Execute(TFilter *filter, const FilterDialogLists &lists);
    // "Save" pressed on the running dialog: true when the filter was written.
    bool save();
    // How the dialog is shown; by default modal. Tests run it without a nested loop: the
    // function plays the user and answers whether the dialog was confirmed.
    void setRunner(std::function<bool(TFormFilterUser &)> run) { m_run = std::move(run); }

    // Fills the controls from the filter and the lists (MoveFilterForm and the pages).
    void MoveFilterForm(const TFilter &filter, const FilterDialogLists &lists);
    // "Save": false with "Name  is  empty" told and the focus in the name field when the name
    // is empty; otherwise the dialog's settings are written into the filter (MoveFormFilter).
    bool trySave(TFilter &filter);
    // The view's source is leaving ("SOU"): its groups and accounts leave the lists.
    void dropSource(int sourceKey);

    // How messages are shown; by default a message box.
    void setTell(std::function<void(const QString &)> tell) { m_tell = std::move(tell); }

    // --- the controls, for tests and the screenshot
    QLineEdit *nameEdit() const { return m_name; }
    QSpinBox *loginEdit() const { return m_login; }
    QLineEdit *userNameEdit() const { return m_userName; }
    QTabWidget *pages() const { return m_pages; }
    QListWidget *mt4List() const { return m_mt4; }
    QListWidget *groupList() const { return m_groups; }
    QListWidget *leftUsers() const { return m_left; }
    QListWidget *rightUsers() const { return m_right; }
    QLineEdit *searchEdit() const { return m_search; }
    QCheckBox *filterOnBox() const { return m_filterOn; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }
    // A member's own control by its caption (check boxes, combo boxes, fields).
    QWidget *control(const QString &caption) const;
    // "On all" / "Off all" on the page shown.
    void tickAll(bool on);
    // The add and remove buttons.
    void addUser();
    void removeUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCommon();
    void buildMember();
    QCheckBox *addCheck(QWidget *parent, const QString &caption, const QString &key);
    QComboBox *addCombo(QWidget *parent, const QString &caption, const QStringList &entries,
                        const QString &key);
    void moveUser(QListWidget *from, QListWidget *to);
    void updateUserButtons();
    QStringList leftTexts() const;
    void selectLeft(int row);

    FilterMember m_member;
    FilterDialogParts m_parts;
    FilterDialogLists m_lists;
    std::function<void(const QString &)> m_tell;
    std::function<bool(TFormFilterUser &)> m_run;
    TFilter *m_current = nullptr; // the filter the running dialog edits

    QLineEdit *m_name = nullptr;
    QSpinBox *m_login = nullptr;
    QLineEdit *m_userName = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_mt4Page = nullptr;
    QWidget *m_groupPage = nullptr;
    QListWidget *m_mt4 = nullptr;
    QListWidget *m_groups = nullptr;
    QListWidget *m_left = nullptr;
    QListWidget *m_right = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_filterOn = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_memberBox = nullptr;
    QListWidget *m_symbolGroups = nullptr;
    // The member's controls: check boxes and combo boxes by key; the rest by pointer.
    QList<std::pair<QString, QCheckBox *>> m_checks;
    QList<std::pair<QString, QComboBox *>> m_combos;
    QList<std::pair<QString, QWidget *>> m_byCaption;
    QDoubleSpinBox *m_maxPosition = nullptr;
    QLineEdit *m_userServer = nullptr;
    QLineEdit *m_suff = nullptr;
    QSpinBox *m_valuePL = nullptr;
};
