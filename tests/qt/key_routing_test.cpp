// Keys in the real window: with "Key Preview" off, a key pressed while a control has the focus
// stays with that control and never reaches the key dispatcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "SimRig.h"
#include "frontend/MainWindow.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

TEST(KeyRouting, WithoutKeyPreviewAFocusedControlKeepsItsKeys) {
    test::SimRig rig;
    ASSERT_FALSE(rig.form().cb35.checked());
    RasterCanvas canvas(258, 258);
    MainWindow window(*rig.app, canvas,
                      [&](const std::function<void()>& fn) { rig.app->guarded(fn); });
    window.show();
    QApplication::setActiveWindow(&window);
    auto press = [](QWidget* to, int key, quint32 scan) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, scan, 0, 0, QString(QChar(key)));
        QApplication::sendEvent(to, &e);
    };
    auto buttons = window.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    QPushButton* focused = buttons.front();
    focused->setFocus();
    ASSERT_EQ(window.focusWidget(), focused);
    press(focused, Qt::Key_3, 12);  // a button leaves the key unhandled; it goes up to the window
    EXPECT_EQ(rig.state().switchValue, 0);
    EXPECT_FALSE(rig.form().bs3.checked());

    focused->clearFocus();
    ASSERT_EQ(window.focusWidget(), nullptr);
    press(&window, Qt::Key_3, 12);  // the window itself has the focus: the dispatcher acts
    EXPECT_TRUE(rig.form().bs3.checked());
    EXPECT_EQ(rig.state().switchValue, 4);
}
