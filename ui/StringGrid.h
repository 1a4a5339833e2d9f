#pragma once

// A string grid over a Qt item view: five columns, a heading row that stays
// in view, rows of text drawn on demand. Cells hold Windows-1251 bytes.
// Rows are numbered as the user sees them: row 0 is the heading row, so
// RowCount() counts it.

#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class StringGridModel;

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kColumns = 5;

  explicit StringGrid(QWidget* parent = nullptr);
  ~StringGrid() override;

  // Whole-row selection (request grid) or cell selection with Tab moving
  // between cells (car grid).
  void SetRowSelect(bool rowSelect);

  int RowCount() const;
  // At least 1 (the heading row). Lowering it below the current row moves the
  // current row to the new last data row and raises SelectCell for it.
  void SetRowCount(int rows);

  // A heading cell of row 0.
  void SetHeading(int col, const QString& text);
  QString Heading(int col) const;

  // Replaces data row `row` (1..RowCount()-1) by the lines of `text`: lines
  // break at CR, LF or CR LF, a NUL ends the text, an empty line puts a single
  // space into its cell, lines beyond the fifth are dropped.
  void SetRowText(int row, std::string_view text);

  // Appends the text of data row `index` (0-based; grid row index + 1) to `out`.
  using RowTextSource = std::function<void(std::int32_t index, std::string& out)>;
  // Sets the row count as SetRowCount does (the current row and SelectCell
  // included), then gives every data row the text `source` appends for it,
  // exactly as SetRowText would: one pass and one model reset for the whole
  // grid, so a million rows stay cheap.
  void SetAllRows(int rows, const RowTextSource& source);

  // The decoded text of a cell (row 0: the heading); empty outside the grid.
  QString Cell(int col, int row) const;

  // Grid row of the current cell; 0 when there is none.
  int CurrentRow() const;

 signals:
  // Raised before the current cell moves onto a data row (see the class
  // comment for exactly when); a handler may clear canSelect to refuse.
  void SelectCell(int col, int row, bool& canSelect);

 private:
  StringGridModel* model_;
};
