#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// "Symbol for template": the symbols of a template's "Algo Clearing" list, one per line in a
// memo. The list stays with the window between openings until SetSymbol replaces it.
class TFormInputSymbol final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormInputSymbol)

public:
    explicit TFormInputSymbol(QWidget *parent = nullptr);

    void SetSymbol(const QStringList &symbols);
    QStringList GetSymbol() const { return m_listSymbol; }
    // Shows the list and runs the window; true when it was closed by "Save", which takes the
    // memo's symbols as the list.
    bool Execute();

    QPlainTextEdit *memo() const { return m_memo; }
    // "Save": the memo's symbols become the list and the window closes as confirmed.
    void BitBtnSaveClick();

private:
    QStringList m_listSymbol;
    QPlainTextEdit *m_memo;
};
