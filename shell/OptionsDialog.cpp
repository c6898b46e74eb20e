/*
 * Builds three tabs (language, connection and settings) whose widgets are loaded from the program
 * state at each showing and written back only in onOkClicked. Languages are the .lng files in the
 * state's language folders, shown six to a page on flag buttons. Picking one asks for
 * confirmation, reloads the context's language table and retranslates at once, while only
 * languageInUse records the pick until OK. The connection tab ties its update options to the
 * internet box and asks the version service on demand, showing a link to the download page when a
 * newer version is offered.
 */
#include "shell/OptionsDialog.h"

#include "app/MakerSite.h"
#include "app/VersionCheck.h"
#include "app/VersionService.h"
#include "ui/Look.h"
#include "ui/Modal.h"
#include "ui/TitleArea.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys the context's text method looks up; the language-change question is built from three of
// them placed around the two language names.
enum Text {
    TxtTitle = 300,
    TxtDescription = 301,
    TxtLanguagePage = 302,
    TxtConnectionPage = 303,
    TxtSelectedLanguage = 304,
    TxtPage = 305,
    TxtPageOf = 306,
    TxtPrevious = 307,
    TxtNext = 308,
    TxtEnableInternet = 309,
    TxtCheckAtStart = 310,
    TxtCheckNow = 311,
    TxtOk = 312,
    TxtCancel = 313,
    TxtNewVersion = 314,
    TxtNoUpdate = 315,
    TxtChangeFrom = 316,
    TxtChangeTo = 317,
    TxtChangeEnd = 318,
    TxtSettingsPage = 319,
    TxtJumpTable = 320,
    TxtAutoSize = 321,
};

// Side of a flag in pixels; used for the icon size, the scaling of each picture and the slot
// buttons' minimum height of 56.
constexpr int FlagSize = 48;
const QString LanguageSuffix = QStringLiteral(".lng");

// Cuts the suffix by length alone: French.lng gives French. Callers pass only names that matched
// the case-sensitive *.lng filter, so the suffix is always there.
QString languageName(const QString &fileName)
{
    return fileName.left(fileName.size() - LanguageSuffix.size());
}

} // namespace

// m_changeLanguage may be empty; pickLanguage then retranslates only this dialog.
OptionsDialog::OptionsDialog(AppContext &context, std::function<void()> changeLanguage, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_changeLanguage(std::move(changeLanguage))
{
    setObjectName(QStringLiteral("FSoftOptions"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_title = new TitleArea(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PC_Options"));
    TS_Language = buildLanguagePage();
    TS_Con_Options = buildConnectionPage();
    TS_Soft_Settings = buildSettingsPage();
    // Tabs are added with empty labels that retranslate fills in; this order fixes the indices 0,
    // 1 and 2 it uses.
    m_pages->addTab(TS_Language, QString());
    m_pages->addTab(TS_Con_Options, QString());
    m_pages->addTab(TS_Soft_Settings, QString());

    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // OK copies the widgets into the state before accepting; Cancel rejects without copying
    // anything.
    connect(Btn_OK, &QPushButton::clicked, this, &OptionsDialog::onOkClicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(m_title);
    layout->addWidget(m_pages, 1);
    layout->addLayout(Widgets::buttonStrip({Btn_OK, Btn_Cancel}));

    Look::fixSize(*this, 509, 373);
    retranslate();
}

QWidget *OptionsDialog::buildLanguagePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Language"));
    L_Sel_Lang = new QLabel(page);
    L_Sel_Lang->setObjectName(QStringLiteral("L_Sel_Lang"));
    QFont bold = L_Sel_Lang->font();
    bold.setBold(true);
    L_Sel_Lang->setFont(bold);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    // The six slot buttons are made once; showLanguagePage relabels or hides them for each page.
    for (int slot = 0; slot < SlotsPerPage; ++slot) {
        auto *b = new QToolButton(page);
        b->setObjectName(QStringLiteral("Btn_Lang_%1").arg(slot + 1));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(FlagSize, FlagSize));
        b->setMinimumSize(180, FlagSize + 8);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setAutoRaise(true);
        // Each button captures only its slot index; pickLanguage turns that into a language using
        // the page shown at the moment of the click.
        connect(b, &QToolButton::clicked, this, [this, slot] { pickLanguage(slot); });
        m_slots[slot] = b;
        // Slots 1 to 3 run down the left column, 4 to 6 down the right.
        grid->addWidget(b, slot % 3, slot / 3);
    }

    L_Page_Lang = new QLabel(page);
    L_Page_Lang->setObjectName(QStringLiteral("L_Page_Lang"));
    Btn_Prev = new QPushButton(page);
    Btn_Prev->setObjectName(QStringLiteral("Btn_Prev"));
    Btn_Next = new QPushButton(page);
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    connect(Btn_Prev, &QPushButton::clicked, this, [this] {
        // Previous works from page 2 on, and Next while a later page exists: with 3 pages, Next
        // works on pages 1 and 2.
        if (languagePage >= 2)
            showLanguagePage(--languagePage);
    });
    connect(Btn_Next, &QPushButton::clicked, this, [this] {
        if (pageCount() >= languagePage + 1)
            showLanguagePage(++languagePage);
    });
    auto *paging = new QHBoxLayout;
    paging->addWidget(Btn_Prev);
    paging->addStretch();
    paging->addWidget(L_Page_Lang);
    paging->addStretch();
    paging->addWidget(Btn_Next);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(L_Sel_Lang);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(paging);
    return page;
}

QWidget *OptionsDialog::buildConnectionPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Con_Options"));
    CB_En_Con = new QCheckBox(page);
    CB_En_Con->setObjectName(QStringLiteral("CB_En_Con"));
    CB_Update = new QCheckBox(page);
    CB_Update->setObjectName(QStringLiteral("CB_Update"));
    Btn_Check_Update = new QPushButton(page);
    Btn_Check_Update->setObjectName(QStringLiteral("Btn_Check_Update"));
    LL_Check_Update = new QLabel(page);
    LL_Check_Update->setObjectName(QStringLiteral("LL_Check_Update"));
    // Rich text, so the new-version message can be a link; its target is ignored, and activating
    // it opens downloadPageUrl.
    LL_Check_Update->setTextFormat(Qt::RichText);
    connect(LL_Check_Update, &QLabel::linkActivated, this, [] { Modal::openUrl(downloadPageUrl()); });
    // Both boxes go through updateCheckBoxes so the enabled states follow each click.
    connect(CB_En_Con, &QCheckBox::clicked, this, &OptionsDialog::updateCheckBoxes);
    connect(CB_Update, &QCheckBox::clicked, this, &OptionsDialog::updateCheckBoxes);
    connect(Btn_Check_Update, &QPushButton::clicked, this, &OptionsDialog::onCheckUpdateClicked);

    auto *indented = new QHBoxLayout;
    indented->addSpacing(22);
    indented->addWidget(CB_Update);
    auto *check = new QHBoxLayout;
    check->addWidget(Btn_Check_Update);
    check->addWidget(LL_Check_Update);
    check->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(CB_En_Con);
    layout->addLayout(indented);
    layout->addSpacing(12);
    layout->addLayout(check);
    layout->addStretch();
    return page;
}

QWidget *OptionsDialog::buildSettingsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Soft_Settings"));
    CB_Soft_Set_Jump_Table = new QCheckBox(page);
    CB_Soft_Set_Jump_Table->setObjectName(QStringLiteral("CB_Soft_Set_Jump_Table"));
    CB_DoubleClick_Auto_Size = new QCheckBox(page);
    CB_DoubleClick_Auto_Size->setObjectName(QStringLiteral("CB_DoubleClick_Auto_Size"));
    connect(CB_Soft_Set_Jump_Table, &QCheckBox::clicked, this, &OptionsDialog::updateCheckBoxes);
    connect(CB_DoubleClick_Auto_Size, &QCheckBox::clicked, this, &OptionsDialog::updateCheckBoxes);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(CB_Soft_Set_Jump_Table);
    layout->addWidget(CB_DoubleClick_Auto_Size);
    layout->addStretch();
    return page;
}

void OptionsDialog::retranslate()
{
    const AppContext &c = m_context;
    setWindowTitle(c.text(TxtTitle));
    m_title->setDescription(c.text(TxtDescription));
    // These indices follow the order in which the constructor added the pages.
    m_pages->setTabText(0, c.text(TxtLanguagePage));
    m_pages->setTabText(1, c.text(TxtConnectionPage));
    m_pages->setTabText(2, c.text(TxtSettingsPage));
    Btn_Prev->setText(c.text(TxtPrevious));
    Btn_Next->setText(c.text(TxtNext));
    CB_En_Con->setText(c.text(TxtEnableInternet));
    CB_Update->setText(c.text(TxtCheckAtStart));
    Btn_Check_Update->setText(c.text(TxtCheckNow));
    CB_Soft_Set_Jump_Table->setText(c.text(TxtJumpTable));
    CB_DoubleClick_Auto_Size->setText(c.text(TxtAutoSize));
    Btn_OK->setText(c.text(TxtOk));
    Btn_Cancel->setText(c.text(TxtCancel));
    showPageTexts();
    // The update label is rewritten only while it shows, which means after a check during this
    // showing; m_updateFound chooses link or plain text, and both are HTML-escaped because the
    // label is rich text.
    if (LL_Check_Update->isVisibleTo(this)) {
        LL_Check_Update->setText(m_updateFound
                                     ? QStringLiteral("<a href=\"#\">%1</a>").arg(c.text(TxtNewVersion).toHtmlEscaped())
                                     : c.text(TxtNoUpdate).toHtmlEscaped());
    }
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const ProgramState &s = m_context.state;
    // Everything is reloaded from the state at each showing, so edits left by a cancelled visit
    // are dropped; languageInUse starts as the stored language.
    languageInUse = s.language;
    listLanguages();
    LL_Check_Update->hide();
    m_pages->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(s.internetEnabled);
    CB_Update->setChecked(s.updateEnabled);
    CB_Soft_Set_Jump_Table->setChecked(s.jumpToNextField);
    CB_DoubleClick_Auto_Size->setChecked(s.doubleClickAutoSize);
    // Needed after the boxes are set, since setChecked does not emit clicked.
    updateCheckBoxes();
    Look::centre(*this);
}

void OptionsDialog::listLanguages()
{
    languageFiles.clear();
    // The user's folder and, when installed, the shipped one: a name is listed once.
    for (const QString &folder : m_context.state.languageFolders()) {
        // Matches regular and hidden files whose names end in .lng in exactly that case.
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*") + LanguageSuffix}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
        for (const QFileInfo &file : files) {
            // The first folder that holds a name supplies it; the same name in a later folder adds
            // nothing.
            if (!languageFiles.contains(file.fileName()))
                languageFiles << file.fileName();
        }
    }
    std::sort(languageFiles.begin(), languageFiles.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Every listing starts again at page 1.
    languagePage = 1;
    showLanguagePage(languagePage);
}

int OptionsDialog::pageCount() const
{
    // Rounds up: 13 files give (13 + 5) / 6 = 3 pages, and 12 give 2.
    return int((languageFiles.size() + SlotsPerPage - 1) / SlotsPerPage);
}

void OptionsDialog::showPageTexts()
{
    const AppContext &c = m_context;
    // Shows languageInUse, so a pick is visible here before OK stores it.
    L_Sel_Lang->setText(c.text(TxtSelectedLanguage) + languageInUse);
    L_Page_Lang->setText(c.text(TxtPage) + QString::number(languagePage) + c.text(TxtPageOf) + QString::number(pageCount()));
}

void OptionsDialog::showLanguagePage(int page)
{
    showPageTexts();
    // The buttons are hidden at the ends rather than disabled; the click handlers check the bounds
    // again.
    Btn_Prev->setVisible(page != 1);
    Btn_Next->setVisible(page != pageCount());

    const QStringList folders = m_context.state.languageFolders();
    for (int slot = 0; slot < SlotsPerPage; ++slot) {
        QToolButton *b = m_slots[slot];
        // Page 2, slot 3 gives entry 9; entries past the end hide their button, so a last page
        // holding two languages shows two buttons.
        const int entry = (page - 1) * SlotsPerPage + slot;
        if (entry < 0 || entry >= languageFiles.size()) {
            b->hide();
            continue;
        }
        const QString name = languageName(languageFiles[entry]);
        b->setText(name);
        b->setAccessibleName(name);
        QPixmap flag;
        // The language's own .bmp is tried first, then DefaultFlag.bmp, each through firstFileIn
        // over the language folders; a file that is found but fails to load lets the next picture
        // be tried.
        for (const QString &picture : {name + QStringLiteral(".bmp"), QStringLiteral("DefaultFlag.bmp")}) {
            const QString path = firstFileIn(folders, picture);
            if (!path.isEmpty() && flag.load(path))
                break;
        }
        // With neither picture loaded the button gets no icon; otherwise the flag is stretched to
        // 48 by 48 whatever its proportions.
        b->setIcon(flag.isNull() ? QIcon() : QIcon(flag.scaled(FlagSize, FlagSize, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation)));
        b->show();
    }
}

void OptionsDialog::pickLanguage(int slot)
{
    // Same mapping as showLanguagePage, so a slot means the language it shows; entries past the
    // end of the list are ignored.
    const int entry = (languagePage - 1) * SlotsPerPage + slot;
    if (entry < 0 || entry >= languageFiles.size())
        return;
    const AppContext &c = m_context;
    const QString chosen = languageName(languageFiles[entry]);
    // "From" names the language the windows speak, which after a cancelled
    // pick is not the stored one.
    const QString question =
        c.text(TxtChangeFrom) + c.lang.language() + c.text(TxtChangeTo) + chosen + c.text(TxtChangeEnd);
    // Declining leaves the table, the labels and languageInUse unchanged.
    if (!Modal::askYesNo(this, question))
        return;

    languageInUse = chosen;
    // The table follows the pick at once; the stored language changes only with OK.
    ProgramState &s = m_context.state;
    // s.language holds the pick only for the load and is restored right after, so the stored
    // language changes only in onOkClicked.
    const QString stored = s.language;
    s.language = chosen;
    m_context.lang.load(s.languageFolders(), s.language);
    s.language = stored;
    // With a callback, translating the windows is left to it.
    if (m_changeLanguage)
        m_changeLanguage();
    else
        retranslate();
    // Run again so the labels show languageInUse and the current page whichever path translated.
    showPageTexts();
}

void OptionsDialog::updateCheckBoxes()
{
    // Update-at-start is usable only with internet enabled, and Check now only when that box is
    // usable and ticked; a disabled box keeps its tick, and onOkClicked stores it as it stands.
    CB_Update->setEnabled(CB_En_Con->isChecked());
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void OptionsDialog::checkVersion(std::function<void(bool newer)> done)
{
    // The answer comes later through the callback; done then learns whether the reply names a
    // version newer than Device::SoftwareVersion.
    VersionService::askVersionService(versionServiceUrl(), this, [done = std::move(done)](const QString &reply) {
        done(isNewerVersion(reply, Device::SoftwareVersion));
    });
}

void OptionsDialog::onCheckUpdateClicked()
{
    // The label is filled and shown only when the reply arrives; m_updateFound keeps the result so
    // retranslate can redo the text in another language.
    checkVersion([this](bool newer) {
        m_updateFound = newer;
        const AppContext &c = m_context;
        LL_Check_Update->setText(m_updateFound
                                     ? QStringLiteral("<a href=\"#\">%1</a>").arg(c.text(TxtNewVersion).toHtmlEscaped())
                                     : c.text(TxtNoUpdate).toHtmlEscaped());
        LL_Check_Update->show();
    });
}

void OptionsDialog::onOkClicked()
{
    ProgramState &s = m_context.state;
    // The only place where the picked language becomes the stored one.
    s.language = languageInUse;
    s.internetEnabled = CB_En_Con->isChecked();
    s.updateEnabled = CB_Update->isChecked();
    s.jumpToNextField = CB_Soft_Set_Jump_Table->isChecked();
    s.doubleClickAutoSize = CB_DoubleClick_Auto_Size->isChecked();
    accept();
}
