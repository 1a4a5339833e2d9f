/*
 * Turns a block of grid rows into tab-separated UTF-8 and puts it on the clipboard. CopyPickedRows
 * takes the highlighted block, refuses it when it is too large, and otherwise has
 * RowsAsTabSeparatedText build the whole text in one string. Cell bytes go through the kUtf8
 * table, filled once, so no QString is made for each cell.
 */
#include "GridCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "Cp1251.h"
#include "MessageDialog.h"
#include "StringGrid.h"

namespace {

// The UTF-8 bytes of every Windows-1251 byte, as the grid shows it.
const std::array<std::string, 256> kUtf8 = [] {
  std::array<std::string, 256> table;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    table[static_cast<std::size_t>(b)] = FromCp1251(std::string_view(&byte, 1)).toStdString();
  }
  // A tab would split the cell in two.
  table['\t'] = std::string(1, ' ');
  return table;
}();

void AppendUtf8(std::string& out, std::string_view cp1251) {
  // Where char is signed, a byte from 0x80 up would otherwise give a negative index.
  for (const char c : cp1251) out += kUtf8[static_cast<unsigned char>(c)];
}

}  // namespace

std::string RowsAsTabSeparatedText(const StringGrid& grid, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, grid.RowCount() - 1);
  std::string out;
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    if (col > 0) out += '\t';
    // Headings are plain text of our own, without tabs.
    out += grid.Heading(col).toStdString();
  }
  out += '\n';
  // With no data rows the headings stand alone, and there is no first row to sample below.
  if (first > last) return out;
  // Rows are about as long in UTF-8 as the first one.
  std::string scratch;
  const RowSource& rows = grid.Rows();
  const std::string_view sample = rows.Text(first - 1, scratch);
  // Cyrillic letters take two bytes in UTF-8: a first row of 40 bytes reserves 88 for every row. A
  // poor guess costs only memory or a reallocation.
  out.reserve(out.size() + static_cast<std::size_t>(last - first + 1) * (sample.size() * 2 + 8));
  for (int row = first; row <= last; ++row) {
    const RowLines lines = SplitRowText(rows.Text(row - 1, scratch));
    for (int col = 0; col < StringGrid::kColumns; ++col) {
      if (col > 0) out += '\t';
      // A row with fewer lines still gets its tabs, so the missing cells stay as empty fields.
      if (col < lines.count) AppendUtf8(out, lines.line[static_cast<std::size_t>(col)]);
    }
    out += '\n';
  }
  return out;
}

QString TooManyRowsToCopyText(int rows) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  return QStringLiteral("Выделено строк: %1. Скопировать можно не более %2 строк за раз.")
      .arg(russian.toString(rows), russian.toString(kMaxCopyRows));
}

void CopyPickedRows(const StringGrid& grid) {
  const StringGrid::Block rows = grid.Highlighted();
  if (rows.bottom < rows.top) return;
  // Both ends count: rows 5 to 7 make 3.
  const int count = rows.bottom - rows.top + 1;
  if (count > kMaxCopyRows) {
    MessageDlg(TooManyRowsToCopyText(count), MessageKind::Information);
    return;
  }
  const std::string text = RowsAsTabSeparatedText(grid, rows.top, rows.bottom);
  QApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
