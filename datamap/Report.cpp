/*
 * Builds a PDF report of a configuration folder: the three tables as their windows show them, the
 * communication parameters the compiler takes, the data-array picture, the integrity issues and
 * the state of the two compiled images. renderReport first refuses a folder whose table files or
 * images cannot be read, then gathers everything into Contents, and only after that lays it out.
 * Layout runs twice over the same Contents through lay: a measuring pass that draws nothing and
 * counts pages, then a drawing pass that knows the total for every footer. writeReport renders
 * into memory and saves the bytes in a single step.
 */
#include "datamap/Report.h"

#include "common/Checksum.h"
#include "common/FileAccess.h"
#include "compiler/ImageCompiler.h"
#include "datamap/DataMap.h"
#include "datamap/MapPicture.h"
#include "model/CanFrames.h"
#include "model/ConfigurationCheck.h"
#include "model/OpcUaVariables.h"
#include "model/TableHeaders.h"
#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Language indices; several are format strings whose %1 and %2 are filled with arg, as TxtPage
// takes the page number and the page count.
enum Text {
    TxtNoIssues = 3259,
    TxtReportTitle = 3233,
    TxtConfiguration = 3234,
    TxtDate = 3235,
    TxtProgramVersion = 3236,
    TxtCommunication = 3237,
    TxtVariables = 3238,
    TxtReceive = 3239,
    TxtSend = 3240,
    TxtMap = 3241,
    TxtIssues = 3242,
    TxtImages = 3243,
    TxtImage = 3244,
    TxtNotCompiled = 3245,
    TxtBitRate = 3246, // to TxtNtpTime = 3253, in parameter order
    TxtPage = 3254,
    TxtParameter = 3867,
    TxtValue = 3868,
    TxtSeconds = 3869,
    TxtMilliseconds = 3874,
    TxtBytes = 3875,
};

using Row = QStringList;

// A titled table of strings whose first cell in each row is the 1-based row number.
struct Table
{
    QString title;
    Row headers;
    QList<Row> rows;
};

// The table as its window shows it, headers included.
Table tableOf(const QString &title, const QString &path, const TableFormat &format, bool opcUa,
              const QList<int> &headers, const LanguageTable &texts)
{
    // The windows' headers, with the unit of the columns that hold an amount.
    static const QHash<int, int> units{{1418, TxtBytes}, {1912, TxtBytes}, {1913, TxtMilliseconds},
                                       {2012, TxtBytes}, {2015, TxtMilliseconds}};
    Table t{title, {}, {}};
    for (const int index : headers) {
        // A header index missing from the hash gives 0, which means no unit; one with a unit
        // becomes the unit text with the header as its %1, as 1913 takes TxtMilliseconds.
        const int unit = units.value(index);
        t.headers << (unit ? texts.text(unit).arg(texts.text(index)) : texts.text(index));
    }
    RuleTable table = format.emptyTable();
    // renderReport has already refused a folder whose table fails to load, so the load is used
    // here only for its row count.
    const TableLoad load = opcUa ? loadOpcUaVariables(path, table) : loadTable(path, format, table);
    // Lists only the rows the file held, never more than the table has, so the table's empty rows
    // beyond the file are left out.
    const int rows = qMin(load.fileRows, table.dataRowCount());
    for (int r = 1; r <= rows; ++r) {
        Row row{QString::number(r)};
        // Column 0 is replaced by the row number; checkbox cells print as Y or N.
        for (int c = 1; c < table.columnCount(); ++c)
            row << (table.isCheckboxCell(r, c) ? QString(table.isChecked(r, c) ? u'Y' : u'N') : table.text(r, c));
        t.rows << row;
    }
    return t;
}

QString dotted(const std::array<quint8, 4> &a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// The parameters the compiler would send; a file it refuses leaves what it read before.
QList<Row> parametersOf(const QString &folder, const LanguageTable &texts)
{
    ImageCompiler compiler;
    // Gives the compiler each input it asks for from the file of that name within the folder.
    const InputLoader load = [&folder](InputFile file, pugi::xml_document &doc) {
        return loadXmlFile(QDir(folder).filePath(QLatin1String(fileNameOf(file))), doc);
    };
    compiler.compile(load);
    const ParameterRecord &p = compiler.parameters();
    const OpcUaServerRecord &s = compiler.opcUaServer();
    // The order must follow the texts from TxtBitRate on: row i is named TxtBitRate + i, so the
    // gateway, the fourth value, gets TxtBitRate + 3; the eight values run to TxtNtpTime.
    const QStringList values{QStringLiteral("%1 bit/s").arg(p.BitRate), dotted(p.IpAddress), dotted(p.SubnetMask),
                             dotted(p.Gateway), dotted(p.Dns), QString::number(s.Port), s.NTP,
                             texts.text(TxtSeconds).arg(s.ntpPollTime)};
    QList<Row> rows;
    for (int i = 0; i < values.size(); ++i)
        rows << Row{texts.text(TxtBitRate + i), values[i]};
    return rows;
}

// Lays the report out page by page. The first pass only counts pages, the
// second draws them, so every footer can say "of N".
class Layout
{
public:
    // `draw` false: only measures, with the painter's device, to count the pages.
    Layout(QPainter &painter, bool draw, QRectF page, const LanguageTable &texts, int pageCount)
        : m_p(draw ? &painter : nullptr), m_device(painter.device()), m_page(page), m_texts(texts)
        , m_pageCount(pageCount), m_y(page.top())
    {
        m_body.setPointSizeF(8.5);
        m_small.setPointSizeF(7);
        m_heading.setPointSizeF(13);
        m_heading.setBold(true);
        m_title.setPointSizeF(20);
        m_title.setBold(true);
        m_bold = m_small;
        m_bold.setBold(true);
    }

    // m_pageNumber starts at 1 and only grows, so after the measuring pass it is the page count.
    int pages() const { return m_pageNumber; }

    // Footer of the first page; every later page gets its footer from newPage.
    void begin() { footer(); }

    void title(const QString &text) { line(text, m_title, 1.6); }
    // A heading stays on the page of what follows it: `keep` more, or a few lines.
    void heading(const QString &text, qreal keep = 0)
    {
        // Needs room for two heading lines plus `keep` or at least one more heading line; if that
        // is short, the heading opens the next page.
        room(lineHeight(m_heading) * 2 + qMax(keep, lineHeight(m_heading)));
        // The gap is added after room, so a heading at the top of a new page keeps its gap as
        // well.
        m_y += lineHeight(m_body) * 0.6;
        line(text, m_heading, 1.4);
    }
    void paragraph(const QString &text) { line(text, m_body, 1.3); }

    // A table whose columns share the page width by their content; its header
    // is repeated on every page it continues on.
    void table(const Row &headers, const QList<Row> &rows)
    {
        // Each column is as wide as its widest cell or header, capped at a third of the page, plus
        // padding on both sides.
        const QFontMetricsF fm(m_small, device());
        QList<qreal> widths;
        for (int c = 0; c < headers.size(); ++c) {
            qreal w = QFontMetricsF(m_bold, device()).horizontalAdvance(headers[c]);
            for (const Row &r : rows)
                w = qMax(w, fm.horizontalAdvance(r.value(c)));
            widths << qMin(w, m_page.width() / 3) + pad() * 2;
        }
        qreal total = 0;
        for (qreal w : widths)
            total += w;
        // Too wide a table is scaled down evenly: at 1.2 page widths each column is multiplied by
        // 1 / 1.2; a narrower one keeps its natural widths and is not stretched.
        if (total > m_page.width()) {
            for (qreal &w : widths)
                w *= m_page.width() / total;
        }
        const qreal h = lineHeight(m_small) * 1.25;
        // Room for the header and one row, so a header never stands alone at the bottom of a page.
        room(h * 2);
        tableRow(headers, widths, h, true);
        for (const Row &r : rows) {
            if (m_y + h > bottom()) {
                newPage();
                tableRow(headers, widths, h, true);
            }
            tableRow(r, widths, h, false);
        }
        m_y += h * 0.5;
    }

    qreal pictureHeight() const { return MapPicture::figureSize(pictureCell(), false).height(); }

    // The map with its position numbers and legend; small enough to leave room
    // on its page for the warnings and the images.
    void picture(const std::vector<MapPicture::Use> &uses)
    {
        // Room is checked before drawing, so the picture never splits across pages.
        const qreal height = pictureHeight();
        room(height);
        if (m_p)
            MapPicture::paintFigure(*m_p, QPointF(m_page.left(), m_y), pictureCell(), uses, QString(), m_texts);
        m_y += height + lineHeight(m_body) * 0.5;
    }

    // The height `texts` take as paragraphs.
    qreal paragraphsHeight(const QStringList &texts) const
    {
        qreal h = 0;
        for (const QString &text : texts)
            h += lineBlock(text, m_body, 1.3);
        return h;
    }

private:
    QPaintDevice *device() const { return m_device; }
    qreal pictureCell() const
    {
        const QSizeF unit = MapPicture::figureSize(1, false);
        // The cell is chosen so the untitled figure, 53.3 by 46.9 cells, takes at most 60% of the
        // page width and 62% of the usable height, whichever limit is tighter.
        return qMin(m_page.width() * 0.6 / unit.width(), (bottom() - m_page.top()) * 0.62 / unit.height());
    }
    qreal lineBlock(const QString &text, const QFont &font, qreal spacing) const
    {
        const QFontMetricsF fm(font, device());
        // Wraps within the page width with unlimited height; even empty text takes one line, and
        // the spacing adds a fraction of a line below, 0.3 for 1.3.
        const QRectF bound = fm.boundingRect(QRectF(0, 0, m_page.width(), 1e6), Qt::TextWordWrap, text);
        return qMax(bound.height(), fm.height()) + fm.height() * (spacing - 1);
    }
    qreal lineHeight(const QFont &f) const { return QFontMetricsF(f, device()).height(); }
    qreal pad() const { return lineHeight(m_small) * 0.25; }
    // Keeps two small lines at the foot of every page for the footer.
    qreal bottom() const { return m_page.bottom() - lineHeight(m_small) * 2; }

    void room(qreal height)
    {
        if (m_y + height > bottom())
            newPage();
    }
    void newPage()
    {
        // The drawing pass needs the painter's device to be the QPdfWriter, as renderReport sets
        // it up.
        if (m_p)
            static_cast<QPdfWriter *>(m_device)->newPage();
        ++m_pageNumber;
        m_y = m_page.top();
        footer();
    }
    void footer()
    {
        if (!m_p)
            return;
        m_p->setFont(m_small);
        // The footer fills the band between bottom() and the page edge.
        m_p->drawText(QRectF(m_page.left(), bottom(), m_page.width(), m_page.bottom() - bottom()),
                      Qt::AlignRight | Qt::AlignBottom, m_texts.text(TxtPage).arg(m_pageNumber).arg(m_pageCount));
    }

    // Text that does not fit goes on over as many lines as it needs.
    void line(const QString &text, const QFont &font, qreal spacing)
    {
        const qreal h = lineBlock(text, font, spacing);
        // A block that does not fit on the rest of the page moves whole to the next one.
        room(h);
        if (m_p) {
            m_p->setFont(font);
            m_p->drawText(QRectF(m_page.left(), m_y, m_page.width(), h), Qt::TextWordWrap, text);
        }
        m_y += h;
    }

    void tableRow(const Row &cells, const QList<qreal> &widths, qreal h, bool header)
    {
        if (m_p) {
            m_p->setFont(header ? m_bold : m_small);
            const QFontMetricsF fm(m_p->font(), device());
            qreal x = m_page.left();
            for (int c = 0; c < widths.size(); ++c) {
                const QRectF cell(x, m_y, widths[c], h);
                if (header)
                    m_p->fillRect(cell, QColor(0xE4, 0xE4, 0xE4));
                m_p->setPen(QColor(0xB0, 0xB0, 0xB0));
                m_p->drawRect(cell);
                m_p->setPen(Qt::black);
                // Text too long for its column ends in an ellipsis rather than spilling into the
                // next cell.
                const QString text = fm.elidedText(cells.value(c), Qt::ElideRight, widths[c] - pad() * 2);
                m_p->drawText(cell.adjusted(pad(), 0, -pad(), 0), Qt::AlignLeft | Qt::AlignVCenter, text);
                x += widths[c];
            }
        }
        m_y += h;
    }

    QPainter *m_p;
    QPaintDevice *m_device;
    QRectF m_page;
    const LanguageTable &m_texts;
    int m_pageCount;
    int m_pageNumber = 1;
    qreal m_y;
    QFont m_body, m_small, m_bold, m_heading, m_title;
};

// Everything the report shows is gathered before layout, so both passes read the same data.
struct Contents
{
    QString name;
    QString date;
    QList<Row> parameters;
    QList<Table> tables;
    std::vector<MapPicture::Use> uses;
    QStringList issues;
    QStringList images;
};

void lay(Layout &l, const Contents &c, const LanguageTable &texts)
{
    l.begin();
    l.title(texts.text(TxtReportTitle));
    l.table({texts.text(TxtConfiguration), texts.text(TxtDate), texts.text(TxtProgramVersion)},
            {{c.name, c.date, Device::SoftwareCode + u' ' + Device::SoftwareVersion}});
    l.heading(texts.text(TxtCommunication));
    l.table({texts.text(TxtParameter), texts.text(TxtValue)}, c.parameters);
    for (const Table &t : c.tables) {
        l.heading(t.title);
        l.table(t.headers, t.rows);
    }
    // `keep` is the whole picture, so the map heading and its figure stay on one page.
    l.heading(texts.text(TxtMap), l.pictureHeight());
    l.picture(c.uses);
    // A short section goes whole onto the next page rather than leave a line or two there.
    const auto section = [&l](const QString &heading, const QStringList &lines) {
        // The keep is the section's height but at most half a picture: a longer section may start
        // on the current page and run over.
        l.heading(heading, qMin(l.paragraphsHeight(lines), l.pictureHeight() / 2));
        for (const QString &line : lines)
            l.paragraph(line);
    };
    section(texts.text(TxtIssues), c.issues);
    section(texts.text(TxtImages), c.images);
}

} // namespace

std::optional<QString> renderReport(const QString &folder, QByteArray &pdfBytes, const LanguageTable &texts,
                                    const QDateTime &when)
{
    // Nothing is gathered or written for a folder with an unreadable table or image.
    if (auto problem = reportInputProblem(folder))
        return problem;
    const QDir dir(folder);
    Contents c;
    c.name = QFileInfo(folder).fileName();
    c.date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    c.parameters = parametersOf(folder, texts);
    c.tables = {tableOf(texts.text(TxtVariables), dir.filePath(QLatin1String(Image::OpcUaServerFile)), OpcUa::format(), true,
                        TableHeaders::OpcUa, texts),
                tableOf(texts.text(TxtReceive), dir.filePath(QLatin1String(Image::CanRecFramesFile)), receiveFrames().format,
                        false, TableHeaders::Receive, texts),
                tableOf(texts.text(TxtSend), dir.filePath(QLatin1String(Image::CanSendFramesFile)), sendFrames().format, false,
                        TableHeaders::Send, texts)};
    // The analysis reads the table files again and independently of the tables above.
    const DataMap::Analysis analysis = DataMap::analyseFolder(folder);
    c.uses = MapPicture::usesOf(analysis.map, analysis.issues);
    if (!QFileInfo::exists(dir.filePath(QLatin1String(Image::ParGenFile))))
        c.issues << parametersNeverSavedMessage(texts);
    // When the analysis could not read its files, its reason stands in place of the issue lines.
    if (analysis.failure)
        c.issues << *analysis.failure;
    else
        c.issues += DataMap::issueLabelLines(analysis.issues, texts);
    if (analysis.refusal)
        c.issues << texts.text(DataMap::TxtCompileRefuses).arg(*analysis.refusal);
    // An empty list gets one line saying there are no issues, so the section is never blank.
    if (c.issues.isEmpty())
        c.issues << texts.text(TxtNoIssues);
    const QDir bin(dir.filePath(QLatin1String(Image::BinFolder)));
    for (const char *name : {Image::ParameterImageFile, Image::TableImageFile}) {
        const RegularFileRead image = readRegularFile(bin.filePath(QLatin1String(name)), MaxFileBytes);
        if (image.ok()) {
            const QByteArray &bytes = image.bytes;
            c.images << texts.text(TxtImage)
                            .arg(QLatin1String(name))
                            .arg(bytes.size())
                            .arg(QStringLiteral("%1").arg(crc32Of(bytes), 8, 16, QChar(u'0')).toUpper());
        } else {
            c.images << texts.text(TxtNotCompiled).arg(QLatin1String(name));
        }
    }

    // The PDF is written into the caller's byte array, not a file.
    QBuffer file(&pdfBytes);
    file.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&file);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(14, 14, 14, 14),
                                  QPageLayout::Millimeter));
    // At 300 dpi the layout works in device pixels; pdf.width() and height() give the area inside
    // the 14 mm margins.
    pdf.setResolution(300);
    pdf.setTitle(texts.text(TxtReportTitle) + QStringLiteral(" - ") + c.name);
    pdf.setCreator(Device::SoftwareCode + u' ' + Device::SoftwareVersion);

    QPainter painter;
    if (!painter.begin(&pdf))
        return QStringLiteral("the PDF cannot be started");
    const QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
    // The measuring pass's page total is never shown, as it draws no footers.
    Layout measure(painter, false, page, texts, 0);
    lay(measure, c, texts);
    Layout draw(painter, true, page, texts, measure.pages());
    lay(draw, c, texts);
    if (!painter.end())
        return QStringLiteral("the PDF cannot be finished");
    return std::nullopt;
}

std::optional<QString> writeReport(const QString &folder, const QString &pdfPath, const LanguageTable &texts,
                                   const QDateTime &when)
{
    QByteArray pdf;
    if (auto failure = renderReport(folder, pdf, texts, when))
        return failure;
    // Saves only after a full render, so a failed render leaves any existing file at pdfPath
    // untouched.
    return saveFileAtomically(pdfPath, pdf);
}

// Loads the three tables with the same loaders tableOf uses and reads the two images; a missing
// image is allowed and later reported as not compiled, while any other failure names the file and
// stops the report.
std::optional<QString> reportInputProblem(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : {Image::OpcUaServerFile, Image::CanRecFramesFile, Image::CanSendFramesFile}) {
        const QString path = dir.filePath(QLatin1String(name));
        // Compares pointers, which matches because the list holds the same constants.
        const bool opcUa = name == Image::OpcUaServerFile;
        const TableFormat &format = opcUa ? OpcUa::format()
                                          : (name == Image::CanRecFramesFile ? receiveFrames().format : sendFrames().format);
        RuleTable table = format.emptyTable();
        const TableLoad load = opcUa ? loadOpcUaVariables(path, table) : loadTable(path, format, table);
        if (load.failed())
            return QDir::toNativeSeparators(path) + QStringLiteral(": ") + load.reason();
    }
    const QDir bin(dir.filePath(QLatin1String(Image::BinFolder)));
    for (const char *name : {Image::ParameterImageFile, Image::TableImageFile}) {
        const QString path = bin.filePath(QLatin1String(name));
        const RegularFileRead image = readRegularFile(path, MaxFileBytes);
        if (!image.ok() && image.status != RegularFileRead::Missing)
            return QDir::toNativeSeparators(path) + QStringLiteral(": ") + regularFileReason(image, MaxFileBytes);
    }
    return std::nullopt;
}
