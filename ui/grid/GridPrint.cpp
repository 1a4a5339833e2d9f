#include "GridPrint.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "Cp1251.h"
#include "MessageDialog.h"
#include "StringGrid.h"

namespace {

PrintSetup& InstalledSetup() {
  static PrintSetup setup;
  return setup;
}

bool AskThePrintDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Печать"));
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  return dialog.exec() == QDialog::Accepted;
}

// Where the columns lie across the page: the number column as wide as the
// largest row number, the other four sharing the rest.
std::array<int, StringGrid::kColumns + 1> ColumnEdges(const QFontMetrics& metrics, int pageWidth,
                                                      int rows) {
  const int gap = metrics.averageCharWidth();
  const int numberWidth = std::max(metrics.horizontalAdvance(QString::number(std::max(rows, 1))),
                                   metrics.horizontalAdvance(QStringLiteral("№"))) +
                          gap;
  std::array<int, StringGrid::kColumns + 1> edges{};
  edges[1] = numberWidth;
  const int rest = std::max(0, pageWidth - numberWidth);
  for (int col = 2; col <= StringGrid::kColumns; ++col) {
    edges[static_cast<std::size_t>(col)] =
        numberWidth + rest * (col - 1) / (StringGrid::kColumns - 1);
  }
  return edges;
}

// The printer's default margins, widened to kLeastPrintMarginMm where they
// are narrower.
void WidenMargins(QPrinter& printer) {
  const QMarginsF given = printer.pageLayout().margins(QPageLayout::Millimeter);
  const auto least = [](qreal margin) { return std::max(margin, kLeastPrintMarginMm); };
  printer.setPageMargins(QMarginsF(least(given.left()), least(given.top()), least(given.right()),
                                   least(given.bottom())),
                         QPageLayout::Millimeter);
}

}  // namespace

QString PrintFileName(const QString& title) {
  QString name;
  name.reserve(title.size() + 8);
  for (const QChar c : title) {
    switch (c.unicode()) {
      case u':':
        name += QStringLiteral(" — ");
        break;
      case u';':
        name += QLatin1Char(',');
        break;
      case u'/':
      case u'\\':
      case u'|':
        name += QLatin1Char('-');
        break;
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
        name += QLatin1Char(' ');
        break;
      default:
        name += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u' ') : c;
    }
  }
  name = name.simplified();
  const QString suffix = QStringLiteral(".pdf");
  const qsizetype most = kMaxPrintFileName - suffix.size();
  if (name.size() > most) {
    // One place for the ellipsis, none cutting a character in two.
    qsizetype cut = most - 1;
    if (name.at(cut - 1).isHighSurrogate()) --cut;
    name.truncate(cut);
    while (!name.isEmpty() && QStringLiteral(" —,-").contains(name.back())) name.chop(1);
    name += QChar(u'…');
  }
  if (name.isEmpty()) name = QStringLiteral("Kolvaren");
  // With its suffix: the print dialog takes the name from the last "." on for
  // a suffix of its own and puts ".pdf" in its place.
  return name + suffix;
}

PrintSetup SetPrintSetup(PrintSetup setup) {
  return std::exchange(InstalledSetup(), std::move(setup));
}

QString TooManyRowsToPrintText(int rows) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  return QStringLiteral("В таблице строк: %1. Напечатать можно не более %2 строк за раз.")
      .arg(russian.toString(rows), russian.toString(kMaxPrintRows));
}

int PrintRows(QPrinter& printer, const StringGrid& grid, const QString& title) {
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const QRect page = painter.viewport();
  const QFontMetrics metrics = painter.fontMetrics();
  const int line = metrics.lineSpacing();
  const int rows = grid.RowCount() - 1;
  const auto edges = ColumnEdges(metrics, page.width(), rows);
  // Title, headings and a gap on top; the page number and a gap below.
  const int headLines = title.isEmpty() ? 2 : 3;
  const int rowsPerPage = std::max(1, page.height() / line - headLines - 2);
  const int pages = std::max(1, (rows + rowsPerPage - 1) / rowsPerPage);
  // No range (0) means every page.
  const int firstPage = std::clamp(printer.fromPage(), 1, pages);
  const int lastPage = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;

  const auto drawCells = [&](int y, auto cellText) {
    for (int col = 0; col < StringGrid::kColumns; ++col) {
      const auto c = static_cast<std::size_t>(col);
      const QRect cell(edges[c], y, edges[c + 1] - edges[c] - metrics.averageCharWidth() / 2, line);
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       metrics.elidedText(cellText(col), Qt::ElideRight, cell.width()));
    }
  };

  std::string scratch;
  int printed = 0;
  for (int number = firstPage; number <= lastPage; ++number) {
    if (printed > 0 && !printer.newPage()) break;
    int y = 0;
    if (!title.isEmpty()) {
      painter.drawText(QRect(0, y, page.width(), line), Qt::AlignLeft | Qt::TextSingleLine,
                       metrics.elidedText(title, Qt::ElideRight, page.width()));
      y += line;
    }
    drawCells(y, [&](int col) { return grid.Heading(col); });
    y += line;
    painter.drawLine(0, y, page.width(), y);
    const int first = (number - 1) * rowsPerPage + 1;
    const int last = std::min(rows, first + rowsPerPage - 1);
    for (int row = first; row <= last; ++row) {
      const RowLines lines = SplitRowText(grid.Rows().Text(row - 1, scratch));
      drawCells(y, [&](int col) {
        return col < lines.count ? FromCp1251(lines.line[static_cast<std::size_t>(col)])
                                 : QString();
      });
      y += line;
    }
    painter.drawText(QRect(0, page.height() - line, page.width(), line),
                     Qt::AlignHCenter | Qt::TextSingleLine,
                     QStringLiteral("Страница %1 из %2").arg(number).arg(pages));
    ++printed;
  }
  painter.end();
  return printed;
}

void PrintGrid(const StringGrid& grid, const QString& title, QWidget* parent) {
  const int rows = grid.RowCount() - 1;
  if (rows > kMaxPrintRows) {
    MessageDlg(TooManyRowsToPrintText(rows), MessageKind::Information);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  // The print dialog offers the document's name as the file to print into.
  printer.setDocName(PrintFileName(title));
  printer.setFromTo(0, 0);
  // Before the dialog, which shows them, and again after it: a printer chosen
  // there brings margins of its own, and narrower ones set there would clip.
  WidenMargins(printer);
  const PrintSetup& setup = InstalledSetup();
  const bool agreed = setup ? setup(printer, parent) : AskThePrintDialog(printer, parent);
  if (!agreed) return;
  // The file is named now; the print job and the PDF's own title carry the
  // title as it is.
  printer.setDocName(title);
  WidenMargins(printer);
  PrintRows(printer, grid, title);
}
