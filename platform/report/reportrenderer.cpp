/*
 * Turns report pages measured in thousandths of an inch into painting on any device, scaling each
 * place by the device's logical DPI. paintPage walks a page's items and draws text, boxes and
 * lines. Text goes through a per-page font cache and linesInBox, which splits, wraps and cuts it
 * to fit its box. paintDocument feeds pages to a paged device, writePdf wraps that in a PDF writer
 * over a temporary file committed through OutputFile, and pageImage paints one page onto a white
 * image.
 */
#include "reportrenderer.h"

#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Device pixels per thousandth of an inch: at 1200 dpi x is 1.2, so a rectangle 500 mils wide
// becomes 600 pixels.
struct Scale
{
    qreal x;
    qreal y;

    QPointF point(QPoint mils) const { return {mils.x() * x, mils.y() * y}; }
    QRectF rect(QRect mils) const
    {
        return {mils.x() * x, mils.y() * y, mils.width() * x, mils.height() * y};
    }
};

Scale scaleOf(const QPaintDevice *device)
{
    return {device->logicalDpiX() / 1000.0, device->logicalDpiY() / 1000.0};
}

QString withoutTrailingSpaces(QString s)
{
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    s.truncate(end);
    return s;
}

// The longest start of \p line no wider than \p width, never splitting a surrogate pair.
QString cutToWidth(const QString &line, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    qsizetype lo = 0;
    qsizetype hi = line.size();
    while (lo < hi) {
        // Binary search for the longest fitting prefix length; mid rounds up, so lo = mid always
        // moves and the loop ends with lo == hi.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(line.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // A cut just after a high surrogate would leave half a character, so the cut moves one unit
    // left.
    if (lo > 0 && line.at(lo - 1).isHighSurrogate())
        --lo;
    return line.left(lo);
}

// A report font resolved for the device being painted, with its metrics: pages use a handful
// of fonts for hundreds of texts, and resolving a font is the costly part of painting one.
struct ResolvedFont
{
    ReportFont key;
    QFont font;
    QFontMetricsF metrics;
};

// A deque keeps references to earlier entries valid when a new font is appended, which paintText
// relies on while it holds one.
class FontCache
{
public:
    explicit FontCache(QPaintDevice *device) : m_device(device) {}

    // A linear search is enough for the few fonts a page uses; each cache lives for one paintPage
    // call on one device.
    const ResolvedFont &operator[](const ReportFont &f)
    {
        for (const ResolvedFont &r : m_fonts)
            if (r.key == f)
                return r;
        const QFont font(f.toFont(), m_device);
        m_fonts.push_back({f, font, QFontMetricsF(font, m_device)});
        return m_fonts.back();
    }

private:
    QPaintDevice *m_device;
    std::deque<ResolvedFont> m_fonts;
};

QStringList linesInBox(const QString &text, const QFont &font, const QFontMetricsF &metrics,
                       const QPaintDevice *device, qreal width, qreal height, bool wrap);

void paintText(QPainter &painter, const ReportItem &item, const Scale &scale, FontCache &fonts)
{
    const QRectF box = scale.rect(item.rect);
    const ResolvedFont &resolved = fonts[item.font];
    const QFontMetricsF &metrics = resolved.metrics;
    const QStringList lines = linesInBox(item.text, resolved.font, metrics, painter.device(),
                                         box.width(), box.height(), item.wrap);
    // The height of all lines is the spacing between them plus one full line height: three lines
    // of height 12 and spacing 14 give 40.
    const qreal block = (lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    qreal y = box.top();
    if (item.alignment & Qt::AlignBottom)
        y = box.bottom() - block;
    else if (item.alignment & Qt::AlignVCenter)
        y = box.top() + (box.height() - block) / 2;
    // Text taller than its box starts at the top rather than above it, so the first line always
    // shows.
    y = std::max(y, box.top());

    // Glyphs may reach a little past their advance (italics, a line that fills its box, a
    // first line taller than its box): only then is the box set as a clip, which costs a
    // graphics state of its own in a PDF.
    bool clip = item.font.italic || block > box.height();
    // A line ending within one average character width of the right edge also needs the clip.
    for (qsizetype i = 0; !clip && i < lines.size(); ++i)
        clip = metrics.horizontalAdvance(lines.at(i)) > box.width() - metrics.averageCharWidth();
    const Qt::Alignment horizontal = item.alignment & Qt::AlignHorizontal_Mask;
    // Setting the same font again is skipped for the many texts that share one.
    if (painter.font() != resolved.font)
        painter.setFont(resolved.font);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()),
                         int(horizontal | Qt::AlignTop) | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
    if (clip)
        painter.restore();
}

} // namespace

QStringList ReportRenderer::fittingLines(const QString &text, const QFont &font,
                                         const QPaintDevice *device, qreal width, qreal height,
                                         bool wrap)
{
    return linesInBox(text, font, QFontMetricsF(font, const_cast<QPaintDevice *>(device)), device,
                      width, height, wrap);
}

namespace {

QStringList linesInBox(const QString &text, const QFont &font, const QFontMetricsF &metrics,
                       const QPaintDevice *device, qreal width, qreal height, bool wrap)
{
    // The first line always counts, and each further lineSpacing of room adds one: height 50, line
    // height 12 and spacing 14 give 1 + floor(38 / 14) = 3 lines.
    qsizetype maxLines = 1;
    if (height > metrics.height())
        maxLines += qsizetype(std::floor((height - metrics.height()) / metrics.lineSpacing()));

    QString plain = text;
    // CRLF is replaced first, so a Windows line break gives one paragraph break, not two.
    plain.replace(u"\r\n"_s, u"\n"_s);
    plain.replace(u'\r', u'\n');
    const QStringList paragraphs = plain.split(u'\n');

    QStringList lines;
    for (const QString &paragraph : paragraphs) {
        if (lines.size() >= maxLines)
            break;
        if (!wrap) {
            lines.append(cutToWidth(withoutTrailingSpaces(paragraph), metrics, width));
            continue;
        }
        // An empty paragraph still takes one line, which keeps blank lines between paragraphs.
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font, device);
        QTextOption option;
        // Breaks at word boundaries, and inside a word only when the word is longer than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Lines past maxLines are still created so the layout finishes the paragraph, but they
            // are not kept.
            if (lines.size() < maxLines)
                lines.append(withoutTrailingSpaces(
                    paragraph.mid(line.textStart(), line.textLength())));
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

void ReportRenderer::paintPage(QPainter &painter, const ReportPage &page)
{
    const Scale scale = scaleOf(painter.device());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    FontCache fonts(painter.device());
    for (const ReportItem &item : page.items) {
        switch (item.kind) {
        case ReportItem::Kind::Text:
            painter.setPen(Qt::black);
            paintText(painter, item, scale, fonts);
            break;
        case ReportItem::Kind::Box:
            // Pen widths are in mils like places, and are scaled by the horizontal factor only.
            painter.setPen(QPen(Qt::black, item.penWidth * scale.x));
            painter.drawRect(scale.rect(item.rect));
            break;
        case ReportItem::Kind::Line:
            painter.setPen(QPen(Qt::black, item.penWidth * scale.x, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(scale.point(item.line.p1()), scale.point(item.line.p2()));
            break;
        }
    }
    painter.restore();
}

void ReportRenderer::paintDocument(QPainter &painter, QPagedPaintDevice &device,
                                   const ReportDocument &document, bool honourPageRanges)
{
    const QPageRanges ranges = device.pageRanges();
    bool first = true;
    for (const ReportPage &page : document.pages) {
        // Page numbers, not list positions, are matched against the ranges; no ranges means every
        // page.
        if (honourPageRanges && !ranges.isEmpty() && !ranges.contains(page.number))
            continue;
        // The device already has a first page, so newPage comes only between painted pages; an
        // empty selection paints nothing.
        if (!first)
            device.newPage();
        first = false;
        paintPage(painter, page);
    }
}

bool ReportRenderer::writePdf(const ReportDocument &document, const QString &path, QString *error)
{
    QString reason;
    // The reason is written somewhere even when the caller passes no error string.
    QString *why = error ? error : &reason;
    OutputFile output(path, OutputFile::Kind::Pdf);
    if (!output.begin(why))
        return false;
    QFile file(output.temporaryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("the file %1 could not be written: %2")
                   .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    bool painted = false;
    {
        // Scoped so the writer and painter are destroyed before the file is flushed and checked.
        QPdfWriter writer(&file);
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("Ostrevan"));
        writer.setResolution(1200);
        writer.setPageLayout(document.page.pageLayout());
        QPainter painter;
        if (painter.begin(&writer)) {
            paintDocument(painter, writer, document, false);
            painted = painter.end();
        }
    }
    // The writer does not say when the disk refused its bytes; the file does.
    if (!file.flush() || file.error() != QFileDevice::NoError || !painted) {
        *why = QStringLiteral("the file %1 could not be written: %2")
                   .arg(QDir::toNativeSeparators(path),
                        file.error() != QFileDevice::NoError
                            ? file.errorString()
                            : QStringLiteral("the pages could not be drawn"));
        return false;
    }
    file.close();
    // Only after a successful flush and close does OutputFile let the temporary file take path.
    return output.commit(why);
}

QImage ReportRenderer::pageImage(const ReportDocument &document, qsizetype index, int dpi)
{
    const QSize paper = document.page.paperSize();
    // Paper size is in mils, so 8500 mils at 96 dpi gives 816 pixels.
    QImage image(qRound(paper.width() * dpi / 1000.0), qRound(paper.height() * dpi / 1000.0),
                 QImage::Format_RGB32);
    // Converts dots per inch to dots per metre: 96 dpi becomes 3780.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    // An index out of range gives a blank white page instead of failing.
    if (index < 0 || index >= document.pages.size())
        return image;
    QPainter painter(&image);
    paintPage(painter, document.pages.at(index));
    return image;
}
