#include "Cp1251.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "Text.h"

QString FromCp1251(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char b : bytes) {
    const char32_t c = CharOfCp1251(static_cast<unsigned char>(b)).value_or(U'\uFFFD');
    *out++ = QChar(static_cast<char16_t>(c));
  }
  return text;
}

std::optional<std::string> ToCp1251(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    const std::optional<unsigned char> byte = Cp1251OfChar(c.unicode());
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

bool IsCp1251(QChar c) {
  return Cp1251OfChar(c.unicode()).has_value();
}

namespace {

// How long the notice of characters left out stays, in milliseconds.
constexpr int kNoticeTime = 5000;
// Characters named in one notice; more are shown as "…".
constexpr qsizetype kMostNamed = 8;

// Each character once, as it looks where it can be seen, and by its code.
QString LeftOutNotice(const QList<char32_t>& leftOut) {
  QStringList names;
  for (qsizetype i = 0; i < leftOut.size() && i < kMostNamed; ++i) {
    const char32_t c = leftOut[i];
    const QString code =
        QStringLiteral("U+") + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    if (QChar::isPrint(c) && !QChar::isSpace(c)) {
      names << QStringLiteral("«%1» %2").arg(QString::fromUcs4(&c, 1), code);
    } else {
      names << code;
    }
  }
  if (leftOut.size() > kMostNamed) names << QStringLiteral("…");
  return QStringLiteral("Пропущено, нет в Windows-1251: ") + names.join(QStringLiteral(", "));
}

// While the user edits the box, characters that cannot be held are taken out
// of what arrives and the rest is kept; text set by the program is only
// tested (Invalid when it holds one). A user's edit is told apart by the event that makes it.
class Cp1251BoxGuard : public QValidator {
 public:
  explicit Cp1251BoxGuard(QLineEdit* box) : QValidator(box), box_(box) {
    box->setValidator(this);
    box->installEventFilter(this);
  }

  State validate(QString& input, int& pos) const override {
    qsizetype first = 0;
    while (first < input.size() && IsCp1251(input[first])) ++first;
    if (first == input.size()) return Acceptable;
    if (!editing_) return Invalid;
    QString kept = input.left(first);
    int keptPos = pos;
    for (qsizetype i = first; i < input.size(); ++i) {
      const QChar c = input[i];
      if (IsCp1251(c)) {
        kept += c;
        continue;
      }
      char32_t code = c.unicode();
      qsizetype units = 1;
      if (c.isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(c, input[i + 1]);
        units = 2;
      }
      // The caret moves back by the units left out before it.
      keptPos -= static_cast<int>(std::clamp<qsizetype>(pos - i, 0, units));
      i += units - 1;
      if (!leftOut_.contains(code)) leftOut_ << code;
    }
    // Nothing that can be held arrived: the edit is refused, as a typed
    // character always was, and the box's undo history stays.
    if (kept == textBefore_) return Invalid;
    input = kept;
    pos = keptPos;
    return Acceptable;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_ || editing_ || !MayEdit(event->type())) return false;
    // The box handles the event here, inside the edit, and the notice follows
    // once it is done; the event then goes no further to the box.
    const QPointer<Cp1251BoxGuard> alive(this);
    editing_ = true;
    textBefore_ = box_->text();
    leftOut_.clear();
    static_cast<QObject*>(box_)->event(event);
    if (alive.isNull()) return true;  // the box went while it handled the event
    editing_ = false;
    if (!leftOut_.isEmpty()) {
      QApplication::beep();
      QToolTip::showText(box_->mapToGlobal(QPoint(0, box_->height())), LeftOutNotice(leftOut_),
                         box_, QRect(), kNoticeTime);
    }
    return true;
  }

 private:
  // The events by which the user puts text into a box: typing and its
  // shortcuts (paste among them), an input method, the middle button's paste,
  // a drop, and the context menu's paste.
  static bool MayEdit(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::InputMethod ||
           type == QEvent::MouseButtonRelease || type == QEvent::Drop ||
           type == QEvent::ContextMenu;
  }

  QLineEdit* box_;
  bool editing_ = false;
  QString textBefore_;
  mutable QList<char32_t> leftOut_;
};

}  // namespace

void GuardCp1251Box(QLineEdit* box) {
  new Cp1251BoxGuard(box);
}
