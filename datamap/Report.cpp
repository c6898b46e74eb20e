#include "datamap/Report.h"

#include "common/Checksum.h"
#include "common/FileAccess.h"
#include "compiler/ImageCompiler.h"
#include "datamap/DataMap.h"
#include "datamap/MapPicture.h"
#include "model/CanFrames.h"
#include "model/ConfigurationCheck.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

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
};

using Row = QStringList;

struct Table
{
    QString title;
    Row headers;
    QList<Row> rows;
};

Table tableOf(const QString &title, const QString &path, const TableFormat &format, bool opcUa)
{
    Table t{title, {QStringLiteral("#")}, {}};
    for (const TableAttribute &a : format.attributes)
        t.headers << QString::fromLatin1(a.name);
    RuleTable table = format.emptyTable();
    const TableLoad load = opcUa ? loadOpcUaVariables(path, table) : loadTable(path, format, table);
    const int rows = qMin(load.fileRows, table.dataRowCount());
    for (int r = 1; r <= rows; ++r) {
        Row row{QString::number(r)};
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
    const InputLoader load = [&folder](InputFile file, pugi::xml_document &doc) {
        return loadXmlFile(QDir(folder).filePath(QLatin1String(fileNameOf(file))), doc);
    };
    compiler.compile(load);
    const ParameterRecord &p = compiler.parameters();
    const OpcUaServerRecord &s = compiler.opcUaServer();
    const QStringList values{QStringLiteral("%1 bit/s").arg(p.BitRate), dotted(p.IpAddress), dotted(p.SubnetMask),
                             dotted(p.Gateway), dotted(p.Dns), QString::number(s.Port), s.NTP,
                             QString::number(s.ntpPollTime)};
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

    int pages() const { return m_pageNumber; }

    void begin() { footer(); }

    void title(const QString &text) { line(text, m_title, 1.6); }
    // A heading stays on the page of what follows it: `keep` more, or a few lines.
    void heading(const QString &text, qreal keep = 0)
    {
        room(lineHeight(m_heading) * 2 + qMax(keep, lineHeight(m_heading)));
        m_y += lineHeight(m_body) * 0.6;
        line(text, m_heading, 1.4);
    }
    void paragraph(const QString &text) { line(text, m_body, 1.3); }

    // A table whose columns share the page width by their content; its header
    // is repeated on every page it continues on.
    void table(const Row &headers, const QList<Row> &rows)
    {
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
        if (total > m_page.width()) {
            for (qreal &w : widths)
                w *= m_page.width() / total;
        }
        const qreal h = lineHeight(m_small) * 1.25;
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

    qreal pictureHeight() const { return pictureArea().height(); }

    void picture(const std::vector<MapPicture::Use> &uses)
    {
        const QRectF area = pictureArea();
        const qreal legend = lineHeight(m_small) * (MapPicture::UseCount + 1);
        room(qMax(area.height(), legend));
        const QRectF placed = area.translated(0, m_y);
        if (m_p) {
            MapPicture::paintMap(*m_p, placed, uses);
            const qreal sw = lineHeight(m_small) * 0.8;
            m_p->setFont(m_small);
            for (int u = 0; u < MapPicture::UseCount; ++u) {
                const QRectF swatch(placed.right() + sw, placed.top() + u * lineHeight(m_small) * 1.2, sw, sw);
                m_p->fillRect(swatch, MapPicture::colourOf(MapPicture::Use(u)));
                m_p->drawRect(swatch);
                m_p->drawText(QPointF(swatch.right() + sw * 0.6, swatch.bottom()),
                              m_texts.text(MapPicture::textOf(MapPicture::Use(u))));
            }
        }
        m_y += qMax(area.height(), legend) + lineHeight(m_body);
    }

private:
    QPaintDevice *device() const { return m_device; }
    QRectF pictureArea() const
    {
        const qreal width = qMin(m_page.width() * 0.55,
                                 (bottom() - m_page.top()) * 0.8 * MapPicture::Columns / MapPicture::Rows);
        return QRectF(m_page.left(), 0, width, width * MapPicture::Rows / MapPicture::Columns);
    }
    qreal lineHeight(const QFont &f) const { return QFontMetricsF(f, device()).height(); }
    qreal pad() const { return lineHeight(m_small) * 0.25; }
    qreal bottom() const { return m_page.bottom() - lineHeight(m_small) * 2; }

    void room(qreal height)
    {
        if (m_y + height > bottom())
            newPage();
    }
    void newPage()
    {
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
        m_p->drawText(QRectF(m_page.left(), bottom(), m_page.width(), m_page.bottom() - bottom()),
                      Qt::AlignRight | Qt::AlignBottom, m_texts.text(TxtPage).arg(m_pageNumber).arg(m_pageCount));
    }

    // Text that does not fit goes on over as many lines as it needs.
    void line(const QString &text, const QFont &font, qreal spacing)
    {
        const QFontMetricsF fm(font, device());
        const QRectF bound = fm.boundingRect(QRectF(0, 0, m_page.width(), 1e6), Qt::TextWordWrap, text);
        const qreal h = qMax(bound.height(), fm.height()) + fm.height() * (spacing - 1);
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
    l.table({texts.text(TxtCommunication), QString()}, c.parameters);
    for (const Table &t : c.tables) {
        l.heading(t.title);
        l.table(t.headers, t.rows);
    }
    l.heading(texts.text(TxtMap), l.pictureHeight());
    l.picture(c.uses);
    l.heading(texts.text(TxtIssues));
    for (const QString &issue : c.issues)
        l.paragraph(issue);
    l.heading(texts.text(TxtImages));
    for (const QString &image : c.images)
        l.paragraph(image);
}

} // namespace

std::optional<QString> renderReport(const QString &folder, QByteArray &pdfBytes, const LanguageTable &texts,
                                    const QDateTime &when)
{
    if (auto problem = reportInputProblem(folder))
        return problem;
    const QDir dir(folder);
    Contents c;
    c.name = QFileInfo(folder).fileName();
    c.date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    c.parameters = parametersOf(folder, texts);
    c.tables = {tableOf(texts.text(TxtVariables), dir.filePath(QLatin1String(Image::OpcUaServerFile)), OpcUa::format(), true),
                tableOf(texts.text(TxtReceive), dir.filePath(QLatin1String(Image::CanRecFramesFile)), receiveFrames().format, false),
                tableOf(texts.text(TxtSend), dir.filePath(QLatin1String(Image::CanSendFramesFile)), sendFrames().format, false)};
    const DataMap::Analysis analysis = DataMap::analyseFolder(folder);
    c.uses = MapPicture::usesOf(analysis.map, analysis.issues);
    if (!QFileInfo::exists(dir.filePath(QLatin1String(Image::ParGenFile))))
        c.issues << parametersNeverSavedMessage(texts);
    if (analysis.failure)
        c.issues << *analysis.failure;
    else
        c.issues += DataMap::issueLines(analysis.issues, texts);
    if (analysis.refusal)
        c.issues << texts.text(DataMap::TxtCompileRefuses).arg(*analysis.refusal);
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

    QBuffer file(&pdfBytes);
    file.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&file);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(14, 14, 14, 14),
                                  QPageLayout::Millimeter));
    pdf.setResolution(300);
    pdf.setTitle(texts.text(TxtReportTitle) + QStringLiteral(" - ") + c.name);
    pdf.setCreator(Device::SoftwareCode + u' ' + Device::SoftwareVersion);

    QPainter painter;
    if (!painter.begin(&pdf))
        return QStringLiteral("the PDF cannot be started");
    const QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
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
    return saveFileAtomically(pdfPath, pdf);
}

std::optional<QString> reportInputProblem(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : {Image::OpcUaServerFile, Image::CanRecFramesFile, Image::CanSendFramesFile}) {
        const QString path = dir.filePath(QLatin1String(name));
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
