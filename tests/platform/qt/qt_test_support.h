// What the tests of windows on the Qt front end share: answering a popup or a modal
// dialog once it is open, and a main that runs the tests over Qt's offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

namespace qt_test {

// Calls `answer` with the popup or the modal widget as soon as one is open (the call
// that opens it does not return until it is answered).
inline void when_open(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    QWidget* w =
        QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
    if (!w) return;
    poll->stop();
    poll->deleteLater();
    answer(w);
  });
  poll->start(5);
}

inline int run_tests(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace qt_test
