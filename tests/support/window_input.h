#pragma once

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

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

// Starts the work with a click on start through the window system and, a second into it, clicks each of
// others through the window system and the first of them again by xdotool; returns how many times those
// clicks were made before the work ended (1 when they came during it).
inline int clickDuringTheWork(QWidget* start, const QList<QWidget*>& others)
{
    struct State {
        int clicked = 0;
        bool ended = false;
    };
    const auto state = std::make_shared<State>(); // the timer may fire after the work, and this, are over
    QTimer::singleShot(1000, [state, others] {
        if (state->ended)
            return;
        for (QWidget* widget : others)
            clickThroughTheWindow(widget);
        clickByXdotool(others.first());
        ++state->clicked;
    });
    clickThroughTheWindow(start);
    state->ended = true;
    return state->clicked;
}

} // namespace routing::test
