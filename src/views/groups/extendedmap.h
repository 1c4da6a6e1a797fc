#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

// "Extended map symbol": the extended patterns of one clearing source of a group. The patterns
// are edited here; the caller writes them into the group setup's working copy on "Save".
class TFormExtended final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormExtended)

public:
    explicit TFormExtended(QWidget *parent = nullptr);

    void setPatterns(const QStringList &patterns);
    QStringList patterns() const;
    // Modal; the patterns on "Save", none on "Cancel".
    std::optional<QStringList> Execute(const QStringList &patterns);

    // The buttons' actions.
    void addPattern();    // appends "*=>*" and selects it
    void deletePattern(); // the selected pattern
    QListWidget *list() const { return m_list; }
    QLineEdit *editor() const { return m_edit; }

private:
    QListWidget *m_list;
    QLineEdit *m_edit;
};
