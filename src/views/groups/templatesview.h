#pragma once

#include "views/groups/templateparams.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

class ConsoleSession;
class LinkSender;
class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TShablonBridge;
class TemplatesDialogHost;

// The "Template" tab: the list of templates, the name editor and one template's dealing
// settings, bound control by control to its parameter keys. Edits stay in the templates'
// lists (Key_modif 2) until "Save"; templates made by "Add" belong to the view until they are
// stored, then join the session's list.
class TTemplatesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTemplatesView)

public:
    explicit TTemplatesView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TTemplatesView() override;

    void setDialogHost(TemplatesDialogHost *host) { m_host = host; }
    // Where notices go instead of the session's main link (tests); none: the main link.
    void setLinkSender(LinkSender *sender) { m_sender = sender; }
    // After every (re)load of the model: the list again from the session's templates (in load
    // order, then the view's own unsaved ones), the first entry selected.
    void reloadSources();
    // The tab became the active tab.
    void activate();

    // The actions behind the controls, for the buttons and for tests.
    void ListBoxShablonClick(int row);
    // Renames the selected template to the name editor's text; false (the focus kept in the
    // editor, the name unchanged) when another entry has that name in any letter case.
    bool EditNameShablonExit();
    void BitBtnAddShablonClick();
    void BitBtnDeleteshablonClick();
    // True when everything asked for was stored.
    bool BitBtnSaveShablonClick();
    // "Symbol": the symbol window on the template's symbols; the template takes them on "Save".
    void ButtonSymbolClick();

    TShablonBridge *FormShablon() const { return m_current; }
    // Templates in the list, in display order.
    std::vector<TShablonBridge *> shownTemplates() const { return m_entries; }
    // Templates made by "Add" and not stored yet.
    int unsavedCount() const { return int(m_unsaved.size()); }
    bool hasUnsavedEdits() const;
    // The tab is about to be left, the window closed or the model reloaded. Without unsaved
    // edits: true. With them the manager saves (true when everything was stored), discards them
    // (true) or stays (false); without a host nothing is decided and the answer is false.
    bool mayLeave();
    // Drops every unsaved edit, deletion mark and template made by "Add".
    void discardEdits();
    // Edits stay in the view's working copy until "Save": the template itself keeps the stored
    // name and settings, which the book decisions of other tabs read. What the view shows:
    QString shownName(const TShablonBridge *shablon) const;
    QStringList shownParams(const TShablonBridge *shablon) const;
    bool isEdited(const TShablonBridge *shablon) const;

    QListWidget *ListBoxShablon() const { return m_list; }
    QLineEdit *EditNameShablon() const { return m_nameEdit; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QTabWidget *pages() const { return m_pages; }
    QWidget *dealingPage() const { return m_dealingPage; }
    // The control bound to `key` (a radio group's box for an index key), or none.
    QWidget *control(const QString &key) const { return m_controls.value(key); }
    QGroupBox *deltaProfitBox() const { return m_deltaProfitBox; }
    QGroupBox *valuesCopyerBox() const { return m_valuesCopyerBox; }
    QLabel *symbolLabel() const { return m_symbolLabel; }

signals:
    void captionChanged(const QString &caption);
    // Templates were stored or deleted: the dealing groups' template choices change.
    void templatesChanged();

private:
    struct Edits
    {
        QString name;
        QStringList params;
    };

    void buildControls(QWidget *page);
    QWidget *makeControl(const TemplateParams::Control &control, const QString &caption);
    void controlChanged(const QString &key, const QVariant &value);
    void GetParamShablon(TShablonBridge *shablon);
    void SetParamShablon();
    void showControl(const TemplateParams::Control &control, const QVariant &value);
    void RadioGroupRegimClick();
    void CheckBoxsetRegimClick();
    void showSymbols(const QStringList &symbols);
    Edits &editsOf(const TShablonBridge *shablon);
    void selectRow(int row);
    void updateEnabled();
    void rebuildList();
    int rowOf(const TShablonBridge *shablon) const;
    bool isUnsaved(const TShablonBridge *shablon) const;
    void tell(const QString &message);
    void onShablonChanged(TShablonBridge *shablon, bool nameChanged);
    void forget(const TShablonBridge *shablon);
    void dropSessionTemplates();

    ConsoleSession &m_session;
    TemplatesDialogHost *m_host = nullptr;
    LinkSender *m_sender = nullptr;

    std::vector<TShablonBridge *> m_entries;                // the list box, in display order
    std::vector<std::unique_ptr<TShablonBridge>> m_unsaved; // made by "Add", not stored yet
    TShablonBridge *m_current = nullptr;                    // FormShablon
    TShablonBridge *m_shown = nullptr; // the template the controls show (FormShablon aside)
    TemplateParams::Form m_form;
    // Unsaved edits by template (the working copy), kept apart from the template so that nothing
    // else reads them before "Save" and a notice that re-reads the stored row cannot overwrite
    // them unnoticed.
    QHash<const TShablonBridge *, Edits> m_edits;
    QSet<const TShablonBridge *> m_deletions; // stored templates marked for deletion

    QListWidget *m_list;
    QLineEdit *m_nameEdit;
    QPushButton *m_addButton;
    QPushButton *m_deleteButton;
    QPushButton *m_saveButton;
    QTabWidget *m_pages;
    QWidget *m_dealingPage;
    QGroupBox *m_deltaProfitBox = nullptr;
    QGroupBox *m_valuesCopyerBox = nullptr;
    QLabel *m_symbolLabel = nullptr;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, QButtonGroup *> m_radioGroups;
};
