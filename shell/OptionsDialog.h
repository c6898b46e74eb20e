#pragma once
// The software options: the language, the program's internet use and update
// check, and two table-editing conveniences. A picked language takes effect in
// every window at once; it becomes the stored language only with OK.

#include "ui/AppContext.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class TitleArea;

class OptionsDialog : public QDialog, public Translatable
{
    Q_OBJECT
public:
    static constexpr int SlotsPerPage = 6;

    // `changeLanguage` re-translates every window (the main window's changeLanguage).
    OptionsDialog(AppContext &context, std::function<void()> changeLanguage, QWidget *parent = nullptr);

    void retranslate() override;

    void listLanguages();
    void showLanguagePage(int page);
    void updateCheckBoxes();
    int pageCount() const;
    // Asks to change to the language of `slot` (0..5) of the page shown.
    void pickLanguage(int slot);

    // Asks the version service; `done` gets true when it offers a newer version.
    void checkVersion(std::function<void(bool newer)> done);
    void onCheckUpdateClicked();
    void onOkClicked();

    QStringList languageFiles;
    int languagePage = 1;
    QString languageInUse;

    QTabWidget *m_pages;
    QWidget *TS_Language;
    QWidget *TS_Con_Options;
    QWidget *TS_Soft_Settings;
    QLabel *L_Sel_Lang;
    QLabel *L_Page_Lang;
    std::array<QToolButton *, SlotsPerPage> m_slots{};
    QPushButton *Btn_Prev;
    QPushButton *Btn_Next;
    QCheckBox *CB_En_Con;
    QCheckBox *CB_Update;
    QPushButton *Btn_Check_Update;
    QLabel *LL_Check_Update;
    QCheckBox *CB_Soft_Set_Jump_Table;
    QCheckBox *CB_DoubleClick_Auto_Size;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPageTexts();
    QWidget *buildLanguagePage();
    QWidget *buildConnectionPage();
    QWidget *buildSettingsPage();

    AppContext &m_context;
    std::function<void()> m_changeLanguage;
    TitleArea *m_title;
    bool m_updateFound = false;
};
