#pragma once
// The differences between two configurations, or between a configuration and
// what a device holds, grouped by table in the order of the tables. A change
// of a frame or variable opens its table window at the row when clicked.

#include "diff/ConfigurationDiff.h"
#include "editors/DataMapWindow.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TitleArea;

// Texts of the compare windows.
namespace CompareText {
enum {
    OpenCompare = 3500,      // "Compare…" in the open-configuration dialog
    OpenCompareHint = 3501,
    DeviceCompare = 3502,    // "Compare with device" in the update window
    DeviceCompareHint = 3503,
    Title = 3504,
    Description = 3505,
    GroupFirst = 3506,       // parameters, receive frames, send frames, variables: to 3509
    SameConfigurations = 3510,
    SameOnDevice = 3511,
    ChooseOther = 3512,
    Unreadable = 3513,
    Reading = 3514,
    Close = 3515,
    DeviceUnread = 3516,
    NoAnswer = 3517,
    Refused = 3518,
    Undecodable = 3519,
    ListHint = 3520,
};
}

class CompareWindow : public QDialog, public Translatable
{
    Q_OBJECT
public:
    // Opens a table at a 1-based row of the compared configuration.
    using OpenRow = std::function<void(MapTable table, int row)>;

    CompareWindow(AppContext &context, OpenRow openRow, QWidget *parent = nullptr);

    // The changes from the first side to the second; `sameText` is shown when there are none.
    // `rowsOfSecond`: a click opens the row of the second side (the first has none, or is a device).
    void setChanges(const QString &heading, const QList<ConfigurationChange> &changes, int sameText, bool rowsOfSecond = false);

    void retranslate() override;

    // The compare window of `parent`, made on first use; a click goes to `*openRow` as it is then.
    static CompareWindow *madeOnce(CompareWindow *&window, AppContext &context, const OpenRow *openRow, QWidget *parent);

    QTreeWidget *List;
    QPushButton *Btn_Close;

private:
    void onClicked(QTreeWidgetItem *item);

    AppContext &m_context;
    OpenRow m_openRow;
    TitleArea *m_title;
    QLabel *L_Heading;
    QList<ConfigurationChange> m_changes;
    int m_sameText = CompareText::SameConfigurations;
    bool m_rowsOfSecond = false;
};
