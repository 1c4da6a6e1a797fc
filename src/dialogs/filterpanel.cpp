/*
 * Links the filter store, the chosen filter and the dialog behind the toolbar's list and links.
 * The combo mirrors the store entry for entry: item 0 is "Show all" and items 1 to count are the
 * stored filters, so a combo index is always a store entry. Every change goes through the store
 * first, then the combo is refilled or retitled, applyChoice hands the chosen filter's text to
 * m_filter, and filterChanged is emitted. The dialog is built once and runs on a new filter or on
 * a copy of the chosen one, and it is given lists copied from the view's source at each run.
 */
#include "dialogs/filterpanel.h"

#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>

TPanelFilter::TPanelFilter(ConsoleSession &session, FilterMember member, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(member), m_store(FilterRegisterName(member))
{
    setObjectName(QStringLiteral("PanelFilter") + FilterRegisterName(member));
    // The lookup points into the session's group, or is null when the account has no dealing
    // group, so the chosen filter can test dealing groups without owning them.
    m_filter.setDealingGroupLookup([this](const TUserBridge &user) -> const QString * {
        const TGroupBridge *group = m_session.GetGroup_dealing(user);
        return group ? &group->name_group : nullptr;
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 6, 1);
    row->setSpacing(7);
    auto *caption = new QLabel(QStringLiteral("Filter"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ComboFilter"));
    m_combo->setFixedWidth(120);
    m_new = makeLink(QStringLiteral("New"), "Label_New");
    m_edit = makeLink(QStringLiteral("Edit"), "Label_Edit");
    m_delete = makeLink(QStringLiteral("Del"), "Label_Delete");
    row->addWidget(caption);
    row->addWidget(m_combo);
    row->addWidget(m_new);
    row->addWidget(m_edit);
    row->addWidget(m_delete);
    connect(m_combo, &QComboBox::activated, this, &TPanelFilter::chooseEntry);

    m_dialog = new TFormFilterUser(member, this);
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, QString(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // A source that leaves while the dialog is open takes its groups and accounts with it.
    connect(&m_session.sources(), &SourceList::aboutToRemoveSource, this,
            [this](TSource *source) { m_dialog->dropSource(source->PK_SOURCE); });

    // Loading comes first; otherwise the combo would hold only "Show all" and the stored choice
    // would not reach m_filter.
    m_store.load();
    fillCombo();
    applyChoice();
}

TPanelFilter::~TPanelFilter() = default;

QLabel *TPanelFilter::makeLink(const QString &text, const char *name)
{
    auto *link = new QLabel(text, this);
    link->setObjectName(QLatin1String(name));
    QFont font = link->font();
    font.setPointSize(10);
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so hover and clicks reach eventFilter through this.
    link->installEventFilter(this);
    return link;
}

bool TPanelFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *link = qobject_cast<QLabel *>(watched);
    // Only the three links are handled; any other watched object goes on to the base class
    // untouched.
    if (!link || (link != m_new && link != m_edit && link != m_delete))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        QFont font = link->font();
        font.setBold(event->type() == QEvent::Enter);
        link->setFont(font);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (link == m_new)
                newFilter();
            else if (link == m_edit)
                editFilter();
            else
                deleteFilter();
            // A left-button release is consumed once its action has run; other buttons fall
            // through to the base class.
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString TPanelFilter::entryText(const TFilter &filter)
{
    // The text is parsed here only to learn whether it is readable, and an unreadable one is
    // marked in the list.
    if (ParseFilter(FilterMember::Trades, filter.ListParam).readable)
        return filter.name_Filter;
    return filter.name_Filter + QStringLiteral(" (unreadable, hides nothing)");
}

void TPanelFilter::fillCombo()
{
    m_combo->clear();
    m_combo->addItem(QStringLiteral("Show all"));
    for (int entry = 1; entry <= m_store.count(); ++entry)
        m_combo->addItem(entryText(*m_store.filterAt(entry)));
    // With two stored filters the combo holds three items, and a selected() of 2 shows the second
    // filter.
    m_combo->setCurrentIndex(m_store.selected());
}

void TPanelFilter::applyChoice()
{
    const TFilter *chosen = m_store.filterAt(m_store.selected());
    // An entry with no filter, such as "Show all", passes null.
    m_filter.choose(chosen ? &chosen->ListParam : nullptr);
}

void TPanelFilter::chooseEntry(int entry)
{
    // The combo is set from selected() read back from the store, so it shows the entry the store
    // kept.
    m_store.select(entry);
    m_combo->setCurrentIndex(m_store.selected());
    applyChoice();
    emit filterChanged();
}

FilterDialogLists TPanelFilter::dialogLists() const
{
    FilterDialogLists lists;
    lists.symbolGroups = m_symbolGroups;
    for (const auto &group : m_session.ListGroupBridge())
        lists.dealingGroups << group->name_group;
    // Without a provider or a source, sourceKey stays -1 and only the dealing and symbol groups
    // are filled.
    const TSource *source = m_source ? m_source() : nullptr;
    if (!source)
        return lists;
    lists.sourceKey = source->PK_SOURCE;
    const auto &groups = source->ListGroupMT4().items();
    for (const auto &group : groups) {
        if (group->getShow)
            lists.mt4Groups << group->name_group;
    }
    // A source without MT4 groups (a clearing venue) lists all its accounts.
    for (const auto &user : source->ListUser()) {
        // An account whose group the source's list does not know counts as not shown.
        if (groups.empty() || source->ListGroupMT4().Show(user->PK_GROUP_MT4).value_or(false))
            lists.logins << user->Login;
    }
    return lists;
}

void TPanelFilter::newFilter()
{
    // The new filter gets its name from the store's existing names; on "Cancel" it is dropped with
    // the pointer, and the store is untouched.
    std::unique_ptr<TFilter> filter = TFilter::CreateNull(m_store.names(), m_store.registerName());
    if (!m_dialog->Execute(filter.get(), dialogLists()))
        return; // the chosen filter stays
    m_store.add(std::move(filter));
    fillCombo();
    applyChoice();
    emit filterChanged();
}

void TPanelFilter::editFilter()
{
    const int entry = m_store.selected();
    TFilter *filter = m_store.filterAt(entry);
    if (!filter)
        return;
    // The dialog edits a copy: "Cancel" leaves the stored filter as it was.
    TFilter copy = *filter;
    if (!m_dialog->Execute(&copy, dialogLists()))
        return;
    // The list may have changed while the dialog was open only through this panel.
    filter = m_store.filterAt(entry);
    if (!filter)
        return;
    // Only the name and the text are copied back; the stored filter's other fields stay as they
    // were.
    filter->name_Filter = copy.name_Filter;
    filter->ListParam = copy.ListParam;
    m_store.save(entry);
    // Only the edited item is retitled; the combo is not refilled, so its choice stays put.
    m_combo->setItemText(entry, entryText(*filter));
    applyChoice();
    emit filterChanged();
}

void TPanelFilter::deleteFilter()
{
    const int entry = m_store.selected();
    // With no filter chosen nothing is asked; the question comes only after a filter is found.
    if (!m_store.filterAt(entry) || !m_ask(QStringLiteral("Delete filter?")))
        return;
    m_store.remove(entry);
    fillCombo();
    applyChoice();
    emit filterChanged();
}
