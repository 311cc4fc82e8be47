// Every dialog of the program as the Qt front end shows it: usable by a person, that is
// on a small screen, every control inside the dialog, no control over another, every
// text whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/qt/qt_front_end.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "tests/platform/qt/qt_test_support.h"

namespace {

using namespace platform;

Lresult closing_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) return 1;
  if (message == msg_command && (low_word(wparam) == 1 || low_word(wparam) == 2)) {
    end_dialog(dialog, 0);
    return 1;
  }
  return 0;
}

// Where a control shows something: a text or a button with a text takes the room of
// its text, group boxes (titled rules over other controls) only their title line.
QRect shown_area(QWidget* w) {
  QRect r = w->geometry();
  if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !(l->alignment() & Qt::AlignHCenter))
    r.setWidth(std::min(r.width(), l->sizeHint().width()));
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
    r.setWidth(std::min(r.width(), w->sizeHint().width()));
  if (qobject_cast<QGroupBox*>(w)) r.setHeight(std::min(r.height(), w->fontMetrics().height()));
  return r;
}

// What a person could not use in the open dialog, one line per fault.
std::vector<std::string> faults_of(QWidget* dialog) {
  std::vector<std::string> out;
  auto name = [](QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\"";
  };
  std::vector<QWidget*> controls;
  for (QObject* o : dialog->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(dialog)) controls.push_back(w);
  if (controls.empty()) out.push_back("no controls");
  // It fits a small screen of 1024 x 768 with the title bar and the task bar.
  if (dialog->width() > 1024 || dialog->height() > 700) out.push_back("larger than a 1024 x 768 screen");
  for (QWidget* w : controls) {
    if (!dialog->rect().contains(w->geometry())) out.push_back(name(w) + " lies outside the dialog");
    // Texts show whole: on one line, or wrapped within the label's height.
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      const bool fits =
          l->wordWrap() ? l->heightForWidth(l->width()) <= l->height() : l->sizeHint().width() <= l->width();
      if (!fits) out.push_back(name(w) + " is cut");
    }
    if ((qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QGroupBox*>(w)) &&
        w->sizeHint().width() > w->width() && !qobject_cast<QGroupBox*>(w))
      out.push_back(name(w) + " is cut");
    if (auto* g = qobject_cast<QGroupBox*>(w); g && g->fontMetrics().height() > g->height())
      out.push_back(name(w) + " has no room for its title");
  }
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      if (shown_area(controls[i]).intersects(shown_area(controls[j])))
        out.push_back(name(controls[i]) + " overlaps " + name(controls[j]));
  // A drop-down list opens with its entries.
  for (auto* combo : dialog->findChildren<QComboBox*>())
    if (!combo->view()) out.push_back("a combo box without its list");
  return out;
}

class PlatformQtDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    qt::install();
  }
  void TearDown() override {
    reset_windows();
    qt::uninstall();
  }
};

TEST_F(PlatformQtDialogs, EveryTemplateShowsUsable) {
  for (const Dialog_Template& t : resources::all_dialogs()) {
    std::vector<std::string> faults;
    bool opened = false;
    qt_test::when_open([&](QWidget* dialog) {
      opened = true;
      faults = faults_of(dialog);
      static_cast<QDialog*>(dialog)->reject();
    });
    dialog_box(&t, Window{}, closing_proc);
    EXPECT_TRUE(opened) << t.label();
    for (const auto& f : faults) ADD_FAILURE() << t.label() << " \"" << t.title << "\": " << f;
  }
}

}  // namespace
