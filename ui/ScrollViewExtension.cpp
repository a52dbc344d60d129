/*
 * Changes a single number in a scroll view's geometry by reading the whole struct, replacing one
 * field and writing it back. The inset setters share changeInset; the offset and size setters
 * build the new pair directly.
 */
#include "ui/ScrollViewExtension.h"

namespace ui {

namespace {

// The change works on a copy, so the scroll view sees one setContentInset call with the finished
// value.
template <typename F>
void changeInset(ScrollView& s, F change)
{
    EdgeInsets inset = s.contentInset();
    change(inset);
    s.setContentInset(inset);
}

}  // namespace

void ScrollViewExtension::setContentInsetTop(ScrollView& s, double v)
{
    changeInset(s, [v](EdgeInsets& i) { i.top = v; });
}

void ScrollViewExtension::setContentInsetBottom(ScrollView& s, double v)
{
    changeInset(s, [v](EdgeInsets& i) { i.bottom = v; });
}

void ScrollViewExtension::setContentInsetLeft(ScrollView& s, double v)
{
    changeInset(s, [v](EdgeInsets& i) { i.left = v; });
}

void ScrollViewExtension::setContentInsetRight(ScrollView& s, double v)
{
    changeInset(s, [v](EdgeInsets& i) { i.right = v; });
}

void ScrollViewExtension::setContentOffsetX(ScrollView& s, double v)
{
    // The current y is read again here, so a vertical position is not disturbed.
    s.setContentOffset({ v, s.contentOffset().y });
}

void ScrollViewExtension::setContentOffsetY(ScrollView& s, double v)
{
    s.setContentOffset({ s.contentOffset().x, v });
}

void ScrollViewExtension::setContentSizeWidth(ScrollView& s, double v)
{
    s.setContentSize({ v, s.contentSize().height });
}

void ScrollViewExtension::setContentSizeHeight(ScrollView& s, double v)
{
    s.setContentSize({ s.contentSize().width, v });
}

}  // namespace ui
