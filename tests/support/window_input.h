#pragma once

#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace routing::test {

// A click where a person would click: at the widget's place in its window, handed to the window system
// (the window gets it first, then Qt passes it to the widget), not to the widget.
inline void clickThroughTheWindow(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

// The same click by the X server's own input, as a mouse makes it.
inline void clickByXdotool(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"),
                       QString::number(at.x()),
                       QString::number(at.y()),
                       QStringLiteral("click"),
                       QStringLiteral("1")});
}

inline void keyThroughTheWindow(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

} // namespace routing::test
