// The keyboard behaviour every window derived from the base form shares.

#include "shell/widgets/tf_single_form5.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace routing;

namespace {

// Sends real key presses and clicks to a window derived from TF_Single_Form5 and checks focus,
// visibility and text afterwards. The tests each build a fresh Form, which puts two one-line
// boxes, a multi-line box and a default button into the inherited content layout. Tests that type
// go through showAndFocus first, since a key's effect on focus can only be judged once the window
// is active. The pressed counter records whether the button fired along the way.
struct Form : TF_Single_Form5 {
    QLineEdit* first = new QLineEdit(this);
    QLineEdit* second = new QLineEdit(this);
    QPlainTextEdit* notes = new QPlainTextEdit(this);
    QPushButton* button = new QPushButton(QStringLiteral("&Gerar"), this);
    int pressed = 0;

    Form()
    {
        // The casts give the braced list a single element type; with the three different pointer
        // classes the loop could not deduce one.
        for (QWidget* w : {static_cast<QWidget*>(first),
                           static_cast<QWidget*>(second),
                           static_cast<QWidget*>(notes),
                           static_cast<QWidget*>(button)})
            contentLayout()->addWidget(w);
        // The default button is the one Enter would normally press in a dialog, which gives the
        // later check that pressed is still 0 something to catch.
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
    }
};

// The QVERIFY macros here return from this helper only. A failure marks the test as failed, but
// the calling test still runs its next line.
void showAndFocus(Form& form, QWidget* widget)
{
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    widget->setFocus();
    // Focus arrives through the event loop, so this polls instead of checking once.
    QTRY_VERIFY(widget->hasFocus());
}

} // namespace

class TestBaseForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolBarStartsWithExit()
    {
        Form form;
        QToolButton* sair = form.findChild<QToolButton*>(QStringLiteral("B_Sair"));
        QVERIFY(sair);
        QCOMPARE(sair->text(), QStringLiteral("&Sair"));
        QCOMPARE(sair->toolTip(), QStringLiteral("Fechar a tela"));
        QToolButton* extra =
            form.addToolButton(QStringLiteral("B_Gerar"), QStringLiteral("&Gerar"), QStringLiteral("Gerar"));
        const QList<QAction*> actions = form.ToolBar1()->actions();
        QCOMPARE(form.ToolBar1()->widgetForAction(actions.first()), sair);
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(form.ToolBar1()->widgetForAction(actions.last()), extra);
    }

    void escapeAndExitClose_data()
    {
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("Esc") << true;
        QTest::newRow("&Sair") << false;
    }
    void escapeAndExitClose()
    {
        QFETCH(bool, useEscape);
        Form form;
        showAndFocus(form, form.first);
        if (useEscape)
            QTest::keyClick(form.first, Qt::Key_Escape);
        else
            form.B_Sair()->click();
        QTRY_VERIFY(!form.isVisible());
    }

    void enterInAOneLineBoxMovesOnWithoutPressingAButton_data()
    {
        QTest::addColumn<int>("key");
        // The column is declared as int, so the key is cast here and turned back into Qt::Key when
        // it is sent.
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterInAOneLineBoxMovesOnWithoutPressingAButton()
    {
        QFETCH(int, key);
        Form form;
        showAndFocus(form, form.first);
        QTest::keyClick(form.first, Qt::Key(key));
        QTRY_VERIFY(form.second->hasFocus());
        QCOMPARE(form.pressed, 0);
        QVERIFY(form.isVisible());
    }

    void enterInMultiLineTextStaysThere()
    {
        Form form;
        showAndFocus(form, form.notes);
        QTest::keyClicks(form.notes, QStringLiteral("a"));
        QTest::keyClick(form.notes, Qt::Key_Return);
        QTest::keyClicks(form.notes, QStringLiteral("b"));
        // The Return between the two letters has to end up as a line break in the text, with focus
        // still in the box.
        QCOMPARE(form.notes->toPlainText(), QStringLiteral("a\nb"));
        QVERIFY(form.notes->hasFocus());
    }
};

QTEST_MAIN(TestBaseForm)
#include "tst_base_form.moc"
