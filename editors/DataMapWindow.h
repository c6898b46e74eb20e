#pragma once
// The map window: the 2000 positions of the data array as a grid coloured by
// use, a legend, and the integrity warnings beside it. Hovering a cell names
// its users; a click on a cell or a warning opens the table window at the row.
// It reads the table files of the open configuration whenever it is shown,
// after a table window it opened closes, and when the files change on disk.

#include "datamap/DataMap.h"
#include "datamap/MapPicture.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <functional>
#include <optional>

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class TableWindow;
class TitleArea;

enum class MapTable { OpcUa, Receive, Send };

// Shows a table window modally with the cell at `row` and `column` current.
void showTableAtRow(TableWindow &window, int row, int column = 1);
// The icon of the main window's button that opens the map.
QIcon dataMapIcon(int size);

// The grid of cells; its picture is MapPicture's.
class DataMapGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CellSize = 12;

    explicit DataMapGrid(QWidget *parent = nullptr);
    void setUses(std::vector<MapPicture::Use> uses);
    void setMarked(QList<int> positions);
    const std::vector<MapPicture::Use> &uses() const { return m_uses; }
    QRectF area() const;
    // The text of a cell's tool tip; set by the window.
    std::function<QString(int position)> toolTipOf;

    QSize sizeHint() const override;

signals:
    void positionClicked(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::vector<MapPicture::Use> m_uses;
    QList<int> m_marked;
};

class DataMapWindow : public QDialog, public Translatable
{
    Q_OBJECT
public:
    // Opens a table window at a 1-based row and a column of its grid, and returns when it closes.
    using OpenRow = std::function<void(MapTable table, int row, int column)>;

    DataMapWindow(AppContext &context, OpenRow openRow, QWidget *parent = nullptr);

    void retranslate() override;
    // Reads the open configuration's files again.
    void refresh();

    // A cell's users, one per line.
    QString usersText(int position) const;
    // Opens the first user of a position (a menu when it has several).
    void openPosition(int position);
    // Opens the first row of the issue at `index` of the warnings list.
    void openIssue(int index);

    // Writes the picture as SVG or PNG (atomically); the reason on failure.
    std::optional<QString> exportPicture(const QString &path, bool svg) const;

    const DataMap::Analysis &analysis() const { return m_analysis; }
    DataMapGrid *grid() const { return m_grid; }
    QListWidget *warnings() const { return m_warnings; }

    QPushButton *Btn_Png;
    QPushButton *Btn_Svg;
    QPushButton *Btn_Report;
    QPushButton *Btn_Replay;
    QPushButton *Btn_Close;
    // Opens the replay of a CAN log; the button is hidden while unset.
    std::function<void()> openReplay;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void open(MapTable table, int row, int column = 1);
    void exportAs(bool svg);
    void report();
    void watchFiles();

    AppContext &m_context;
    OpenRow m_openRow;
    DataMap::Analysis m_analysis;
    TitleArea *m_title;
    DataMapGrid *m_grid;
    QWidget *m_legend;
    QList<QLabel *> m_legendLabels;
    QLabel *L_Warnings;
    QListWidget *m_warnings;
    QFileSystemWatcher *m_watcher;
    QTimer *m_reload;
};
