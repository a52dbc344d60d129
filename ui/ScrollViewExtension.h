/*
 * Lets callers treat inset, offset and content size as single numbers. Getters pick one field from
 * the struct the scroll view returns; setters read the current struct and write it back whole with
 * one field replaced, so changing two fields takes two writes to the scroll view.
 */
#pragma once
// One component of a scroll view's inset, offset or content size, read or
// replaced (the other components kept).

#include "platform/uikit/ScrollView.h"

namespace ui {

// Static functions without any state: the values live in the scroll view, and a getter called
// after a setter asks the scroll view again.
class ScrollViewExtension {
public:
    static double contentInsetTop(const ScrollView& s) { return s.contentInset().top; }
    static void setContentInsetTop(ScrollView& s, double value);
    static double contentInsetBottom(const ScrollView& s) { return s.contentInset().bottom; }
    static void setContentInsetBottom(ScrollView& s, double value);
    static double contentInsetLeft(const ScrollView& s) { return s.contentInset().left; }
    static void setContentInsetLeft(ScrollView& s, double value);
    static double contentInsetRight(const ScrollView& s) { return s.contentInset().right; }
    static void setContentInsetRight(ScrollView& s, double value);
    static double contentOffsetX(const ScrollView& s) { return s.contentOffset().x; }
    static void setContentOffsetX(ScrollView& s, double value);
    static double contentOffsetY(const ScrollView& s) { return s.contentOffset().y; }
    static void setContentOffsetY(ScrollView& s, double value);
    static double contentSizeWidth(const ScrollView& s) { return s.contentSize().width; }
    static void setContentSizeWidth(ScrollView& s, double value);
    static double contentSizeHeight(const ScrollView& s) { return s.contentSize().height; }
    static void setContentSizeHeight(ScrollView& s, double value);
};

}  // namespace ui
