#pragma once

#include "model/copiermapping.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TSource;
struct MappingChoice;

// The state of the symbol mapping dialog: the master symbols not yet paired, the slave symbols
// not yet paired, the pairs, what is selected in each list and which buttons are enabled. Each
// symbol is paired at most once: a pair takes its two symbols out of the lists and deleting the
// pair gives them back. Pure: the dialog draws it.
class SymbolMappingModel final
{
public:
    // Empties every list, then fills the symbol lists in the sources' order and selects the
    // first entry of each.
    void open(const QStringList &masterSymbols, const QStringList &slaveSymbols);
    // The pairs stored in a master group's lines for the slave source and group: every shown
    // pair first goes back to the symbol lists; then the stored ones whose two symbols are both
    // listed (exact text) are added, from the last line to the first.
    void loadStored(const QStringList &groupParams, int pkSlaveSource, const QString &slaveGroup);
    // A master symbol selected: the suggested slave symbol is selected. False (the caller beeps)
    // when there is none; the slave selection then stays.
    bool selectMaster(int index);
    void selectSlave(int index);
    void selectPair(int index);
    // Pairs the selected symbols; false when either is missing or the add button is off.
    bool add();
    // Gives the selected pair's symbols back; false without a selected pair.
    bool remove();

    const QStringList &masterSymbols() const { return m_master; }
    const QStringList &slaveSymbols() const { return m_slave; }
    const std::vector<SymbolPair> &pairs() const { return m_pairs; }
    QStringList pairTexts() const;
    int masterSelected() const { return m_masterSel; }
    int slaveSelected() const { return m_slaveSel; }
    int pairSelected() const { return m_pairSel; }
    bool addEnabled() const { return m_addEnabled; }
    bool deleteEnabled() const { return m_deleteEnabled; }

private:
    QStringList m_master;
    QStringList m_slave;
    std::vector<SymbolPair> m_pairs;
    int m_masterSel = -1;
    int m_slaveSel = -1;
    int m_pairSel = -1;
    bool m_addEnabled = true;
    bool m_deleteEnabled = false;
};

// "Setup mapping": the master server's symbols mapped to the slave server's for one pair of MT4
// groups. What it shows is copied from the sources when it opens, so nothing it holds can be
// freed under it while it is open.
class TFormSetupMapping final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSetupMapping)

public:
    explicit TFormSetupMapping(QWidget *parent = nullptr);
    // Fills the dialog from the two sources (the first group of each selected, its stored pairs
    // loaded) without showing it.
    void load(const TSource &master, const TSource &slave);
    // What "Save" hands back: the selected group pair and the pairs in the result order.
    MappingChoice choice() const;
    // Execure: load, show modally; the choice on "Save", none on "Cancel".
    std::optional<MappingChoice> Execure(const TSource &master, const TSource &slave);

    SymbolMappingModel &model() { return m_model; }
    // Why Save is off (either server has no MT4 groups); empty when it is on. Shown in the dialog.
    QString saveRefusal() const { return m_saveRefusal; }
    QPushButton *saveButton() const { return m_save; }
    QComboBox *masterGroups() const { return m_groupSrc; }
    QComboBox *slaveGroups() const { return m_groupDst; }
    void UpdateResult();

private:
    struct MasterGroup
    {
        int pk;
        QString name;
        QStringList params;
    };
    void redraw();

    SymbolMappingModel m_model;
    std::vector<MasterGroup> m_masterGroups;
    int m_pkSlaveSource = 0;
    QComboBox *m_groupSrc;
    QComboBox *m_groupDst;
    QListWidget *m_listSrc;
    QListWidget *m_listDst;
    QListWidget *m_listResult;
    QToolButton *m_add;
    QToolButton *m_delete;
    class QGroupBox *m_boxSrc;
    class QGroupBox *m_boxDst;
    QLabel *m_message;
    QPushButton *m_save;
    QString m_saveRefusal;
    bool m_redrawing = false;
};
