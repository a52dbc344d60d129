#pragma once
// Frame accessors for views: each setter rewrites the frame keeping the
// other fields (setting the right or bottom edge moves the view, keeping
// its size); and questions about a view's direct subviews.

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <typeinfo>

namespace ui {

class ViewConvenience {
public:
    static Point frameOrigin(const View& v) { return v.frame().origin; }
    static void setFrameOrigin(View& v, Point origin);
    static Size frameSize(const View& v) { return v.frame().size; }
    static void setFrameSize(View& v, Size size);
    static double frameX(const View& v) { return v.frame().origin.x; }
    static void setFrameX(View& v, double x);
    static double frameY(const View& v) { return v.frame().origin.y; }
    static void setFrameY(View& v, double y);
    static double frameWidth(const View& v) { return v.frame().size.width; }
    static void setFrameWidth(View& v, double width);
    static double frameHeight(const View& v) { return v.frame().size.height; }
    static void setFrameHeight(View& v, double height);
    static double frameRight(const View& v) { return frameX(v) + frameWidth(v); }
    static void setFrameRight(View& v, double right);
    static double frameBottom(const View& v) { return frameY(v) + frameHeight(v); }
    static void setFrameBottom(View& v, double bottom);

    static bool containsSubView(const View& v, const View& subview);
    // A direct subview of exactly the class (not a subclass).
    static bool containsSubViewOfClassType(const View& v, const std::type_info& type);

    // A picture of part of the view (in its bounds space) with its subviews,
    // at the main screen's scale; a null image when it cannot be made.
    static Image snapshot(View& v, const Rect& area);
};

}  // namespace ui
