/*
 * Shows a list of ConfigurationChange entries in a tree, with one top-level group per table area
 * and each change as a child carrying its index into m_changes. setChanges stores the changes,
 * heading, empty-list text and row side, so retranslate can rebuild the tree in a new language. A
 * click on a frame or variable change picks a row and passes it, with the area's table, to
 * m_openRow.
 */
#include "editors/CompareWindow.h"

#include "ui/Look.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The group of a change's area, in the order of the tables; the table it opens.
constexpr const char *Areas[] = {"parameters", "receive", "send", "variable"};
// Indexed like Areas. The parameters entry is never reached, because onClicked returns for group
// 0, and variables open the OPC UA table.
constexpr MapTable TableOfArea[] = {MapTable::OpcUa, MapTable::Receive, MapTable::Send, MapTable::OpcUa};
// The role under which each change item keeps its index in m_changes; group items and the
// empty-list item have none.
constexpr int ChangeRole = Qt::UserRole + 1;

int groupOf(const QString &area)
{
    for (int g = 0; g < 4; ++g) {
        if (area == QLatin1String(Areas[g]))
            return g;
    }
    // An area not found in Areas falls into the parameters group, whose changes open nothing.
    return 0;
}

} // namespace

CompareWindow::CompareWindow(AppContext &context, OpenRow openRow, QWidget *parent)
    : QDialog(parent)
    , List(new QTreeWidget(this))
    , Btn_Close(new QPushButton(this))
    , m_context(context)
    , m_openRow(std::move(openRow))
    , m_title(new TitleArea(this))
    , L_Heading(new QLabel(this))
{
    setObjectName(QStringLiteral("FCompare"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    List->setObjectName(QStringLiteral("List"));
    List->setHeaderHidden(true);
    List->setRootIsDecorated(true);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    L_Heading->setObjectName(QStringLiteral("L_Heading"));
    L_Heading->setWordWrap(true);
    L_Heading->setBuddy(List);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    // Both a click and keyboard activation reach onClicked.
    connect(List, &QTreeWidget::itemActivated, this, &CompareWindow::onClicked);
    connect(List, &QTreeWidget::itemClicked, this, &CompareWindow::onClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 12);
    layout->addWidget(m_title);
    layout->addWidget(L_Heading);
    layout->addWidget(List, 1);
    layout->addLayout(Widgets::buttonStrip({Btn_Close}));
    resize(620, 460);
    retranslate();
}

CompareWindow *CompareWindow::madeOnce(CompareWindow *&window, AppContext &context, const OpenRow *openRow, QWidget *parent)
{
    if (!window) {
        // The lambda keeps the pointer, not a copy, and calls *openRow at click time, so a
        // function set after the window is made is used. An empty one makes the click do nothing,
        // and the pointed-to function must outlive the window.
        window = new CompareWindow(context, [openRow](MapTable table, int row) {
            if (*openRow)
                (*openRow)(table, row);
        }, parent);
    }
    return window;
}

void CompareWindow::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(CompareText::Title));
    m_title->setDescription(c.text(CompareText::Description));
    Widgets::setHint(List, c.text(CompareText::ListHint));
    Widgets::setCaption(Btn_Close, c.text(CompareText::Close), c.text(CompareText::Close));
    // The heading is kept as last given and the stored changes are laid out again, so group names
    // and the empty-list text follow the new language; the constructor's call shows the "same"
    // text for no changes.
    setChanges(L_Heading->text(), m_changes, m_sameText, m_rowsOfSecond);
}

void CompareWindow::setChanges(const QString &heading, const QList<ConfigurationChange> &changes, int sameText, bool rowsOfSecond)
{
    m_changes = changes;
    m_sameText = sameText;
    m_rowsOfSecond = rowsOfSecond;
    L_Heading->setText(heading);
    List->clear();
    if (changes.isEmpty()) {
        List->addTopLevelItem(new QTreeWidgetItem(QStringList{m_context.text(sameText)}));
        return;
    }
    // Groups are made when their first change is met, so they appear in the order of the changes,
    // which compareContents gives in table order.
    QTreeWidgetItem *groups[4] = {};
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const int g = groupOf(changes[i].area);
        if (!groups[g]) {
            groups[g] = new QTreeWidgetItem(QStringList{m_context.text(CompareText::GroupFirst + g)});
            List->addTopLevelItem(groups[g]);
        }
        auto *item = new QTreeWidgetItem(groups[g], QStringList{changeLine(changes[i])});
        item->setData(0, ChangeRole, int(i));
    }
    List->expandAll();
}

void CompareWindow::onClicked(QTreeWidgetItem *item)
{
    const QVariant index = item ? item->data(0, ChangeRole) : QVariant();
    // Group items and the empty-list item carry no index and are ignored.
    if (!index.isValid() || !m_openRow)
        return;
    const ConfigurationChange &c = m_changes[index.toInt()];
    // A removed rule has no newRow and an added one no oldRow, so the other side's row stands in:
    // with rowsOfSecond, a change with newRow 0 and oldRow 5 opens row 5.
    const int row = m_rowsOfSecond ? (c.newRow ? c.newRow : c.oldRow) : (c.oldRow ? c.oldRow : c.newRow);
    const int g = groupOf(c.area);
    if (g == 0 || row <= 0)
        return; // the parameters have no table rows
    m_openRow(TableOfArea[g], row);
}
