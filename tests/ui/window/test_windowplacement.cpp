/*
 * Table-driven check of the free function FitToArea: the data method lists available areas with
 * the rectangle expected in each, and the test method runs once per row, always starting from the
 * same designed rectangle.
 */
#include <QTest>

#include "WindowPlacement.h"

class TestWindowPlacement : public QObject {
  Q_OBJECT

 private slots:
  void FitToArea_data();
  void FitToArea();
};

void TestWindowPlacement::FitToArea_data() {
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QRect>("placed");
  const QRect designed(308, 202, 929, 491);
  QTest::newRow("fits where designed") << QRect(0, 0, 1280, 1024) << designed;
  QTest::newRow("fits exactly") << QRect(308, 202, 929, 491) << designed;
  // The right edge must end at 1024, so x becomes 1024 - 929 = 95; y already fits and stays.
  QTest::newRow("too far right: moved left only")
      << QRect(0, 0, 1024, 768) << QRect(95, 202, 929, 491);
  QTest::newRow("too far down: moved up only")
      << QRect(0, 0, 1280, 600) << QRect(308, 109, 929, 491);
  QTest::newRow("both: moved up and left") << QRect(0, 0, 1100, 650) << QRect(171, 159, 929, 491);
  QTest::newRow("panel at the top: moved down")
      << QRect(0, 250, 1280, 774) << QRect(308, 250, 929, 491);
  QTest::newRow("panel at the left: moved right")
      << QRect(400, 0, 1520, 1080) << QRect(400, 202, 929, 491);
  // This area ends at x = 0, so x is 0 - 929 = -929.
  QTest::newRow("screen left of the first")
      << QRect(-1280, 0, 1280, 1024) << QRect(-929, 202, 929, 491);
  QTest::newRow("too wide: corner, cut to the width")
      << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 491);
  // Once one side is cut, both coordinates go to the corner: x becomes 0 although 308 + 929 = 1237
  // would fit in 1280.
  QTest::newRow("too tall: corner, cut to the height")
      << QRect(0, 0, 1280, 400) << QRect(0, 0, 929, 400);
  QTest::newRow("too small both ways, area with a panel")
      << QRect(0, 30, 640, 450) << QRect(0, 30, 640, 450);
}

void TestWindowPlacement::FitToArea() {
  QFETCH(QRect, available);
  QFETCH(QRect, placed);
  // The leading :: is needed because the member of the same name hides the free function.
  QCOMPARE(::FitToArea(QRect(308, 202, 929, 491), available), placed);
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"
