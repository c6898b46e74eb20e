/*
 * Lists the configuration names found under the state's projects folder and keeps the selected one
 * in chosenName, which is read once the dialog is accepted. fillList runs at every showing, so the
 * list follows the folder and preselects the open configuration. The compare button reads the
 * chosen configuration and the folder that chooseOther returns, compares their contents and shows
 * the differences in the window that compareWindow gives back. retranslate also reaches that
 * window through m_compare once it holds one.
 */
#include "shell/OpenConfigurationDialog.h"

#include "app/Configurations.h"
#include "ui/Modal.h"
#include "ui/Look.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
enum Text {
    TxtTitle = 200,
    TxtDescription = 201,
    TxtList = 202,
    TxtOk = 203,
    TxtCancel = 204,
    TxtListHint = 205,
    TxtOkHint = 206,
    TxtCancelHint = 207,
};
}

OpenConfigurationDialog::OpenConfigurationDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , ListBox1(new QListWidget(this))
    , Btn_OK(new QPushButton(this))
    , Btn_Cancel(new QPushButton(this))
    , Btn_Compare(new QPushButton(this))
    , m_context(context)
    , m_title(new TitleArea(this))
    , Label1(new QLabel(this))
{
    setObjectName(QStringLiteral("FOpenConf"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Compare->setObjectName(QStringLiteral("Btn_Compare"));
    connect(Btn_Compare, &QPushButton::clicked, this, &OpenConfigurationDialog::onCompareClicked);
    // The default chooser starts in the projects folder; an empty result means the comparison is
    // cancelled.
    chooseOther = [this] {
        return QFileDialog::getExistingDirectory(this, m_context.text(CompareText::ChooseOther), m_context.state.projectsFolder);
    };
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(ListBox1);

    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // chosenName follows the current row; rows outside m_names, such as -1 when no row is current,
    // leave it unchanged.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_names.size())
            chosenName = m_names[row];
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 12);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    layout->addWidget(Label1);
    // Stretch factor 1 gives any extra height to the list when the dialog is resized.
    layout->addWidget(ListBox1, 1);
    layout->addLayout(Widgets::buttonStrip({Btn_OK, Btn_Cancel, Btn_Compare}));

    resize(377, 351);
    retranslate();
}

void OpenConfigurationDialog::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    Label1->setText(c.text(TxtList));
    Widgets::setHint(ListBox1, c.text(TxtListHint));
    Widgets::setCaption(Btn_OK, c.text(TxtOk), c.text(TxtOkHint));
    Widgets::setCaption(Btn_Cancel, c.text(TxtCancel), c.text(TxtCancelHint));
    // The compare button's texts use CompareText keys rather than this dialog's own.
    Widgets::setCaption(Btn_Compare, c.text(CompareText::OpenCompare), c.text(CompareText::OpenCompareHint));
    // m_compare starts null, so there is nothing to retranslate until it holds a window.
    if (m_compare)
        m_compare->retranslate();
}

CompareWindow *OpenConfigurationDialog::compareWindow()
{
    return CompareWindow::madeOnce(m_compare, m_context, &openRow, this);
}

void OpenConfigurationDialog::onCompareClicked()
{
    // With no configuration chosen (for instance an empty projects folder) there is nothing to
    // compare.
    if (chosenName.isEmpty())
        return;
    // A null chooseOther counts the same as a cancelled choice.
    const QString other = chooseOther ? chooseOther() : QString();
    if (other.isEmpty())
        return;
    const QString chosen = QDir(m_context.state.projectsFolder).filePath(chosenName);
    const ContentRead from = readContent(chosen);
    // The other side is read only after the chosen one succeeded, so the error shown is always the
    // chosen side's when that read failed, otherwise the other side's.
    const ContentRead to = from.ok() ? readContent(other) : ContentRead{};
    if (!from.ok() || !to.ok()) {
        Modal::showError(this, m_context.text(CompareText::Unreadable) + u'\n' + (from.ok() ? to.error : from.error));
        return;
    }
    CompareWindow *window = compareWindow();
    // The heading lists the chosen path first, then the other, both in the platform's separators.
    window->setChanges(QStringLiteral("%1  \u2192  %2").arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(other)),
                       compareContents(*from.content, *to.content), CompareText::SameConfigurations);
    Modal::exec(*window);
}

void OpenConfigurationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is rebuilt on each showing, so folders added or removed since the last one are
    // reflected.
    fillList();
    ListBox1->setFocus();
    Look::centre(*this);
}

void OpenConfigurationDialog::fillList()
{
    const ProgramState &s = m_context.state;
    m_names = configurationNames(s.projectsFolder);
    // Cleared before the list changes, so a name from an earlier showing cannot outlive a folder
    // that was removed.
    chosenName.clear();
    ListBox1->clear();
    ListBox1->addItems(m_names);

    const QString open = configurationNameOf(s.projectsFolder, s.configurationPath);
    // With names {A, B, C} and B open, row is 1; when indexOfConfiguration gives a negative row
    // the first name is taken, and with no names the row stays negative and chosenName stays
    // empty.
    int row = indexOfConfiguration(m_names, open);
    if (row < 0 && !m_names.isEmpty())
        row = 0;
    if (row >= 0) {
        ListBox1->setCurrentRow(row);
        // Set here directly rather than relying on currentRowChanged having fired.
        chosenName = m_names[row];
    }
}
