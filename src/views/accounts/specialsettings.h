#pragma once

#include "session/accountactions.h"
#include "session/actionresult.h"

#include <QDialog>

#include <array>

class DbSession;
class ManagerRights;
class QSpinBox;
class SourceList;

// The special settings: the scalper thresholds and the equity ratio, as fields with their ranges.
// Opens on the stored values; Save stores all five through the session's checked action, which
// recomputes the flags whose thresholds changed.
class SpecialSettingsModel final
{
public:
    struct Field
    {
        const char *group; // "Scalper" or "Profit"
        const char *label;
        const char *unit; // may be empty
        int minimum;
        int maximum;
        int SpecialSettingsValues::*value;
    };
    static const std::array<Field, 5> &fields();

    SpecialSettingsModel() : m_values(SpecialSettingsValues::FromLocalSettings()) {}

    const SpecialSettingsValues &values() const { return m_values; }
    int value(int field) const;
    // Kept within the field's range.
    void setValue(int field, int value);

    ActionResult save(const ManagerRights &rights, DbSession *db, SourceList &sources) const;

private:
    SpecialSettingsValues m_values;
};

// The dialog itself ("Special Settings"): one spin box per field, "Save" and "Cancel".
class TFormSpecialSettings final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSpecialSettings)

public:
    TFormSpecialSettings(const ManagerRights &rights, DbSession *db, SourceList &sources,
                         QWidget *parent = nullptr);
    SpecialSettingsModel &model() { return m_model; }
    QSpinBox *field(int index) const { return m_fields[std::size_t(index)]; }
    // "Save": stores and closes with OK, or says why not and stays open.
    void saveClicked();
    ActionResult lastResult() const { return m_result; }

private:
    const ManagerRights &m_rights;
    DbSession *m_db;
    SourceList &m_sources;
    SpecialSettingsModel m_model;
    std::array<QSpinBox *, 5> m_fields{};
    ActionResult m_result = ActionResult::NotSaved;
};
